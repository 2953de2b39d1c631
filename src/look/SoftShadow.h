#pragma once

#include <QColor>
#include <QImage>
#include <QQuickPaintedItem>
#include <QSizeF>

namespace tessaryn {

// A rounded rectangle of `shape` size, drawn `margin` in from every side of the image and
// blurred by about `blurRadius`: the alpha mask of a soft shadow or glow.
QImage blurredRoundedRect(const QSizeF &shape, qreal cornerRadius, qreal blurRadius, qreal margin);

// A soft glow or shadow of a rounded shape (a circle when the radius is half the size): the
// item is the shape; the glow spreads `blurRadius` beyond it, so it paints outside its bounds
// by that much (lay it out with negative margins of `blurRadius` plus the offset).
class SoftGlow : public QQuickPaintedItem {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QColor color READ color WRITE setColor NOTIFY changed)
    Q_PROPERTY(qreal blurRadius READ blurRadius WRITE setBlurRadius NOTIFY changed)
    Q_PROPERTY(qreal shapeRadius READ shapeRadius WRITE setShapeRadius NOTIFY changed)
public:
    explicit SoftGlow(QQuickItem *parent = nullptr);

    QColor color() const { return m_color; }
    void setColor(const QColor &color);
    qreal blurRadius() const { return m_blur; }
    void setBlurRadius(qreal radius);
    qreal shapeRadius() const { return m_shapeRadius; }
    void setShapeRadius(qreal radius);

    void paint(QPainter *painter) override;

Q_SIGNALS:
    void changed();

private:
    QColor m_color = Qt::transparent;
    qreal m_blur = 8;
    qreal m_shapeRadius = 0;
    QImage m_mask;
    QSize m_maskSize;
};

} // namespace tessaryn
