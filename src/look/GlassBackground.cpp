#include "look/GlassBackground.h"
#include "look/SoftShadow.h"

#include <QPainter>
#include <QPainterPath>

#include <cmath>

namespace tessaryn {

namespace {

QColor white(double alpha) { return QColor::fromRgbF(1, 1, 1, float(alpha)); }
QColor black(double alpha) { return QColor::fromRgbF(0, 0, 0, float(alpha)); }
const QColor accent = QColor::fromRgbF(0.35f, 0.86f, 0.95f);
const QColor hairline = white(0.12);
const QColor shadowColor = black(0.45);

QColor at(QColor color, double factor)
{
    color.setAlphaF(float(color.alphaF() * factor));
    return color;
}

} // namespace

GlassBackground::Recipe GlassBackground::recipe(Kind kind, bool highlighted, bool active)
{
    Recipe r;
    switch (kind) {
    case Panel:
        r.tint = black(0.38);
        r.gradientStart = white(0.18);
        r.gradientEnd = white(0.03);
        r.strokeStart = white(0.3);
        r.strokeEnd = hairline;
        r.shadow = shadowColor;
        r.shadowRadius = 22;
        r.shadowY = 12;
        break;
    case Card:
        r.tint = black(0.32);
        r.gradientStart = white(0.16);
        r.gradientEnd = white(0.03);
        if (highlighted) {
            r.washStart = at(accent, 0.22);
            r.washEnd = at(accent, 0);
        }
        r.strokeStart = white(0.35);
        r.strokeEnd = white(0.08);
        r.shadow = at(shadowColor, 0.6);
        r.shadowRadius = 18;
        r.shadowY = 10;
        break;
    case Field:
        r.tint = black(0.32);
        r.gradientStart = white(0.15);
        r.gradientEnd = white(0.03);
        r.strokeStart = r.strokeEnd = hairline;
        r.shadow = at(shadowColor, 0.35);
        r.shadowRadius = 8;
        r.shadowY = 6;
        break;
    case Keycap:
        r.tint = black(active ? 0.2 : 0.35);
        r.gradientStart = white(0.12);
        r.gradientEnd = white(0.02);
        r.strokeStart = r.strokeEnd = active ? at(accent, 0.7) : hairline;
        r.shadow = active ? at(accent, 0.45) : at(shadowColor, 0.35);
        r.shadowRadius = 8;
        r.shadowY = 6;
        break;
    case Sidebar:
        r.tint = black(0.32);
        r.gradientStart = white(0.08);
        r.gradientEnd = white(0);
        r.verticalGradient = true;
        break;
    case Bar:
        r.tint = black(0.28);
        r.gradientStart = white(0.12);
        r.gradientEnd = white(0.02);
        break;
    }
    return r;
}

GlassBackground::GlassBackground(QQuickItem *parent) : QQuickPaintedItem(parent)
{
    setAntialiasing(true);
}

void GlassBackground::changedLook()
{
    update();
    Q_EMIT changed();
}

void GlassBackground::setKind(Kind kind)
{
    if (m_kind != kind) {
        m_kind = kind;
        changedLook();
    }
}

void GlassBackground::setCornerRadius(qreal radius)
{
    if (!qFuzzyCompare(m_radius, radius)) {
        m_radius = radius;
        changedLook();
    }
}

void GlassBackground::setHighlighted(bool highlighted)
{
    if (m_highlighted != highlighted) {
        m_highlighted = highlighted;
        changedLook();
    }
}

void GlassBackground::setActive(bool active)
{
    if (m_active != active) {
        m_active = active;
        changedLook();
    }
}

qreal GlassBackground::shadowMargin() const
{
    const Recipe r = recipe(m_kind, m_highlighted, m_active);
    if (!r.shadow.isValid())
        return 0;
    return std::ceil(r.shadowRadius + std::max(std::abs(r.shadowX), std::abs(r.shadowY)));
}

const QImage &GlassBackground::shadowImage(const QSizeF &glass, const Recipe &r)
{
    const qreal margin = shadowMargin();
    const QString key = QStringLiteral("%1x%2/%3/%4/%5")
                            .arg(glass.width()).arg(glass.height()).arg(m_radius).arg(r.shadowRadius)
                            .arg(margin);
    if (key == m_shadowKey)
        return m_shadow;
    m_shadowKey = key;
    m_shadow = blurredRoundedRect(glass, m_radius, r.shadowRadius, margin);
    return m_shadow;
}

void GlassBackground::paint(QPainter *painter)
{
    const Recipe r = recipe(m_kind, m_highlighted, m_active);
    const qreal margin = shadowMargin();
    const QRectF glass(margin, margin, width() - 2 * margin, height() - 2 * margin);
    if (glass.width() <= 0 || glass.height() <= 0)
        return;
    painter->setRenderHint(QPainter::Antialiasing);

    if (r.shadow.isValid()) {
        // The blurred mask coloured with the shadow colour, kept outside the glass only so the
        // translucent glass does not darken itself.
        const QImage &mask = shadowImage(glass.size(), r);
        QImage tinted(mask.size(), QImage::Format_ARGB32_Premultiplied);
        tinted.fill(r.shadow);
        {
            QPainter p(&tinted);
            p.setCompositionMode(QPainter::CompositionMode_DestinationIn);
            p.drawImage(0, 0, mask);
        }
        QPainterPath outside;
        outside.addRect(QRectF(0, 0, width(), height()));
        QPainterPath inner;
        inner.addRoundedRect(glass, m_radius, m_radius);
        painter->save();
        painter->setClipPath(outside.subtracted(inner));
        painter->drawImage(QPointF(r.shadowX, r.shadowY), tinted);
        painter->restore();
    }

    QPainterPath shape;
    if (m_radius > 0)
        shape.addRoundedRect(glass, m_radius, m_radius);
    else
        shape.addRect(glass);
    painter->fillPath(shape, r.tint);
    QLinearGradient gradient(glass.topLeft(), r.verticalGradient ? glass.bottomLeft() : glass.bottomRight());
    gradient.setColorAt(0, r.gradientStart);
    gradient.setColorAt(1, r.gradientEnd);
    painter->fillPath(shape, gradient);
    if (r.washStart.isValid()) {
        QLinearGradient wash(glass.topLeft(), glass.bottomRight());
        wash.setColorAt(0, r.washStart);
        wash.setColorAt(1, r.washEnd);
        painter->fillPath(shape, wash);
    }
    if (r.strokeStart.isValid()) {
        QLinearGradient stroke(glass.topLeft(), glass.bottomRight());
        stroke.setColorAt(0, r.strokeStart);
        stroke.setColorAt(1, r.strokeEnd);
        QPen pen(QBrush(stroke), 1);
        pen.setCapStyle(Qt::FlatCap);
        pen.setJoinStyle(Qt::MiterJoin);
        painter->setPen(pen);
        painter->setBrush(Qt::NoBrush);
        const QRectF edge = glass.adjusted(0.5, 0.5, -0.5, -0.5);
        painter->drawRoundedRect(edge, std::max<qreal>(0, m_radius - 0.5), std::max<qreal>(0, m_radius - 0.5));
    }
}

} // namespace tessaryn
