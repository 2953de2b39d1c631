#include "look/PasswordFieldAccessible.h"

#include <QQuickItem>
#include <QQuickWindow>

namespace tessaryn {

namespace {

// The object behind the item's `Accessible` properties; Qt Quick lists an item for
// accessibility clients once it has one.
QObject *accessibleAttached(const QQuickItem *item)
{
    for (QObject *child : item->children()) {
        if (child->inherits("QQuickAccessibleAttached"))
            return child;
    }
    return nullptr;
}

QAccessibleInterface *passwordFieldFactory(const QString &className, QObject *object)
{
    if (className != QLatin1String("QQuickTextInput"))
        return nullptr;
    auto *item = qobject_cast<QQuickItem *>(object);
    // TextInput.Normal is 0; the other modes mask the text.
    if (!item || object->property("echoMode").toInt() == 0 || !accessibleAttached(item))
        return nullptr;
    return new PasswordFieldAccessible(item);
}

} // namespace

PasswordFieldAccessible::PasswordFieldAccessible(QQuickItem *item) : QAccessibleObject(item) {}

void PasswordFieldAccessible::install()
{
    static const bool installed = [] {
        QAccessible::installFactory(passwordFieldFactory);
        return true;
    }();
    Q_UNUSED(installed);
}

QQuickItem *PasswordFieldAccessible::item() const
{
    return static_cast<QQuickItem *>(object());
}

QString PasswordFieldAccessible::mask() const
{
    const QString character = item()->property("passwordCharacter").toString();
    const int length = item()->property("length").toInt();
    if (character.isEmpty() || item()->property("echoMode").toInt() == 1 /* NoEcho */)
        return QString();
    return character.left(1).repeated(length);
}

QWindow *PasswordFieldAccessible::window() const
{
    return item()->window();
}

QAccessibleInterface *PasswordFieldAccessible::parent() const
{
    // The nearest ancestor that accessibility clients see, as Qt Quick counts its children;
    // the window stands for its content item.
    QQuickWindow *window = item()->window();
    for (QQuickItem *ancestor = item()->parentItem(); ancestor; ancestor = ancestor->parentItem()) {
        if (window && ancestor == window->contentItem())
            return QAccessible::queryAccessibleInterface(window);
        if (QAccessibleInterface *candidate = QAccessible::queryAccessibleInterface(ancestor))
            return candidate;
    }
    return window ? QAccessible::queryAccessibleInterface(window) : nullptr;
}

QString PasswordFieldAccessible::text(QAccessible::Text type) const
{
    switch (type) {
    case QAccessible::Name:
    case QAccessible::Description:
        if (QObject *attached = accessibleAttached(item()))
            return attached->property(type == QAccessible::Name ? "name" : "description").toString();
        return QString();
    case QAccessible::Value:
        return mask();
    default:
        return QString();
    }
}

QRect PasswordFieldAccessible::rect() const
{
    const QQuickItem *field = item();
    if (!field->window() || !field->isVisible() || qFuzzyIsNull(field->opacity()))
        return QRect();
    const QPoint topLeft = field->window()->mapToGlobal(field->mapToScene(QPointF(0, 0)).toPoint());
    return QRect(topLeft, QSize(int(field->width()), int(field->height())));
}

QAccessible::State PasswordFieldAccessible::state() const
{
    const QQuickItem *field = item();
    QAccessible::State state;
    state.passwordEdit = true;
    state.readOnly = field->property("readOnly").toBool();
    state.editable = !state.readOnly;
    state.focusable = field->isEnabled();
    state.focused = field->hasActiveFocus();
    state.disabled = !field->isEnabled();
    const QRect bounds = rect();
    const QWindow *window = field->window();
    if (bounds.isNull() || !window || !window->isVisible())
        state.invisible = true;
    else if (!QRect(window->mapToGlobal(QPoint(0, 0)), window->size()).intersects(bounds))
        state.offscreen = true;
    return state;
}

void *PasswordFieldAccessible::interface_cast(QAccessible::InterfaceType type)
{
    if (type == QAccessible::TextInterface)
        return static_cast<QAccessibleTextInterface *>(this);
    if (type == QAccessible::ActionInterface)
        return static_cast<QAccessibleActionInterface *>(this);
    return QAccessibleObject::interface_cast(type);
}

void PasswordFieldAccessible::selection(int selectionIndex, int *startOffset, int *endOffset) const
{
    *startOffset = selectionIndex == 0 ? item()->property("selectionStart").toInt() : 0;
    *endOffset = selectionIndex == 0 ? item()->property("selectionEnd").toInt() : 0;
}

int PasswordFieldAccessible::selectionCount() const
{
    return item()->property("selectionStart").toInt() != item()->property("selectionEnd").toInt() ? 1 : 0;
}

int PasswordFieldAccessible::cursorPosition() const
{
    return item()->property("cursorPosition").toInt();
}

void PasswordFieldAccessible::setCursorPosition(int position)
{
    item()->setProperty("cursorPosition", position);
}

QString PasswordFieldAccessible::text(int startOffset, int endOffset) const
{
    const QString shown = mask();
    if (endOffset < 0 || endOffset > shown.size())
        endOffset = int(shown.size());
    startOffset = qBound(0, startOffset, endOffset);
    return shown.mid(startOffset, endOffset - startOffset);
}

int PasswordFieldAccessible::characterCount() const
{
    return int(mask().size());
}

QRect PasswordFieldAccessible::characterRect(int offset) const
{
    QRectF local;
    if (!QMetaObject::invokeMethod(item(), "positionToRectangle", Q_RETURN_ARG(QRectF, local), Q_ARG(int, offset))
        || !item()->window())
        return QRect();
    const QRectF scene = item()->mapRectToScene(local);
    return QRect(item()->window()->mapToGlobal(scene.topLeft().toPoint()), scene.size().toSize());
}

int PasswordFieldAccessible::offsetAtPoint(const QPoint &point) const
{
    if (!item()->window())
        return -1;
    const QPointF local = item()->mapFromScene(item()->window()->mapFromGlobal(point));
    int position = -1;
    if (!QMetaObject::invokeMethod(item(), "positionAt", Q_RETURN_ARG(int, position), Q_ARG(qreal, local.x()),
                                   Q_ARG(qreal, local.y())))
        return -1;
    return position;
}

QString PasswordFieldAccessible::attributes(int offset, int *startOffset, int *endOffset) const
{
    Q_UNUSED(offset);
    *startOffset = 0;
    *endOffset = characterCount();
    return QString();
}

QStringList PasswordFieldAccessible::actionNames() const
{
    return item()->isEnabled() ? QStringList{setFocusAction()} : QStringList{};
}

void PasswordFieldAccessible::doAction(const QString &actionName)
{
    if (actionName == setFocusAction() && item()->isEnabled())
        item()->forceActiveFocus();
}

} // namespace tessaryn
