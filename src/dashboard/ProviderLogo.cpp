#include "dashboard/ProviderLogo.h"

#include <QPainter>
#include <QPainterPath>
#include <QtMath>

namespace tessaryn {

namespace {

// Each shape is drawn in a 100 x 100 box.

// An eye-shaped swirl inside a square chip outline.
QPainterPath nvidiaShape()
{
    QPainterPath path;
    path.setFillRule(Qt::OddEvenFill);
    path.addRoundedRect(QRectF(6, 18, 88, 64), 10, 10);
    path.addRoundedRect(QRectF(14, 26, 72, 48), 6, 6);
    QPainterPath eye;
    eye.moveTo(22, 50);
    eye.cubicTo(36, 30, 64, 30, 78, 50);
    eye.cubicTo(64, 70, 36, 70, 22, 50);
    eye.closeSubpath();
    eye.addEllipse(QPointF(50, 50), 9, 9);
    eye.setFillRule(Qt::OddEvenFill);
    return path.united(eye);
}

// A rounded head with two upright ears and two eyes.
QPainterPath ollamaShape()
{
    QPainterPath head;
    head.addRoundedRect(QRectF(24, 34, 52, 60), 24, 24);
    QPainterPath ears;
    ears.addRoundedRect(QRectF(28, 6, 14, 38), 7, 7);
    ears.addRoundedRect(QRectF(58, 6, 14, 38), 7, 7);
    QPainterPath shape = head.united(ears);
    QPainterPath holes;
    holes.addEllipse(QPointF(40, 58), 4.5, 4.5);
    holes.addEllipse(QPointF(60, 58), 4.5, 4.5);
    holes.addRoundedRect(QRectF(42, 68, 16, 10), 5, 5);
    return shape.subtracted(holes);
}

// Six petals around a centre.
QPainterPath pollinationsShape()
{
    QPainterPath shape;
    for (int i = 0; i < 6; ++i) {
        const double angle = qDegreesToRadians(60.0 * i - 90);
        QPainterPath petal;
        petal.addEllipse(QPointF(0, 0), 13, 24);
        QTransform t;
        t.translate(50 + 26 * qCos(angle), 50 + 26 * qSin(angle));
        t.rotate(60.0 * i);
        shape = shape.united(t.map(petal));
    }
    QPainterPath centre;
    centre.addEllipse(QPointF(50, 50), 10, 10);
    return shape.subtracted(centre);
}

} // namespace

ProviderLogo::ProviderLogo(QQuickItem *parent) : QQuickPaintedItem(parent)
{
    setAntialiasing(true);
}

void ProviderLogo::setName(const QString &name)
{
    if (name == m_name)
        return;
    m_name = name;
    Q_EMIT nameChanged();
    update();
}

void ProviderLogo::setColor(const QColor &color)
{
    if (color == m_color)
        return;
    m_color = color;
    Q_EMIT colorChanged();
    update();
}

void ProviderLogo::paint(QPainter *painter)
{
    QPainterPath shape;
    if (m_name == u"NvidiaLogo")
        shape = nvidiaShape();
    else if (m_name == u"OllamaLogo")
        shape = ollamaShape();
    else if (m_name == u"PollinationsLogo")
        shape = pollinationsShape();
    else
        return;
    const double side = qMin(width(), height());
    painter->setRenderHint(QPainter::Antialiasing);
    painter->translate((width() - side) / 2, (height() - side) / 2);
    painter->scale(side / 100.0, side / 100.0);
    painter->fillPath(shape, m_color);
}

} // namespace tessaryn
