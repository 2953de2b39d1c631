#include "overlays/OverlayPlacement.h"

#include <QGuiApplication>
#include <QScreen>

#include <algorithm>

namespace tessaryn::OverlayPlacement {

QList<ScreenArea> currentScreens()
{
    QList<ScreenArea> screens;
    QScreen *primary = QGuiApplication::primaryScreen();
    if (primary)
        screens.append({primary->geometry(), primary->availableGeometry()});
    for (QScreen *screen : QGuiApplication::screens()) {
        if (screen != primary)
            screens.append({screen->geometry(), screen->availableGeometry()});
    }
    return screens;
}

std::optional<ScreenArea> screenAt(const QList<ScreenArea> &screens, QPoint point)
{
    for (const ScreenArea &screen : screens) {
        if (screen.geometry.contains(point))
            return screen;
    }
    if (screens.isEmpty())
        return std::nullopt;
    return screens.first();
}

QPoint clampInto(QPoint origin, QSize size, const QRect &area)
{
    const int x = std::max(std::min(origin.x(), area.x() + area.width() - size.width()), area.x());
    const int y = std::max(std::min(origin.y(), area.y() + area.height() - size.height()), area.y());
    return {x, y};
}

QPoint hudOrigin(const std::optional<QRectF> &caret, QSize panel, int offset,
                 const QList<ScreenArea> &screens)
{
    if (caret) {
        const auto screen = screenAt(screens, caret->center().toPoint());
        if (!screen)
            return {100, 100};
        const QPoint origin(qRound(caret->x()) + 10,
                            qRound(caret->y() + caret->height()) - offset - panel.height());
        return clampInto(origin, panel, screen->available);
    }
    if (screens.isEmpty())
        return {0, 0};
    const QRect frame = screens.first().geometry;
    const QPoint centre(frame.x() + frame.width() / 2, frame.y() + frame.height() / 2);
    return clampInto({centre.x() - 75, centre.y() - panel.height()}, panel,
                     screens.first().available);
}

QPoint floatingPromptOrigin(const std::optional<QRectF> &caret, QSize panel,
                            const QList<ScreenArea> &screens)
{
    if (screens.isEmpty())
        return {0, 0};
    if (!caret) {
        const QRect frame = screens.first().geometry;
        return {frame.x() + (frame.width() - panel.width()) / 2,
                frame.y() + (frame.height() - panel.height()) / 2};
    }
    const ScreenArea screen = *screenAt(screens, caret->center().toPoint());
    const QRect area = screen.available;
    int top = qRound(caret->y()) - 12 - panel.height();
    if (top < area.y()) // no room above the caret line: below it, never over it
        top = qRound(caret->y() + caret->height()) + 12;
    return clampInto({qRound(caret->x()), top}, panel, area);
}

QPoint noticeOrigin(QPoint pointer, QSize panel, const QList<ScreenArea> &screens)
{
    const auto screen = screenAt(screens, pointer);
    const QRect area = screen ? screen->available : QRect();
    return {area.x() + (area.width() - panel.width()) / 2, area.y() + 80};
}

} // namespace tessaryn::OverlayPlacement
