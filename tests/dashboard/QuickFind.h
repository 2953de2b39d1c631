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

// The item at the end of a path of object names, each searched below the one before.
inline QQuickItem *findPath(QQuickWindow *window, const QStringList &path)
{
    QQuickItem *item = window->contentItem();
    for (const QString &name : path)
        item = item ? findItem(item, name) : nullptr;
    return item;
}

} // namespace tessaryn::test
