#pragma once

#include <QString>

#include <optional>

namespace tessaryn {

// The application that owns the active window, as the window system reports it.
struct FrontmostApplication {
    qint64 processIdentifier = 0;             // 0 when the window does not say
    std::optional<QString> bundleIdentifier;  // the desktop-entry id
    std::optional<QString> localizedName;     // the desktop entry's name, else the window class
    quint64 windowId = 0;                     // the active top-level window (X window id)
    QString windowClass;                      // WM_CLASS class
    QString windowInstance;                   // WM_CLASS instance
    std::optional<QString> windowTitle;       // _NET_WM_NAME, else WM_NAME

    // Terminal emulators use other shortcuts: paste and copy need Shift, and select-all
    // means something else there.
    bool isTerminal() const;
    static bool isTerminalWindowClass(const QString &windowClass);
    // xterm and uxterm bind no copy or paste chord (they pass it to the program as ^C, ^V):
    // there nothing is copied by keys, and a paste is Shift+Insert of the primary selection.
    bool pastesFromPrimarySelection() const;
};

} // namespace tessaryn
