#pragma once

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

    // The caret or selection rectangle, else the focused element's frame, else nothing.
    QCoro::Task<std::optional<QRectF>> caretRect();

private:
    Accessibility &m_accessibility;
};

} // namespace tessaryn
