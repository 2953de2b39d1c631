#pragma once

#include <QColor>
#include <QList>
#include <QQuickPaintedItem>
#include <QRectF>

namespace tessaryn {

// Bars along chosen edges of a rectangle (a 1-point divider on one side of a bar or sidebar).
class EdgeBorder : public QQuickPaintedItem {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(qreal lineWidth READ borderWidth WRITE setBorderWidth NOTIFY changed)
    Q_PROPERTY(int edges READ edges WRITE setEdges NOTIFY changed)
    Q_PROPERTY(QColor color READ color WRITE setColor NOTIFY changed)
public:
    enum Edge { Top = 1, Leading = 2, Bottom = 4, Trailing = 8 };
    Q_ENUM(Edge)

    explicit EdgeBorder(QQuickItem *parent = nullptr);

    // The bars for a rectangle, one per edge, in the order given.
    static QList<QRectF> bars(const QRectF &rect, qreal width, const QList<Edge> &edges);

    qreal borderWidth() const { return m_width; }
    void setBorderWidth(qreal width);
    int edges() const { return m_edges; }
    void setEdges(int edges);
    QColor color() const { return m_color; }
    void setColor(const QColor &color);

    void paint(QPainter *painter) override;

Q_SIGNALS:
    void changed();

private:
    qreal m_width = 1;
    int m_edges = 0;
    QColor m_color = Qt::white;
};

} // namespace tessaryn
