#include "platform/x11/X11KeySynthesizer.h"

#include "platform/SynthesizedKeys.h"
#include "platform/Workspace.h"

#include <QList>

#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>

namespace tessaryn {

X11KeySynthesizer::X11KeySynthesizer(Workspace *workspace)
    : m_workspace(workspace)
{
    if (!m_display)
        return;
    int event = 0, error = 0, major = 0, minor = 0;
    m_hasXTest = XTestQueryExtension(m_display.get(), &event, &error, &major, &minor);
}

void X11KeySynthesizer::releaseHeldModifiers()
{
    // A fake key event carries the server's current modifier state, so a modifier the user
    // still holds from the hotkey would join our chord. Release those keys first; Caps Lock
    // is a toggle and stays as it is.
    Display *d = m_display.get();
    char keys[32] = {};
    XQueryKeymap(d, keys);
    XModifierKeymap *map = XGetModifierMapping(d);
    if (!map)
        return;
    for (int modifier = 0; modifier < 8; ++modifier) {
        if (modifier == LockMapIndex)
            continue;
        for (int i = 0; i < map->max_keypermod; ++i) {
            const KeyCode code = map->modifiermap[modifier * map->max_keypermod + i];
            if (code != 0 && (keys[code / 8] & (1 << (code % 8))))
                XTestFakeKeyEvent(d, code, False, CurrentTime);
        }
    }
    XFreeModifiermap(map);
}

void X11KeySynthesizer::sendChord(const QList<unsigned long> &keysyms)
{
    Display *d = m_display.get();
    QList<KeyCode> codes;
    for (unsigned long keysym : keysyms) {
        const KeyCode code = XKeysymToKeycode(d, keysym);
        if (code == 0)
            return; // a key the layout does not have: send nothing rather than half a chord
        codes.append(code);
    }
    for (KeyCode code : codes)
        XTestFakeKeyEvent(d, code, True, CurrentTime);
    for (auto it = codes.crbegin(); it != codes.crend(); ++it)
        XTestFakeKeyEvent(d, *it, False, CurrentTime);
}

bool X11KeySynthesizer::send(KeyAction action)
{
    if (!m_hasXTest)
        return false;
    bool terminal = false;
    bool xterm = false;
    if (m_workspace && (action == KeyAction::copy || action == KeyAction::paste)) {
        if (auto app = m_workspace->frontmostApplication()) {
            terminal = app->isTerminal();
            xterm = app->pastesFromPrimarySelection();
        }
    }
    QList<unsigned long> chord;
    switch (action) {
    case KeyAction::copy:
        if (xterm)
            return false; // any chord would reach the program as a control character
        chord = terminal ? QList<unsigned long>{XK_Control_L, XK_Shift_L, XK_c}
                         : QList<unsigned long>{XK_Control_L, XK_c};
        break;
    case KeyAction::paste:
        if (xterm)
            chord = {XK_Shift_L, XK_Insert};
        else if (terminal)
            chord = {XK_Control_L, XK_Shift_L, XK_v};
        else
            chord = {XK_Control_L, XK_v};
        break;
    case KeyAction::selectAll:
        chord = {XK_Control_L, XK_a};
        break;
    case KeyAction::deleteBackward:
        chord = {XK_BackSpace};
        break;
    case KeyAction::escape:
        chord = {XK_Escape};
        break;
    }
    SynthesizedKeys::beginSending();
    releaseHeldModifiers();
    sendChord(chord);
    XSync(m_display.get(), False);
    SynthesizedKeys::endSending();
    return true;
}

} // namespace tessaryn
