#include "look/StarfieldItem.h"

#include <QPainter>
#include <QQuickWindow>
#include <QRadialGradient>

#include <cmath>

namespace tessaryn {

const StarLayer StarfieldItem::smallStars{120, 0.6, 2.2, 0.25, 0.7, 42};
const StarLayer StarfieldItem::largeStars{45, 1.8, 3.6, 0.1, 0.4, 77};

namespace {

const QColor backgroundTop = QColor::fromRgbF(0.04f, 0.07f, 0.14f);
const QColor backgroundBottom = QColor::fromRgbF(0.02f, 0.04f, 0.10f);
const QColor glowBlue = QColor::fromRgbF(0.10f, 0.20f, 0.35f);
const QColor glowTeal = QColor::fromRgbF(0.07f, 0.28f, 0.30f);

QColor withAlpha(QColor color, double alpha)
{
    color.setAlphaF(float(alpha));
    return color;
}

void paintGlow(QPainter *painter, const QRectF &bounds, QPointF centre, const QColor &color,
               double startRadius, double endRadius, double scale, double opacity)
{
    // The glow is scaled about the middle of the item, like a scaled layer.
    const QPointF middle = bounds.center();
    const QPointF scaledCentre = middle + (centre - middle) * scale;
    QRadialGradient gradient(scaledCentre, endRadius * scale);
    const double start = startRadius / endRadius;
    gradient.setColorAt(0, color);
    gradient.setColorAt(start, color);
    gradient.setColorAt(1, withAlpha(color, 0));
    painter->setOpacity(opacity);
    painter->fillRect(bounds, gradient);
    painter->setOpacity(1);
}

} // namespace

namespace {

// The two star layers, repainted only when the size changes.
class StarDots : public QQuickPaintedItem {
public:
    explicit StarDots(QQuickItem *parent) : QQuickPaintedItem(parent) {}
    void paint(QPainter *painter) override { StarfieldItem::paintStars(painter, width(), height()); }
};

} // namespace

StarfieldItem::StarfieldItem(QQuickItem *parent) : QQuickPaintedItem(parent), m_stars(new StarDots(this))
{
    setOpaquePainting(true);
    setAntialiasing(false);
    setFillColor(backgroundBottom);
    m_timer.setTimerType(Qt::CoarseTimer);
    connect(&m_timer, &QTimer::timeout, this, &StarfieldItem::tick);
}

void StarfieldItem::setAnimating(bool animating)
{
    if (m_animating == animating)
        return;
    m_animating = animating;
    if (m_animating)
        m_clock.start();
    updateTimer();
    Q_EMIT animatingChanged();
}

void StarfieldItem::setPhase(qreal phase)
{
    phase = std::clamp<qreal>(phase, 0, 1);
    if (qFuzzyCompare(m_phase + 1, phase + 1))
        return;
    m_phase = phase;
    update();
    Q_EMIT phaseChanged();
}

void StarfieldItem::setFramesPerSecond(int fps)
{
    fps = std::clamp(fps, 1, 60);
    if (m_fps == fps)
        return;
    m_fps = fps;
    updateTimer();
    Q_EMIT framesPerSecondChanged();
}

double StarfieldItem::breathPhase(double seconds)
{
    const double cycles = seconds / breathSeconds;
    const double whole = std::floor(cycles);
    double t = cycles - whole;
    if (static_cast<long long>(whole) % 2 == 1)
        t = 1 - t; // every second run goes back
    return t * t * (3 - 2 * t); // ease in and out
}

void StarfieldItem::tick()
{
    setPhase(breathPhase(m_clock.elapsed() / 1000.0));
}

void StarfieldItem::updateTimer()
{
    const bool shown = isVisible() && window() && window()->isVisible()
        && window()->visibility() != QWindow::Minimized;
    if (m_animating && shown)
        m_timer.start(1000 / m_fps);
    else
        m_timer.stop();
}

void StarfieldItem::itemChange(ItemChange change, const ItemChangeData &value)
{
    QQuickPaintedItem::itemChange(change, value);
    if (change == ItemSceneChange && value.window) {
        connect(value.window, &QWindow::visibilityChanged, this, &StarfieldItem::updateTimer,
                Qt::UniqueConnection);
    }
    if (change == ItemSceneChange || change == ItemVisibleHasChanged)
        updateTimer();
}

void StarfieldItem::geometryChange(const QRectF &newGeometry, const QRectF &oldGeometry)
{
    QQuickPaintedItem::geometryChange(newGeometry, oldGeometry);
    const QSize size(qCeil(newGeometry.width() / glowScale), qCeil(newGeometry.height() / glowScale));
    setTextureSize(size.isEmpty() ? QSize(1, 1) : size);
    m_stars->setSize(newGeometry.size());
}

void StarfieldItem::paintStars(QPainter *painter, double width, double height)
{
    painter->setRenderHint(QPainter::Antialiasing);
    painter->setPen(Qt::NoPen);
    for (const Star &star : smallStars.stars(width, height)) {
        painter->setBrush(withAlpha(Qt::white, star.opacity));
        painter->drawEllipse(QRectF(star.topLeft, QSizeF(star.diameter, star.diameter)));
    }
    // The large layer is slightly blurred and drawn at 0.8: a soft-edged dot per star.
    const double blur = 0.6;
    for (const Star &star : largeStars.stars(width, height)) {
        const QRectF dot(star.topLeft - QPointF(blur, blur), QSizeF(star.diameter + 2 * blur, star.diameter + 2 * blur));
        QRadialGradient soft(dot.center(), dot.width() / 2);
        const QColor core = withAlpha(Qt::white, star.opacity * 0.8);
        soft.setColorAt(0, core);
        soft.setColorAt(star.diameter / dot.width() * 0.7, core);
        soft.setColorAt(1, withAlpha(Qt::white, 0));
        painter->setBrush(soft);
        painter->drawEllipse(dot);
    }
}

void StarfieldItem::paint(QPainter *painter)
{
    // Painted into a texture a quarter of the size (Qt scales the painter), drawn scaled up.
    const QRectF bounds(0, 0, width(), height());
    QLinearGradient base(bounds.topLeft(), bounds.bottomRight());
    base.setColorAt(0, backgroundTop);
    base.setColorAt(1, backgroundBottom);
    painter->fillRect(bounds, base);

    painter->setCompositionMode(QPainter::CompositionMode_Screen);
    const double p = m_phase;
    paintGlow(painter, bounds, bounds.topLeft(), withAlpha(glowBlue, 0.65), 40, 420,
              1.0 + 0.08 * p, 0.7 + 0.2 * p);
    paintGlow(painter, bounds, bounds.bottomRight(), withAlpha(glowTeal, 0.6), 60, 520,
              1.0 + 0.05 * p, 0.6 + 0.25 * p);
    painter->setCompositionMode(QPainter::CompositionMode_SourceOver);
}

} // namespace tessaryn
