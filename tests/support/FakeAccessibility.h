#pragma once

#include "platform/Accessibility.h"

#include <QHash>
#include <QList>
#include <QStringList>

#include <functional>
#include <optional>

namespace tessaryn::test {

// One accessible object of the fake desktop. Every field that is absent answers "no value";
// an entry in errors makes the read of that name fail with the given code. Read names:
// "focusedElement", "focusedApplication", "applicationForProcess", "focusedElementOfApplication",
// "focusedWindow", "title", "value", "selectedText", "selectedTextRange", "stringForRange",
// "numberOfCharacters", "boundsForRange", "frame", "setSelectedText", "setSelectedTextRange".
struct FakeElement {
    std::optional<QString> value;          // the text (absent: not a text element)
    std::optional<TextRange> selection;    // selection, or the caret with length 0
    std::optional<QString> title;
    std::optional<QRectF> frame;
    // Bounds answered for every range; absent means: a rectangle computed from charWidth and
    // the frame, lines one frame height apart, up to the range's first line break (no value
    // without a frame).
    std::optional<QRectF> rangeBounds;
    qreal charWidth = 8;
    // The application leaves its text unchanged on a write although it reports success (seen in
    // some browsers).
    bool ignoresWrites = false;
    // The application takes a written text in its own form: normalizesInput rewrites it (a Qt
    // editor turns "\r\n" into "\n", web editors turn double spaces into no-break spaces), and
    // a field with a maximum length keeps only what fits of it.
    std::function<QString(const QString &)> normalizesInput;
    std::optional<qsizetype> maxLength;
    bool editable = true;
    QHash<QString, AccessibilityError> errors;
    AccessibleElement application;         // the application this element belongs to
    AccessibleElement window;              // its window (for focusedWindow)
};

// An in-memory desktop for engine tests: elements keyed by handle, one focused element and one
// focused application, a pid table, and a log of every call (its read name and the element's
// path). Reads answer at once unless a delay is set, which lets tests watch the interleaving.
class FakeAccessibility final : public Accessibility {
    Q_OBJECT
public:
    explicit FakeAccessibility(QObject *parent = nullptr);

    // Adds or replaces an element and returns its handle ("app" and "/path").
    AccessibleElement add(const QString &service, const QString &path, FakeElement element);
    FakeElement &element(const AccessibleElement &handle);

    // A text field in an application with a window: the usual fixture. Focuses it.
    AccessibleElement addFocusedTextField(const QString &text,
                                          std::optional<TextRange> selection = std::nullopt,
                                          const QString &windowTitle = QStringLiteral("Window"),
                                          qint64 pid = 4242);

    void setTrusted(bool trusted) { m_trusted = trusted; }
    void setFocus(std::optional<AccessibleElement> element) { m_focus = element; }
    void setFocusedApplication(std::optional<AccessibleElement> app) { m_focusedApp = app; }
    void setProcess(qint64 pid, const AccessibleElement &app) { m_pids.insert(pid, app); }
    // Errors for calls that have no element (focusedElement, focusedApplication, ...).
    void setGlobalError(const QString &read, AccessibilityError error) { m_globalErrors.insert(read, error); }
    void clearGlobalError(const QString &read) { m_globalErrors.remove(read); }
    // Every call waits this long on a timer before answering (0: answer synchronously).
    void setDelay(int ms) { m_delayMs = ms; }
    // Blocking mode: the delay is slept, not waited for on a timer.
    void setBlockingDeadline(std::optional<QDeadlineTimer> deadline) override { m_blockingDeadline = deadline; }

    struct Call {
        QString read;
        QString path;
        bool operator==(const Call &) const = default;
    };
    const QList<Call> &calls() const { return m_calls; }
    int callCount(const QString &read) const;
    void clearCalls() { m_calls.clear(); }

    bool isTrusted() const override { return m_trusted; }
    QCoro::Task<AccessibilityResult<AccessibleElement>> focusedElement() override;
    QCoro::Task<AccessibilityResult<AccessibleElement>> focusedApplication() override;
    QCoro::Task<AccessibilityResult<AccessibleElement>> applicationForProcess(qint64 pid) override;
    QCoro::Task<AccessibilityResult<AccessibleElement>>
    focusedElementOfApplication(AccessibleElement application) override;
    QCoro::Task<AccessibilityResult<AccessibleElement>> focusedWindow(AccessibleElement application) override;
    QCoro::Task<AccessibilityResult<QString>> title(AccessibleElement element) override;
    QCoro::Task<AccessibilityResult<QString>> value(AccessibleElement element) override;
    QCoro::Task<AccessibilityResult<QString>> selectedText(AccessibleElement element) override;
    QCoro::Task<AccessibilityResult<TextRange>> selectedTextRange(AccessibleElement element) override;
    QCoro::Task<AccessibilityResult<QString>> stringForRange(AccessibleElement element,
                                                             TextRange range) override;
    QCoro::Task<AccessibilityResult<qsizetype>> numberOfCharacters(AccessibleElement element) override;
    QCoro::Task<AccessibilityResult<QRectF>> boundsForRange(AccessibleElement element,
                                                            TextRange range) override;
    QCoro::Task<AccessibilityResult<QRectF>> frame(AccessibleElement element) override;
    QCoro::Task<AccessibilityError> setSelectedText(AccessibleElement element, QString text) override;
    QCoro::Task<AccessibilityError> setSelectedTextRange(AccessibleElement element,
                                                         TextRange range) override;

private:
    // Records the call, waits the delay, and answers the error scripted for it (or for a
    // missing element), or success.
    QCoro::Task<AccessibilityError> enter(QString read, AccessibleElement element, bool needsElement);

    bool m_trusted = true;
    int m_delayMs = 0;
    std::optional<QDeadlineTimer> m_blockingDeadline;
    QHash<AccessibleElement, FakeElement> m_elements;
    std::optional<AccessibleElement> m_focus;
    std::optional<AccessibleElement> m_focusedApp;
    QHash<qint64, AccessibleElement> m_pids;
    QHash<QString, AccessibilityError> m_globalErrors;
    QList<Call> m_calls;
};

} // namespace tessaryn::test
