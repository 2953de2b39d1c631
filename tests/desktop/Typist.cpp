#include "Typist.h"

#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>

#include <iterator>

namespace tessaryn::test {

Typist::Typist() : m_display(XOpenDisplay(nullptr)) {}

Typist::~Typist()
{
    if (m_display)
        XCloseDisplay(m_display);
}

void Typist::chord(std::initializer_list<KeySym> keys)
{
    for (KeySym k : keys)
        XTestFakeKeyEvent(m_display, XKeysymToKeycode(m_display, k), True, 0);
    for (auto it = std::rbegin(keys); it != std::rend(keys); ++it)
        XTestFakeKeyEvent(m_display, XKeysymToKeycode(m_display, *it), False, 0);
    XSync(m_display, False);
}

void Typist::key(KeySym k, bool down)
{
    XTestFakeKeyEvent(m_display, XKeysymToKeycode(m_display, k), down ? True : False, 0);
    XSync(m_display, False);
}

} // namespace tessaryn::test
