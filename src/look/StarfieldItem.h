#pragma once

#include "look/StarLayer.h"

#include <QElapsedTimer>
#include <QImage>
#include <QQuickPaintedItem>
#include <QTimer>

namespace tessaryn {

// The dashboard's backdrop: a diagonal gradient, two breathing glows blended with the screen
// mode and two seeded star layers. The glows breathe over eight seconds, back and forth, while
// `animating` is true. To stay cheap on the software renderer: the gradients are smooth, so
// they are painted at a quarter of the size and scaled up; the stars (white, for which screen
// blending equals plain blending) live in a child item painted once per size; frames are
// stepped by a slow timer and stop while the window is hidden or minimised.
class StarfieldItem : public QQuickPaintedItem {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(bool animating READ isAnimating WRITE setAnimating NOTIFY animatingChanged)
    // 0: the still look, 1: the glows at their brightest.
    Q_PROPERTY(qreal phase READ phase WRITE setPhase NOTIFY phaseChanged)
    Q_PROPERTY(int framesPerSecond READ framesPerSecond WRITE setFramesPerSecond NOTIFY framesPerSecondChanged)
public:
    static constexpr double breathSeconds = 8.0;
    static const StarLayer smallStars;
    static const StarLayer largeStars;

    explicit StarfieldItem(QQuickItem *parent = nullptr);

    bool isAnimating() const { return m_animating; }
    void setAnimating(bool animating);
    qreal phase() const { return m_phase; }
    void setPhase(qreal phase);
    int framesPerSecond() const { return m_fps; }
    void setFramesPerSecond(int fps);

    // The eased phase of the breathing at a time since it started (ease in and out, reversing).
    static double breathPhase(double seconds);

    void paint(QPainter *painter) override;

Q_SIGNALS:
    void animatingChanged();
    void phaseChanged();
    void framesPerSecondChanged();

protected:
    void itemChange(ItemChange change, const ItemChangeData &value) override;
    void geometryChange(const QRectF &newGeometry, const QRectF &oldGeometry) override;

public:
    // How much smaller than the item the glow texture is.
    static constexpr int glowScale = 4;
    // Both star layers, as painted by the child item.
    static void paintStars(QPainter *painter, double width, double height);

private:
    void updateTimer();
    void tick();

    bool m_animating = false;
    qreal m_phase = 0;
    int m_fps = 8;
    QTimer m_timer;
    QElapsedTimer m_clock;
    QQuickPaintedItem *m_stars;
};

} // namespace tessaryn
