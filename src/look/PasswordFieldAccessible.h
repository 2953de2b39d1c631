#pragma once

#include <QAccessible>
#include <QAccessibleObject>

class QQuickItem;

namespace tessaryn {

// What accessibility clients (screen readers, AT-SPI) see of a masked text field: a TextInput
// or TextField whose echo mode is not Normal. Qt Quick's own interface hands out the field's
// text in clear, so a stored key could be read by any client; this one shows only the mask,
// one mask character per character typed, and takes no text from a client. Everything else
// (name, place, focus, caret, selection) is what Qt Quick shows.
class PasswordFieldAccessible : public QAccessibleObject,
                                public QAccessibleTextInterface,
                                public QAccessibleActionInterface {
public:
    explicit PasswordFieldAccessible(QQuickItem *item);

    // Gives every masked field of the process this interface, from the moment it is first
    // asked for. Safe to call more than once.
    static void install();

    QWindow *window() const override;
    QAccessibleInterface *parent() const override;
    QAccessibleInterface *child(int) const override { return nullptr; }
    int childCount() const override { return 0; }
    int indexOfChild(const QAccessibleInterface *) const override { return -1; }
    QAccessibleInterface *childAt(int, int) const override { return nullptr; }
    QString text(QAccessible::Text type) const override;
    void setText(QAccessible::Text, const QString &) override {}
    QRect rect() const override;
    QAccessible::Role role() const override { return QAccessible::EditableText; }
    QAccessible::State state() const override;
    void *interface_cast(QAccessible::InterfaceType type) override;

    void selection(int selectionIndex, int *startOffset, int *endOffset) const override;
    int selectionCount() const override;
    void addSelection(int, int) override {}
    void removeSelection(int) override {}
    void setSelection(int, int, int) override {}
    int cursorPosition() const override;
    void setCursorPosition(int position) override;
    QString text(int startOffset, int endOffset) const override;
    int characterCount() const override;
    QRect characterRect(int offset) const override;
    int offsetAtPoint(const QPoint &point) const override;
    void scrollToSubstring(int, int) override {}
    QString attributes(int offset, int *startOffset, int *endOffset) const override;

    QStringList actionNames() const override;
    void doAction(const QString &actionName) override;
    QStringList keyBindingsForAction(const QString &) const override { return {}; }

private:
    QQuickItem *item() const;
    QString mask() const;
};

} // namespace tessaryn
