#pragma once

#include "platform/KeySynthesizer.h"
#include "platform/x11/X11Display.h"

namespace tessaryn {

class Workspace;

// Keystrokes through the XTest extension. The workspace, when given, tells whether the
// active window is a terminal, where copy and paste take Shift as well (xterm: no copy,
// Shift+Insert for paste).
class X11KeySynthesizer : public KeySynthesizer {
public:
    explicit X11KeySynthesizer(Workspace *workspace = nullptr);

    bool send(KeyAction action) override;

    bool isAvailable() const { return m_hasXTest; }

private:
    void releaseHeldModifiers();
    void sendChord(const QList<unsigned long> &keysyms);

    X11Display m_display;
    Workspace *m_workspace = nullptr;
    bool m_hasXTest = false;
};

} // namespace tessaryn
