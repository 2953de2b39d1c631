#pragma once

#include <QList>
#include <QPoint>
#include <QRect>
#include <QRectF>
#include <QSize>

#include <optional>

namespace tessaryn {

// A screen as the placement rules see it: its whole frame and the part that panels may use
// (without panels and docks), in global coordinates with y growing downwards.
struct ScreenArea {
    QRect geometry;
    QRect available;
};

// Where the heads-up windows go. Pure functions; the first screen of a list is the primary.
namespace OverlayPlacement {

// The screens of the running application.
QList<ScreenArea> currentScreens();

// The screen that holds the point, else the primary; nothing when there is no screen.
std::optional<ScreenArea> screenAt(const QList<ScreenArea> &screens, QPoint point);

// Keeps a rectangle of `size` with its top-left at `origin` inside `area` (left and top edge
// win when it does not fit).
QPoint clampInto(QPoint origin, QSize size, const QRect &area);

// The interaction HUD: 10 px right of the caret's left edge, its bottom edge `offset` px
// above the caret's bottom edge, kept on the caret's screen. Without a caret, 75 px left of
// the primary screen's centre with the bottom edge on its middle line.
QPoint hudOrigin(const std::optional<QRectF> &caret, QSize panel, int offset,
                 const QList<ScreenArea> &screens);

// The floating prompt: left edge at the caret, bottom edge 12 px above the caret's top, or
// 12 px below the caret line when there is no room above it; kept inside the caret's screen.
// Without a caret, centred on the primary screen.
QPoint floatingPromptOrigin(const std::optional<QRectF> &caret, QSize panel,
                            const QList<ScreenArea> &screens);

// The hotkeys notice: centred on the screen under the pointer, its top 80 px below the top
// of the usable area.
QPoint noticeOrigin(QPoint pointer, QSize panel, const QList<ScreenArea> &screens);

} // namespace OverlayPlacement
} // namespace tessaryn
