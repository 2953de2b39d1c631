#pragma once

#include "platform/AccessibleElement.h"

#include <QRectF>

#include <QCoroTask>

#include <optional>

namespace tessaryn {

class Accessibility;

// Where the text caret (or the selection) of the focused element is on screen, in global
// coordinates with the origin at the top-left of the primary screen. Main thread.
class CursorLocator {
public:
    explicit CursorLocator(Accessibility &accessibility);

    // The caret or selection rectangle, else the focused element's frame, else nothing. A bare
    // caret is a one-unit-wide rectangle at the right edge of the character before it, or, at
    // the start of a line, at the left edge of the one after it (on an empty line: the line
    // break's box).
    QCoro::Task<std::optional<QRectF>> caretRect();

private:
    // A bare caret's rectangle, from the characters beside it; nothing where there are none.
    QCoro::Task<std::optional<QRectF>> caretBox(AccessibleElement element, qsizetype offset);

    Accessibility &m_accessibility;
};

} // namespace tessaryn
