#pragma once

#include "platform/Accessibility.h"
#include "platform/atspi/AtspiMapping.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCall>
#include <QDeadlineTimer>
#include <QElapsedTimer>
#include <QHash>
#include <QPoint>
#include <QVariantList>

#include <deque>
#include <functional>
#include <optional>

namespace tessaryn {

// Time-outs and bounds of the AT-SPI backend.
struct AtspiTimings {
    int callTimeoutMs = 300;      // each D-Bus round trip
    int hungBackoffMs = 1000;     // calls to an application that just timed out fail at once
    int searchNodeLimit = 2000;   // objects a focus search may visit
    int searchTimeMs = 1000;      // and how long it may take in all
    int focusRetryMs = 150;       // before the second look for a focused text object
};

// Accessibility over AT-SPI 2, spoken through Qt DBus on a connection of its own to the
// accessibility bus. Every call is asynchronous with its own time-out, so applications that
// hang (or our own windows, which answer on this very thread) never block the event loop.
//
// AT-SPI has no "focused element" query: the last object that reported
// object:state-changed:focused is kept and checked (FOCUSED and not DEFUNCT) when used; when it
// no longer holds, the active application is searched for its focused descendant, with a
// bound. The search also runs once at start, since an application that already has focus
// sends no event. A focused object without a Text interface (LibreOffice's document container)
// leads to the focused text object below it.
class AtspiAccessibility final : public Accessibility {
    Q_OBJECT
public:
    using Timings = AtspiTimings;
    // activeProcess gives the process id of the active window (from the window system), used
    // to pick the application a focus search looks in; without it, the application with an
    // active window is taken.
    explicit AtspiAccessibility(Timings timings = {},
                                std::function<std::optional<qint64>()> activeProcess = {},
                                QObject *parent = nullptr);
    ~AtspiAccessibility() override;

    // Finds the accessibility bus through the session bus, connects, subscribes to focus
    // events and looks for the element that has focus now. False when there is no bus.
    QCoro::Task<bool> start();
    bool isConnected() const { return m_connected; }
    // Whether the bus says accessibility is switched on (org.a11y.Status.IsEnabled).
    bool isEnabled() const { return m_enabled; }

    bool isTrusted() const override { return m_connected && m_enabled; }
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
    QCoro::Task<TextReads> valueAndSelection(AccessibleElement element) override;
    QCoro::Task<AccessibilityResult<QString>> stringForRange(AccessibleElement element,
                                                             TextRange range) override;
    QCoro::Task<AccessibilityResult<qsizetype>> numberOfCharacters(AccessibleElement element) override;
    QCoro::Task<AccessibilityResult<QRectF>> boundsForRange(AccessibleElement element,
                                                            TextRange range) override;
    QCoro::Task<AccessibilityResult<QRectF>> frame(AccessibleElement element) override;
    QCoro::Task<AccessibilityError> setSelectedText(AccessibleElement element, QString text) override;
    QCoro::Task<AccessibilityError> setSelectedTextRange(AccessibleElement element, TextRange range) override;
    void setBlockingDeadline(std::optional<QDeadlineTimer> deadline) override { m_blockingDeadline = deadline; }

    // The screen position of the active window's top-left corner (from the window system):
    // toolkits that give geometry in window coordinates only (GTK 4) are translated with it.
    void setActiveWindowOrigin(std::function<std::optional<QPoint>()> origin) { m_activeWindowOrigin = std::move(origin); }

private Q_SLOTS:
    void onStateChanged(const QDBusMessage &message);

private:
    struct Reply {
        AccessibilityError error = AccessibilityError::success;
        QVariantList arguments;
        bool ok() const { return error == AccessibilityError::success; }
    };
    // Offsets of a selection or caret in the application's own unit.
    struct NativeRange {
        int start = 0;
        int end = 0;
    };

    struct Request {
        QString interface;
        QString method;
        QVariantList arguments;
    };
    // A call on its way: its pending reply, or the answer it had without being sent.
    struct Sent {
        AccessibleElement element;
        std::optional<Reply> answered;
        std::optional<QDBusPendingCall> pending;
        int timeoutMs = 0;
    };

    QCoro::Task<Sent> send(AccessibleElement element, Request request);
    QCoro::Task<Reply> receive(Sent sent);
    QCoro::Task<Reply> call(AccessibleElement element, QString interface, QString method,
                            QVariantList arguments = {});
    // Independent calls to one element, all in flight at once; their replies in their order.
    QCoro::Task<QList<Reply>> callAll(AccessibleElement element, QList<Request> requests);
    static Request propertyRequest(const QString &interface, const QString &name);
    // A property's reply as property() gives it: the value unwrapped, noValue without one.
    static Reply propertyValue(Reply reply);
    QCoro::Task<Reply> property(AccessibleElement element, QString interface, QString name);
    QCoro::Task<std::optional<quint64>> states(AccessibleElement element);
    QCoro::Task<std::optional<uint>> role(AccessibleElement element);
    QCoro::Task<std::optional<AccessibleElement>> parent(AccessibleElement element);
    QCoro::Task<std::optional<QList<AccessibleElement>>> children(AccessibleElement element);
    QCoro::Task<atspi::TextUnits> unitsOf(QString service);
    // The units of one field: the toolkit's, with the offset unit the field's own text reads
    // have shown (some applications count otherwise than their toolkit).
    QCoro::Task<atspi::TextUnits> fieldUnits(AccessibleElement element);
    QCoro::Task<std::optional<qint64>> processOf(QString service);

