#pragma once

#include <QQuickItem>
#include <QQuickWindow>

namespace tessaryn::test {

// The first visible item of that object name under `root`, searched through the item tree
// (items declared inside another component are not always its QObject children).
inline QQuickItem *findItem(QQuickItem *root, const QString &name, bool visibleOnly = true)
{
    if (!root)
        return nullptr;
    for (QQuickItem *child : root->childItems()) {
        if (visibleOnly && !child->isVisible())
            continue;
        if (child->objectName() == name)
            return child;
        if (QQuickItem *found = findItem(child, name, visibleOnly))
            return found;
    }
    return nullptr;
}

inline QQuickItem *findItem(QQuickWindow *window, const QString &name, bool visibleOnly = true)
{
    return findItem(window->contentItem(), name, visibleOnly);
}

} // namespace tessaryn::test
