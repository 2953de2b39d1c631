#include "look/EdgeBorder.h"

#include <QPainter>

namespace tessaryn {

EdgeBorder::EdgeBorder(QQuickItem *parent) : QQuickPaintedItem(parent) {}

QList<QRectF> EdgeBorder::bars(const QRectF &rect, qreal width, const QList<Edge> &edges)
{
    QList<QRectF> result;
    for (Edge edge : edges) {
        switch (edge) {
        case Top:
            result.append(QRectF(rect.left(), rect.top(), rect.width(), width));
            break;
        case Bottom:
            result.append(QRectF(rect.left(), rect.bottom() - width, rect.width(), width));
            break;
        case Leading:
            result.append(QRectF(rect.left(), rect.top(), width, rect.height()));
            break;
        case Trailing:
            result.append(QRectF(rect.right() - width, rect.top(), width, rect.height()));
            break;
        }
    }
    return result;
}

void EdgeBorder::setBorderWidth(qreal width)
{
    if (qFuzzyCompare(m_width, width))
        return;
    m_width = width;
    update();
    Q_EMIT changed();
}

void EdgeBorder::setEdges(int edges)
{
    if (m_edges == edges)
        return;
    m_edges = edges;
    update();
    Q_EMIT changed();
}

void EdgeBorder::setColor(const QColor &color)
{
    if (m_color == color)
        return;
    m_color = color;
    update();
    Q_EMIT changed();
}

void EdgeBorder::paint(QPainter *painter)
{
    QList<Edge> list;
    for (Edge edge : {Top, Leading, Bottom, Trailing})
        if (m_edges & edge)
            list.append(edge);
    for (const QRectF &bar : bars(QRectF(0, 0, width(), height()), m_width, list))
        painter->fillRect(bar, m_color);
}

} // namespace tessaryn
