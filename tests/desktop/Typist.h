#pragma once

#include <initializer_list>

// (Xlib's own declarations, without its macros.)
typedef struct _XDisplay Display;
typedef unsigned long KeySym;

namespace tessaryn::test {

// A client of its own that types with XTest, as a user (or another tool) would.
class Typist {
public:
    Typist();
    ~Typist();
    Typist(const Typist &) = delete;
    Typist &operator=(const Typist &) = delete;
    explicit operator bool() const { return m_display; }
    Display *display() const { return m_display; }

    // Presses the keys in order and releases them in reverse: a chord, or one key.
    void chord(std::initializer_list<KeySym> keys);
    void key(KeySym k, bool down);

private:
    Display *m_display;
};

} // namespace tessaryn::test
