#pragma once

#include <QQuickItem>
#include <QQuickWindow>
#include <QRectF>

#include <gtest/gtest.h>

namespace tessaryn::test {

// The shadows a panel draws now (items named "shadow" that are visible), each checked to lie
// whole inside its window, so that none is cut off at the window's edge.
inline QList<QQuickItem *> drawnShadows(QQuickWindow *window)
{
    QList<QQuickItem *> shadows;
    if (!window)
        return shadows;
    const QRectF bounds(0, 0, window->width(), window->height());
    for (QQuickItem *item : window->findChildren<QQuickItem *>(QStringLiteral("shadow"))) {
        if (!item->isVisible() || item->property("color").value<QColor>().alpha() == 0)
            continue;
        const QRectF area = item->mapRectToScene(item->boundingRect());
        EXPECT_TRUE(bounds.contains(area)) << "a shadow is cut off: " << area.x() << "," << area.y() << " "
                                           << area.width() << "x" << area.height() << " in "
                                           << bounds.width() << "x" << bounds.height();
        shadows.append(item);
    }
    return shadows;
}

} // namespace tessaryn::test