    // Text in the application's unit: the character count, and the text of [start, end)
    // returned as UTF-16 with any padding removed.
    QCoro::Task<AccessibilityResult<int>> nativeCount(AccessibleElement element);
    QCoro::Task<AccessibilityResult<QString>> nativeText(AccessibleElement element, int start, int end);
    QCoro::Task<AccessibilityResult<NativeRange>> nativeSelection(AccessibleElement element);
    // The text of a GetText reply for [start, end), with any padding removed; the first read
    // that shows the field's offset unit records it.
    AccessibilityResult<QString> textOfReply(const AccessibleElement &element, const atspi::TextUnits &units,
                                             int start, int end, const Reply &reply);
    // The selection (or the caret) from the replies of GetSelection (when there is one) and
    // CaretOffset; nothing where the caret is unknown.
    static AccessibilityResult<NativeRange> selectionOfReplies(const std::optional<Reply> &selection,
                                                               const Reply &caret);

    struct FocusFound {
        std::optional<AccessibleElement> focused; // the object with keyboard focus
        std::optional<AccessibleElement> text;    // the text object that holds its caret
    };

    QCoro::Task<bool> isFocused(AccessibleElement element);
    QCoro::Task<bool> hasText(AccessibleElement element);
    // Whether the element has a Text interface with its caret inside its text.
    QCoro::Task<bool> holdsCaret(AccessibleElement element);
    // The text object of a focused object: itself when it holds a caret in its text, else a
    // focused (or caret-holding) descendant that does, found with a bound; nothing without.
    QCoro::Task<std::optional<AccessibleElement>> textTarget(AccessibleElement focused);
    // The focused object and its text object, in one application or the active one: the last
    // focus event's object when it still has focus and text, else the one a search finds.
    QCoro::Task<FocusFound> findFocus(std::optional<AccessibleElement> application);
    // findFocus, looked at twice (a moment apart) when the user was just in a text object of
    // that application, and where nothing there has focus at all even then, that text object
    // while it lives; a focused object without text is answered when no text object is found.
    QCoro::Task<AccessibilityResult<AccessibleElement>> resolveFocus(std::optional<AccessibleElement> application);
    QCoro::Task<> pauseBeforeRetry();
    // Whether the last text object found belongs to the application (or the active one).
    QCoro::Task<bool> wasJustInText(std::optional<AccessibleElement> application);
    // Whether the application gives geometry in window coordinates only (refusing screen
    // ones, or answering window ones for them): GTK 4.
    QCoro::Task<bool> windowCoordinatesOnly(QString service);
    QCoro::Task<std::optional<QPoint>> windowOrigin(QString service);
    // Whether the application places its screen coordinates by its window's outer frame
    // (LibreOffice), and by how much they are then to be moved: the frame's size.
    QCoro::Task<bool> placesByOuterFrame(QString service);
    QCoro::Task<QPoint> frameShift(AccessibleElement element);
    QCoro::Task<AccessibilityResult<QRectF>> extents(AccessibleElement element, QString interface,
                                                     QString method, QVariantList arguments);
    QCoro::Task<std::optional<AccessibleElement>> activeApplication();
    QCoro::Task<std::optional<AccessibleElement>> searchFocus(AccessibleElement application);
    // Breadth first from the queue, within the search's bounds (counted from clock's start):
    // the first FOCUSED object; with needsText the first FOCUSED one with a Text interface,
    // else the first with Text that holds a caret.
    QCoro::Task<std::optional<AccessibleElement>> searchBelow(std::deque<AccessibleElement> queue, bool needsText,
                                                              QElapsedTimer clock);

    static AccessibleElement applicationOf(const AccessibleElement &element);

    Timings m_timings;
    std::function<std::optional<qint64>()> m_activeProcess;
    QDBusConnection m_bus;
    QString m_connectionName;
    bool m_connected = false;
    bool m_enabled = false;
    std::optional<AccessibleElement> m_lastFocus;
    std::optional<AccessibleElement> m_lastText; // the last text object focusedElement answered
    std::optional<AccessibleElement> m_focusOfLastText; // the focus event's object it was found by
    QHash<QString, atspi::TextUnits> m_units;
    QHash<AccessibleElement, bool> m_fieldUtf16; // decided once per field, from its text
    QHash<QString, qint64> m_pids;
    QHash<QString, QDeadlineTimer> m_hungUntil;
    QHash<QString, int> m_missedInARow; // calls that timed out since the service last answered
    QHash<AccessibleElement, bool> m_hasText;
    QHash<AccessibleElement, AccessibleElement> m_textBelow; // focused container -> its text object
    QHash<AccessibleElement, AccessibleElement> m_windowOf; // focused element -> its window
    QHash<QString, bool> m_windowCoordinatesOnly;
    QHash<QString, bool> m_placesByOuterFrame;
    std::optional<QDeadlineTimer> m_blockingDeadline;
    std::function<std::optional<QPoint>()> m_activeWindowOrigin;
};

} // namespace tessaryn
