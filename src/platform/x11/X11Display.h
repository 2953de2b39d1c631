#pragma once

#include <QByteArray>
#include <QString>

#include <optional>

typedef struct _XDisplay Display;
typedef unsigned long XID;

namespace tessaryn {

// One Xlib connection of our own, opened at construction; null when there is no X display.
// Protocol errors on it are reported, not fatal.
class X11Display {
public:
    X11Display();
    ~X11Display();
    X11Display(const X11Display &) = delete;
    X11Display &operator=(const X11Display &) = delete;

    Display *get() const { return m_display; }
    // Forgets a connection the server has dropped, without closing it: closing it would
    // only raise I/O errors.
    void abandon();
    explicit operator bool() const { return m_display != nullptr; }

    unsigned long atom(const char *name) const;
    XID rootWindow() const;
    // An unmapped 1x1 window of our own that reports changes of its properties (for the
    // selection transfers); 0 when it cannot be made.
    XID createPropertyWindow() const;

    // A window property read in full: nothing when it is missing or of another type.
    std::optional<QByteArray> property(XID window, const char *name, unsigned long type,
                                       int *format = nullptr) const;
    std::optional<XID> windowProperty(XID window, const char *name) const;
    std::optional<unsigned long> cardinalProperty(XID window, const char *name) const;
    std::optional<QString> utf8Property(XID window, const char *name) const;

    // Runs fn with protocol errors caught; false when fn caused one.
    template <typename Fn>
    bool checked(Fn &&fn) const
    {
        beginCheck();
        fn();
        return endCheck();
    }

private:
    void beginCheck() const;
    bool endCheck() const;

    Display *m_display = nullptr;
};

} // namespace tessaryn
