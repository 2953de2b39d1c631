#pragma once

#include "model/AccessibilityTextSnapshot.h"
#include "platform/AccessibilityResult.h"
#include "platform/AccessibleElement.h"

#include <QCoroTask>
#include <QDeadlineTimer>
#include <QObject>
#include <QRectF>
#include <QString>

#include <optional>

namespace tessaryn {

// What the engine reads from and writes to the accessible text of other applications.
//
// Every call runs on the main thread and is asynchronous: it suspends the calling task, never
// the event loop, and each round trip to an application is bounded by a short time-out, so a
// hung application costs at most that time-out. Calls never throw; a read that fails, times
// out or meets an object without the needed interface answers with an error code and no value.
//
// Text offsets and ranges are UTF-16 code units of the element's text (QString indices); the
// backend converts from whatever unit the application's toolkit uses. Rectangles are global
// screen coordinates, origin at the top-left of the primary screen, y growing downwards.
//
// Pass named values, not braced temporaries (`value({service, path})`), to these coroutines:
// GCC 12 destroys a braced temporary argument of a coroutine twice.
class Accessibility : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;
    ~Accessibility() override = default;

    // Whether accessible text can be read at all (the accessibility bus is reachable and
    // switched on). Cheap; kept up to date by the backend.
    virtual bool isTrusted() const = 0;

    // Focus. The system-wide focused element, the application that has focus, the application
    // of a process, the focused element inside one application, and the focused window of an
    // application (its frame, window or dialog).
    virtual QCoro::Task<AccessibilityResult<AccessibleElement>> focusedElement() = 0;
    virtual QCoro::Task<AccessibilityResult<AccessibleElement>> focusedApplication() = 0;
    virtual QCoro::Task<AccessibilityResult<AccessibleElement>> applicationForProcess(qint64 pid) = 0;
    virtual QCoro::Task<AccessibilityResult<AccessibleElement>>
    focusedElementOfApplication(AccessibleElement application) = 0;
    virtual QCoro::Task<AccessibilityResult<AccessibleElement>>
    focusedWindow(AccessibleElement application) = 0;

    // The title (accessible name) of an element, used for windows.
    virtual QCoro::Task<AccessibilityResult<QString>> title(AccessibleElement element) = 0;

    // Text reads. value: the whole text. selectedText: the text of the first selection ("" for a
    // bare caret or without a selection). selectedTextRange: the first selection, or the caret with length 0.
    // stringForRange: the text of a range, clipped to the text (it may come back shorter).
    virtual QCoro::Task<AccessibilityResult<QString>> value(AccessibleElement element) = 0;
    virtual QCoro::Task<AccessibilityResult<QString>> selectedText(AccessibleElement element) = 0;
    virtual QCoro::Task<AccessibilityResult<TextRange>>
    selectedTextRange(AccessibleElement element) = 0;
    // value and selectedTextRange of one element, read together: a backend may ask for both at
    // once and read the text only once. The default reads one after the other.
    struct TextReads {
        AccessibilityResult<QString> value;
        AccessibilityResult<TextRange> selection;
    };
    virtual QCoro::Task<TextReads> valueAndSelection(AccessibleElement element);
    virtual QCoro::Task<AccessibilityResult<QString>> stringForRange(AccessibleElement element,
                                                                     TextRange range) = 0;
    virtual QCoro::Task<AccessibilityResult<qsizetype>>
    numberOfCharacters(AccessibleElement element) = 0;

    // Geometry: the bounds of a range of text, and the element's frame (position and size).
    virtual QCoro::Task<AccessibilityResult<QRectF>> boundsForRange(AccessibleElement element,
                                                                    TextRange range) = 0;
    virtual QCoro::Task<AccessibilityResult<QRectF>> frame(AccessibleElement element) = 0;

    // Replaces the element's selection (or inserts at the caret) with text. Succeeds when the
    // application accepted the change. It may have taken the text in another form (other line
    // ends, cut to a maximum length), or, in some applications, not at all: a caller that needs
    // to know reads the text back.
    virtual QCoro::Task<AccessibilityError> setSelectedText(AccessibleElement element,
                                                            QString text) = 0;

    // Selects a range of the element's text (length 0: puts the caret there). Used to put a
    // selection back after a shortcut changed it. The default answers notImplemented.
    virtual QCoro::Task<AccessibilityError> setSelectedTextRange(AccessibleElement element,
                                                                 TextRange range);

    // Blocking mode, for a caller that must have its answer before it returns: while a
    // deadline is set, every call completes before it returns. The thread waits for each reply
    // (within the call's own time-out) and runs no event loop, so no other work of this thread
    // runs in the middle; a call made once the deadline has passed fails at once with
    // cannotComplete. Objects of this very process cannot answer then and fail at once too.
    // nullopt ends blocking mode. The default does nothing (calls stay asynchronous).
    virtual void setBlockingDeadline(std::optional<QDeadlineTimer> deadline);
};

} // namespace tessaryn
