#include "platform/atspi/AtspiAccessibility.h"

#include <QCoreApplication>
#include <QCoroDBusPendingCall>
#include <QDBusArgument>
#include <QDBusObjectPath>
#include <QDBusPendingCall>
#include <QDBusVariant>
#include <QElapsedTimer>
#include <QRect>
#include <QThread>
#include <QTimer>

#include <QCoroTimer>

#include <deque>

namespace tessaryn {

namespace {

using Error = AccessibilityError;

const QString rootPath = QString::fromLatin1("/org/a11y/atspi/accessible/root");
const QString registryService = QString::fromLatin1("org.a11y.atspi.Registry");
const QString accessibleInterface = QString::fromLatin1("org.a11y.atspi.Accessible");
const QString textInterface = QString::fromLatin1("org.a11y.atspi.Text");
const QString editableTextInterface = QString::fromLatin1("org.a11y.atspi.EditableText");
const QString componentInterface = QString::fromLatin1("org.a11y.atspi.Component");
const QString propertiesInterface = QString::fromLatin1("org.freedesktop.DBus.Properties");

// AT-SPI state bits and roles.
constexpr int stateActive = 1;
constexpr int stateDefunct = 6;
constexpr int stateFocused = 12;
constexpr uint roleAlert = 2;
constexpr uint roleDialog = 16;
constexpr uint roleFileChooser = 19;
constexpr uint roleFrame = 23;
constexpr uint roleWindow = 69;
constexpr uint roleApplication = 75;
constexpr uint coordScreen = 0;
constexpr uint coordWindow = 1;
constexpr int maxAncestors = 64;

// Arguments of a D-Bus call (built outside the co_await expression: some compilers mishandle
// initializer lists in coroutines).
template <typename... A>
QVariantList argsOf(const A &...a)
{
    QVariantList list;
    (list.append(QVariant::fromValue(a)), ...);
    return list;
}

bool hasState(quint64 states, int bit)
{
    return (states >> bit) & 1u;
}

QVariant unwrap(const QVariant &v)
{
    if (v.userType() == qMetaTypeId<QDBusVariant>())
        return v.value<QDBusVariant>().variant();
    return v;
}

std::optional<AccessibleElement> toElement(const QVariant &value)
{
    const QVariant v = unwrap(value);
    if (v.userType() != qMetaTypeId<QDBusArgument>())
        return std::nullopt;
    const QDBusArgument arg = v.value<QDBusArgument>();
    if (arg.currentSignature() != u"(so)")
        return std::nullopt;
    QString service;
    QDBusObjectPath path;
    arg.beginStructure();
    arg >> service >> path;
    arg.endStructure();
    AccessibleElement e{service, path.path()};
    // AT-SPI names "no object" with the null path.
    if (!e.isValid() || e.path == u"/org/a11y/atspi/null")
        return std::nullopt;
    return e;
}

std::optional<QList<AccessibleElement>> toElements(const QVariant &value)
{
    const QVariant v = unwrap(value);
    if (v.userType() != qMetaTypeId<QDBusArgument>())
        return std::nullopt;
    const QDBusArgument arg = v.value<QDBusArgument>();
    if (arg.currentSignature() != u"a(so)")
        return std::nullopt;
    QList<AccessibleElement> list;
    arg.beginArray();
    while (!arg.atEnd()) {
        QString service;
        QDBusObjectPath path;
        arg.beginStructure();
        arg >> service >> path;
        arg.endStructure();
        if (!service.isEmpty() && !path.path().isEmpty())
            list.append({service, path.path()});
    }
    arg.endArray();
    return list;
}

// Four integers, either as four out arguments or as one (iiii) structure.
std::optional<QRect> toRect(const QVariantList &args)
{
    int x = 0, y = 0, w = 0, h = 0;
    if (args.size() == 4) {
        x = args[0].toInt();
        y = args[1].toInt();
        w = args[2].toInt();
        h = args[3].toInt();
    } else if (args.size() == 1 && args[0].userType() == qMetaTypeId<QDBusArgument>()) {
        const QDBusArgument arg = args[0].value<QDBusArgument>();
        if (arg.currentSignature() != u"(iiii)")
            return std::nullopt;
        arg.beginStructure();
        arg >> x >> y >> w >> h;
        arg.endStructure();
    } else {
        return std::nullopt;
    }
    return QRect(x, y, w, h);
}

// The answer of an extents call: failed, a rectangle, or nothing when the size is negative
// (the toolkit's way of saying it has no extents).
AccessibilityResult<QRectF> rectResult(AccessibilityError error, const QVariantList &arguments)
{
    using R = AccessibilityResult<QRectF>;
    if (error != AccessibilityError::success)
        return R::failed(error);
    const auto rect = toRect(arguments);
    if (!rect)
        return R::failed(AccessibilityError::failure);
    if (rect->width() < 0 || rect->height() < 0)
        return R::empty();
    return R::of(QRectF(*rect));
}

qsizetype nativeLength(const QString &text, const atspi::TextUnits &units)
{
    return units.utf16 ? text.size() : text.toUcs4().size();
}

} // namespace

AtspiAccessibility::AtspiAccessibility(Timings timings, std::function<std::optional<qint64>()> activeProcess,
                                       QObject *parent)
    : Accessibility(parent),
      m_timings(timings),
      m_activeProcess(std::move(activeProcess)),
      m_bus(QString()),
      m_connectionName(QString::fromLatin1("tessaryn-atspi-%1").arg(quintptr(this), 0, 16))
{
}

AtspiAccessibility::~AtspiAccessibility()
{
    if (m_connected)
        QDBusConnection::disconnectFromBus(m_connectionName);
}

QCoro::Task<bool> AtspiAccessibility::start()
{
    if (m_connected)
        co_return true;
    QDBusConnection session = QDBusConnection::sessionBus();
    if (!session.isConnected())
        co_return false;
    // The accessibility bus may still be starting (D-Bus activation): allow a few time-outs.
    const int startTimeout = m_timings.callTimeoutMs * 10;
    QDBusMessage ask = QDBusMessage::createMethodCall(QString::fromLatin1("org.a11y.Bus"), QString::fromLatin1("/org/a11y/bus"),
                                                      QString::fromLatin1("org.a11y.Bus"), QString::fromLatin1("GetAddress"));
    // (The awaited pending call must outlive the suspension: keep it in a variable.)
    const QDBusPendingCall askCall = session.asyncCall(ask, startTimeout);
    const QDBusMessage address = co_await askCall;
    if (address.type() != QDBusMessage::ReplyMessage || address.arguments().isEmpty())
        co_return false;
    QDBusMessage status = QDBusMessage::createMethodCall(QString::fromLatin1("org.a11y.Bus"), QString::fromLatin1("/org/a11y/bus"),
                                                         propertiesInterface, QString::fromLatin1("Get"));
    status.setArguments({QString::fromLatin1("org.a11y.Status"), QString::fromLatin1("IsEnabled")});
    const QDBusPendingCall statusCall = session.asyncCall(status, startTimeout);
    const QDBusMessage enabled = co_await statusCall;
    m_enabled = enabled.type() == QDBusMessage::ReplyMessage && !enabled.arguments().isEmpty()
        && unwrap(enabled.arguments().first()).toBool();

    m_bus = QDBusConnection::connectToBus(address.arguments().first().toString(), m_connectionName);
    m_connected = m_bus.isConnected();
    if (!m_connected)
        co_return false;
    m_bus.connect(QString(), QString(), QString::fromLatin1("org.a11y.atspi.Event.Object"),
                  QString::fromLatin1("StateChanged"), this, SLOT(onStateChanged(QDBusMessage)));
    // Applications send events only for kinds that someone registered with the registry.
    const AccessibleElement registry{registryService, QString::fromLatin1("/org/a11y/atspi/registry")};
    QVariantList registration;
    registration << QString::fromLatin1("object:state-changed:focused") << QStringList() << QString();
    co_await call(registry, registryService, QString::fromLatin1("RegisterEvent"), registration);
    // An application that has focus already sends no event: look for it now (once).
    co_await findFocus(std::nullopt);
    co_return true;
}

void AtspiAccessibility::onStateChanged(const QDBusMessage &message)
{
    const QVariantList args = message.arguments();
    if (args.size() >= 2 && args[0].toString() == u"focused" && args[1].toInt() == 1)
        m_lastFocus = AccessibleElement{message.service(), message.path()};
}

QCoro::Task<AtspiAccessibility::Reply> AtspiAccessibility::call(AccessibleElement element, QString interface,
                                                                QString method, QVariantList arguments)
{
    if (!m_connected)
        co_return Reply{Error::apiDisabled, {}};
    if (!element.isValid())
        co_return Reply{Error::invalidUIElement, {}};
    if (const auto hung = m_hungUntil.constFind(element.service); hung != m_hungUntil.constEnd()) {
        if (!hung->hasExpired())
            co_return Reply{Error::cannotComplete, {}};
        m_hungUntil.remove(element.service);
    }
    int timeoutMs = m_timings.callTimeoutMs;
    if (m_blockingDeadline) {
        if (m_blockingDeadline->hasExpired())
            co_return Reply{Error::cannotComplete, {}};
        // Our own objects are answered on this very thread, which is about to wait.
        if (element.service.startsWith(QLatin1Char(':'))) {
            const std::optional<qint64> pid = co_await processOf(element.service);
            if (pid && *pid == QCoreApplication::applicationPid())
                co_return Reply{Error::cannotComplete, {}};
        }
        timeoutMs = int(qBound<qint64>(1, m_blockingDeadline->remainingTime(), qint64(timeoutMs)));
    }
    QDBusMessage message = QDBusMessage::createMethodCall(element.service, element.path, interface, method);
    message.setArguments(arguments);
    QDBusPendingCall pending = m_bus.asyncCall(message, timeoutMs);
    // Blocking mode: the reply is received on the bus's own thread; wait for it here without an
    // event loop, so the co_await below goes on at once.
    if (m_blockingDeadline)
        pending.waitForFinished();
    const QDBusMessage reply = co_await pending;
    if (reply.type() != QDBusMessage::ReplyMessage) {
        const QString name = reply.errorName();
        // (A wait cut short by a blocking caller's deadline says nothing about the application.)
        if (atspi::isTimeout(name) && timeoutMs == m_timings.callTimeoutMs)
            m_hungUntil.insert(element.service, QDeadlineTimer(m_timings.hungBackoffMs));
        co_return Reply{name.isEmpty() ? Error::failure : atspi::errorForDBusError(name), {}};
    }
    co_return Reply{Error::success, reply.arguments()};
}

QCoro::Task<AtspiAccessibility::Reply> AtspiAccessibility::property(AccessibleElement element, QString interface,
                                                                    QString name)
{
    Reply r = co_await call(element, propertiesInterface, QString::fromLatin1("Get"), argsOf(interface, name));
    if (r.ok()) {
        if (r.arguments.isEmpty())
            co_return Reply{Error::noValue, {}};
        r.arguments = {unwrap(r.arguments.first())};
    }
    co_return r;
}

QCoro::Task<std::optional<quint64>> AtspiAccessibility::states(AccessibleElement element)
{
    const Reply r = co_await call(element, accessibleInterface, QString::fromLatin1("GetState"));
    if (!r.ok() || r.arguments.isEmpty())
        co_return std::nullopt;
    const auto words = qdbus_cast<QList<uint>>(r.arguments.first());
    quint64 bits = 0;
    for (int i = 0; i < words.size() && i < 2; ++i)
        bits |= quint64(words[i]) << (32 * i);
    co_return bits;
}

QCoro::Task<std::optional<uint>> AtspiAccessibility::role(AccessibleElement element)
{
    const Reply r = co_await call(element, accessibleInterface, QString::fromLatin1("GetRole"));
    if (!r.ok() || r.arguments.isEmpty())
        co_return std::nullopt;
    co_return r.arguments.first().toUInt();
}

QCoro::Task<std::optional<AccessibleElement>> AtspiAccessibility::parent(AccessibleElement element)
{
    const Reply r = co_await property(element, accessibleInterface, QString::fromLatin1("Parent"));
    if (!r.ok())
        co_return std::nullopt;
    co_return toElement(r.arguments.first());
}

QCoro::Task<std::optional<QList<AccessibleElement>>> AtspiAccessibility::children(AccessibleElement element)
{
    const Reply r = co_await call(element, accessibleInterface, QString::fromLatin1("GetChildren"));
    if (!r.ok() || r.arguments.isEmpty())
        co_return std::nullopt;
    co_return toElements(r.arguments.first());
}

QCoro::Task<atspi::TextUnits> AtspiAccessibility::unitsOf(QString service)
{
    if (const auto it = m_units.constFind(service); it != m_units.constEnd())
        co_return *it;
    // (Never a braced temporary as a coroutine argument: GCC 12 destroys it twice.)
    const AccessibleElement root{service, rootPath};
    const Reply r = co_await property(root, QString::fromLatin1("org.a11y.atspi.Application"),
                                      QString::fromLatin1("ToolkitName"));
    if (!r.ok())
        co_return atspi::TextUnits{};   // not cached: the next call asks again
    const auto units = atspi::unitsForToolkit(r.arguments.first().toString());
    m_units.insert(service, units);
    co_return units;
}

QCoro::Task<atspi::TextUnits> AtspiAccessibility::fieldUnits(AccessibleElement element)
{
    atspi::TextUnits units = co_await unitsOf(element.service);
    if (const auto it = m_fieldUtf16.constFind(element); it != m_fieldUtf16.constEnd())
        units.utf16 = *it;
    co_return units;
}

QCoro::Task<std::optional<qint64>> AtspiAccessibility::processOf(QString service)
{
    if (const auto it = m_pids.constFind(service); it != m_pids.constEnd())
        co_return *it;
    const AccessibleElement daemon{QString::fromLatin1("org.freedesktop.DBus"), QString::fromLatin1("/org/freedesktop/DBus")};
    const Reply r = co_await call(daemon,
                                  QString::fromLatin1("org.freedesktop.DBus"),
                                  QString::fromLatin1("GetConnectionUnixProcessID"), argsOf(service));
    if (!r.ok() || r.arguments.isEmpty())
        co_return std::nullopt;
    const qint64 pid = r.arguments.first().toLongLong();
    m_pids.insert(service, pid);
    co_return pid;
}

AccessibleElement AtspiAccessibility::applicationOf(const AccessibleElement &element)
{
    return {element.service, rootPath};
}

// ---- focus ----

QCoro::Task<bool> AtspiAccessibility::isFocused(AccessibleElement element)
{
    const auto st = co_await states(element);
    if (!st || !hasState(*st, stateFocused) || hasState(*st, stateDefunct))
        co_return false;
    if (m_activeProcess) {
        // Some toolkits keep FOCUSED on the field of a window that is no longer active.
        const auto active = m_activeProcess();
        if (active) {
            const auto pid = co_await processOf(element.service);
            if (pid && *pid != *active)
                co_return false;
        }
    }
    co_return true;
}

QCoro::Task<std::optional<AccessibleElement>> AtspiAccessibility::activeApplication()
{
    // (Loops in these coroutines copy their elements and keep co_await out of conditions:
    // GCC 12 miscompiles references held across a suspension there.)
    const AccessibleElement desktop{registryService, rootPath};
    const QList<AccessibleElement> apps = (co_await children(desktop)).value_or(QList<AccessibleElement>());
    const std::optional<qint64> active = m_activeProcess ? m_activeProcess() : std::nullopt;
    for (qsizetype i = 0; i < apps.size(); ++i) {
        const AccessibleElement app = apps[i];
        if (active) {
            const std::optional<qint64> pid = co_await processOf(app.service);
            if (pid == active)
                co_return app;
            continue;
        }
        const QList<AccessibleElement> windows = (co_await children(app)).value_or(QList<AccessibleElement>());
        for (qsizetype j = 0; j < windows.size(); ++j) {
            const AccessibleElement window = windows[j];
            const std::optional<quint64> st = co_await states(window);
            if (st && hasState(*st, stateActive))
                co_return app;
        }
    }
    co_return std::nullopt;
}

QCoro::Task<std::optional<AccessibleElement>> AtspiAccessibility::searchFocus(AccessibleElement application)
{
    QElapsedTimer clock;
    clock.start();
    const QList<AccessibleElement> windows =
        (co_await children(application)).value_or(QList<AccessibleElement>());
    // The active window first; the others after it.
    std::deque<AccessibleElement> queue;
    for (qsizetype i = 0; i < windows.size(); ++i) {
        const AccessibleElement w = windows[i];
        const std::optional<quint64> st = co_await states(w);
        if (st && hasState(*st, stateActive))
            queue.push_front(w);
        else
            queue.push_back(w);
    }
    co_return co_await searchBelow(std::move(queue), false, clock);
}

QCoro::Task<std::optional<AccessibleElement>> AtspiAccessibility::searchBelow(std::deque<AccessibleElement> queue,
                                                                             bool needsText, QElapsedTimer clock)
{
    std::optional<AccessibleElement> caretHolder;
    int visited = 0;
    while (!queue.empty() && visited < m_timings.searchNodeLimit && clock.elapsed() < m_timings.searchTimeMs) {
        const AccessibleElement node = queue.front();
        queue.pop_front();
        ++visited;
        const std::optional<quint64> st = co_await states(node);
        if (!st || hasState(*st, stateDefunct))
            continue;
        if (!needsText && hasState(*st, stateFocused))
            co_return node;
        if (needsText) {
            const bool text = co_await holdsCaret(node);
            if (text && hasState(*st, stateFocused))
                co_return node;
            if (text && !caretHolder)
                caretHolder = node;
        }
        const QList<AccessibleElement> kids = (co_await children(node)).value_or(QList<AccessibleElement>());
        for (qsizetype i = 0; i < kids.size() && qsizetype(queue.size()) + visited < m_timings.searchNodeLimit; ++i)
            queue.push_back(kids[i]);
    }
    co_return caretHolder;
}

QCoro::Task<bool> AtspiAccessibility::hasText(AccessibleElement element)
{
    if (const auto it = m_hasText.constFind(element); it != m_hasText.constEnd())
        co_return *it;
    const Reply r = co_await call(element, accessibleInterface, QString::fromLatin1("GetInterfaces"));
    if (!r.ok() || r.arguments.isEmpty())
        co_return false; // not cached: the next call asks again
    const bool text = r.arguments.first().toStringList().contains(textInterface);
    m_hasText.insert(element, text);
    co_return text;
}

QCoro::Task<bool> AtspiAccessibility::holdsCaret(AccessibleElement element)
{
    const bool text = co_await hasText(element);
    if (!text)
        co_return false;
    const Reply caret = co_await property(element, textInterface, QString::fromLatin1("CaretOffset"));
    if (!caret.ok())
        co_return false;
    const int offset = caret.arguments.first().toInt();
    if (offset < 0)
        co_return false;
    const auto count = co_await nativeCount(element);
    co_return count.hasValue() && offset <= *count;
}

QCoro::Task<std::optional<AccessibleElement>> AtspiAccessibility::textTarget(AccessibleElement focused)
{
    const bool direct = co_await holdsCaret(focused);
    if (direct)
        co_return focused;
    // The text found below this object last time, while it still holds the caret.
    if (const auto known = m_textBelow.constFind(focused); known != m_textBelow.constEnd()) {
        const AccessibleElement below = *known;
        const bool still = co_await holdsCaret(below);
        if (still)
            co_return below;
        m_textBelow.remove(focused);
    }
    // Some applications (LibreOffice) report focus on a container and keep the text in a
    // focused descendant (a paragraph): look below, breadth first, with the search's bounds.
    QElapsedTimer clock;
    clock.start();
    std::deque<AccessibleElement> queue;
    const QList<AccessibleElement> first = (co_await children(focused)).value_or(QList<AccessibleElement>());
    for (qsizetype i = 0; i < first.size(); ++i)
        queue.push_back(first[i]);
    const auto found = co_await searchBelow(std::move(queue), true, clock);
    if (found)
        m_textBelow.insert(focused, *found);
    co_return found;
}

QCoro::Task<AtspiAccessibility::FocusFound> AtspiAccessibility::findFocus(std::optional<AccessibleElement> application)
{
    FocusFound result;
    // The object of the last focus event, when it still has focus.
    if (m_lastFocus && (!application || m_lastFocus->service == application->service)) {
        const AccessibleElement last = *m_lastFocus;
        const bool focused = co_await isFocused(last);
        if (focused) {
            result.focused = last;
            result.text = co_await textTarget(last);
            if (result.text)
                co_return result;
        }
    }
    // Else the application's focused object, searched for.
    std::optional<AccessibleElement> app = application;
    if (!app)
        app = co_await activeApplication();
    if (!app)
        co_return result;
    const auto found = co_await searchFocus(*app);
    if (!found)
        co_return result;
    result.focused = *found;
    result.text = co_await textTarget(*found);
    if (result.text)
        m_lastFocus = *found;
    co_return result;
}

QCoro::Task<AccessibilityResult<AccessibleElement>>
AtspiAccessibility::resolveFocus(std::optional<AccessibleElement> application)
{
    using R = AccessibilityResult<AccessibleElement>;
    if (!m_connected)
        co_return R::failed(Error::apiDisabled);
    // No focus event since the text object was found, and the application is still the one
    // in question: focus has not gone elsewhere, even where the application (Firefox while a
    // grab holds the keyboard) reports no focus for a moment. The text object is the field
    // while it lives.
    if (m_lastText && m_lastFocus && m_lastFocus == m_focusOfLastText) {
        const bool same = co_await wasJustInText(application);
        const AccessibleElement last = *m_lastText;
        const bool focusedNow = same && co_await isFocused(*m_lastFocus);
        if (same && !focusedNow) {
            const std::optional<quint64> st = co_await states(last);
            const bool live = st && !hasState(*st, stateDefunct) && co_await hasText(last);
            if (live)
                co_return R::of(last);
        }
    }
    FocusFound found = co_await findFocus(application);
    if (!found.text) {
        // While a key grab holds the keyboard (a hotkey press), or while they rebuild their
        // tree, some applications (Firefox) report no focus, or focus on an object without
        // text, for a moment: when the last text object found belongs to the application in
        // question (the user was just typing there), look once more before giving up.
        const bool retry = co_await wasJustInText(application);
        if (retry && !found.focused) {
            // Nothing at all has focus there (Firefox while a grab holds the keyboard: its
            // field has no caret meanwhile either): the text object found last is still the
            // field while it lives.
            const AccessibleElement last = *m_lastText;
            const std::optional<quint64> st = co_await states(last);
            const bool live = st && !hasState(*st, stateDefunct) && co_await hasText(last);
            if (live)
                co_return R::of(last);
        }
        if (retry) {
            co_await pauseBeforeRetry();
            found = co_await findFocus(application);
        }
    }
    if (found.text) {
        m_lastText = found.text;
        m_focusOfLastText = m_lastFocus;
        co_return R::of(*found.text);
    }
    // A focused object without text (a button) is still the focused element.
    if (found.focused)
        co_return R::of(*found.focused);
    co_return R::failed(Error::noValue);
}

QCoro::Task<bool> AtspiAccessibility::wasJustInText(std::optional<AccessibleElement> application)
{
    if (!m_lastText)
        co_return false;
    if (application)
        co_return application->service == m_lastText->service;
    if (!m_activeProcess)
        co_return true;
    const std::optional<qint64> active = m_activeProcess();
    const std::optional<qint64> pid = co_await processOf(m_lastText->service);
    co_return active && pid && *active == *pid;
}

QCoro::Task<> AtspiAccessibility::pauseBeforeRetry()
{
    int ms = m_timings.focusRetryMs;
    if (m_blockingDeadline) {
        // Blocking mode runs no event loop: the thread sleeps, within the deadline.
        ms = int(qMin<qint64>(ms, m_blockingDeadline->remainingTime()));
        if (ms > 0)
            QThread::msleep(ulong(ms));
        co_return;
    }
    QTimer timer;
    timer.setSingleShot(true);
    timer.start(ms);
    co_await timer;
}

QCoro::Task<AccessibilityResult<AccessibleElement>> AtspiAccessibility::focusedElement()
{
    co_return co_await resolveFocus(std::nullopt);
}

QCoro::Task<AccessibilityResult<AccessibleElement>> AtspiAccessibility::focusedApplication()
{
    using R = AccessibilityResult<AccessibleElement>;
    const auto focus = co_await focusedElement();
    if (focus)
        co_return R::of(applicationOf(*focus));
    if (focus.error == Error::apiDisabled)
        co_return R::failed(focus.error);
    const auto app = co_await activeApplication();
    co_return app ? R::of(*app) : R::failed(Error::noValue);
}

QCoro::Task<AccessibilityResult<AccessibleElement>> AtspiAccessibility::applicationForProcess(qint64 pid)
{
    using R = AccessibilityResult<AccessibleElement>;
    if (!m_connected)
        co_return R::failed(Error::apiDisabled);
    const AccessibleElement desktop{registryService, rootPath};
    const auto found = co_await children(desktop);
    if (!found)
        co_return R::failed(Error::cannotComplete);
    const QList<AccessibleElement> apps = *found;
    for (qsizetype i = 0; i < apps.size(); ++i) {
        const AccessibleElement app = apps[i];
        const std::optional<qint64> appPid = co_await processOf(app.service);
        if (appPid == pid)
            co_return R::of(app);
    }
    co_return R::failed(Error::invalidUIElement);
}

QCoro::Task<AccessibilityResult<AccessibleElement>>
AtspiAccessibility::focusedElementOfApplication(AccessibleElement application)
{
    co_return co_await resolveFocus(application);
}

QCoro::Task<AccessibilityResult<AccessibleElement>> AtspiAccessibility::focusedWindow(AccessibleElement application)
{
    using R = AccessibilityResult<AccessibleElement>;
    if (!m_connected)
        co_return R::failed(Error::apiDisabled);
    const AccessibleElement root = applicationOf(application);
    if (m_lastFocus && m_lastFocus->service == application.service) {
        // The nearest frame, window or dialog above the focused element; a toolkit whose
        // top-levels have another role (Qt Widgets: filler) gives the top-most node instead.
        // A field stays in its window: the walk up is made once per focused element.
        if (const auto known = m_windowOf.constFind(*m_lastFocus); known != m_windowOf.constEnd())
            co_return R::of(*known);
        const AccessibleElement focus = *m_lastFocus;
        AccessibleElement node = focus;
        std::optional<AccessibleElement> topmost;
        for (int depth = 0; depth < maxAncestors; ++depth) {
            const auto r = co_await role(node);
            if (!r)
                break;
            if (*r == roleFrame || *r == roleWindow || *r == roleDialog || *r == roleAlert
                || *r == roleFileChooser) {
                m_windowOf.insert(focus, node);
                co_return R::of(node);
            }
            if (*r == roleApplication)
                break;
            const auto up = co_await parent(node);
            if (!up || up->service != node.service)
                break;
            if (*up == root) {
                topmost = node;
                break;
            }
            node = *up;
        }
        if (topmost) {
            m_windowOf.insert(focus, *topmost);
            co_return R::of(*topmost);
        }
    }
    const auto found = co_await children(root);
    if (!found)
        co_return R::failed(Error::cannotComplete);
    const QList<AccessibleElement> windows = *found;
    for (qsizetype i = 0; i < windows.size(); ++i) {
        const AccessibleElement w = windows[i];
        const std::optional<quint64> st = co_await states(w);
        if (st && hasState(*st, stateActive))
            co_return R::of(w);
    }
    co_return R::failed(Error::noValue);
}

QCoro::Task<AccessibilityResult<QString>> AtspiAccessibility::title(AccessibleElement element)
{
    using R = AccessibilityResult<QString>;
    const Reply r = co_await property(element, accessibleInterface, QString::fromLatin1("Name"));
    if (!r.ok())
        co_return R::failed(r.error);
    if (r.arguments.first().userType() != QMetaType::QString)
        co_return R::failed(Error::failure);
    co_return R::of(r.arguments.first().toString());
}

// ---- text ----

QCoro::Task<AccessibilityResult<int>> AtspiAccessibility::nativeCount(AccessibleElement element)
{
    using R = AccessibilityResult<int>;
    const Reply r = co_await property(element, textInterface, QString::fromLatin1("CharacterCount"));
    if (!r.ok())
        co_return R::failed(r.error);
    co_return R::of(qMax(0, r.arguments.first().toInt()));
}

QCoro::Task<AccessibilityResult<QString>> AtspiAccessibility::nativeText(AccessibleElement element, int start, int end)
{
    using R = AccessibilityResult<QString>;
    const auto units = co_await unitsOf(element.service);
    const Reply r = co_await call(element, textInterface, QString::fromLatin1("GetText"), argsOf(start, end));
    if (!r.ok())
        co_return R::failed(r.error);
    if (r.arguments.isEmpty() || r.arguments.first().userType() != QMetaType::QString)
        co_return R::failed(Error::failure);
    const QString text = r.arguments.first().toString();
    if (units.padsAstral)
        co_return R::of(atspi::withoutPadding(text));
    // Every read here lies inside the text (its end is the count, or the application's own
    // selection or caret): its length in the application's unit is end - start. The first one
    // that holds a character outside the BMP shows which unit that is.
    if (end > start && !m_fieldUtf16.contains(element)) {
        if (const auto utf16 = atspi::unitsAreUtf16(end - start, text))
            m_fieldUtf16.insert(element, *utf16);
    }
    co_return R::of(text);
}

QCoro::Task<AccessibilityResult<AtspiAccessibility::NativeRange>>
AtspiAccessibility::nativeSelection(AccessibleElement element)
{
    using R = AccessibilityResult<NativeRange>;
    const Reply n = co_await call(element, textInterface, QString::fromLatin1("GetNSelections"));
    if (!n.ok())
        co_return R::failed(n.error);
    if (!n.arguments.isEmpty() && n.arguments.first().toInt() > 0) {
        const Reply sel = co_await call(element, textInterface, QString::fromLatin1("GetSelection"), argsOf(0));
        if (!sel.ok())
            co_return R::failed(sel.error);
        if (sel.arguments.size() >= 2) {
            const int a = sel.arguments[0].toInt();
            const int b = sel.arguments[1].toInt();
            if (a >= 0 && b >= 0)
                co_return R::of({qMin(a, b), qMax(a, b)});
        }
    }
    const Reply caret = co_await property(element, textInterface, QString::fromLatin1("CaretOffset"));
    if (!caret.ok())
        co_return R::failed(caret.error);
    const int offset = caret.arguments.first().toInt();
    if (offset < 0)
        co_return R::empty();
    co_return R::of({offset, offset});
}

QCoro::Task<AccessibilityResult<QString>> AtspiAccessibility::value(AccessibleElement element)
{
    using R = AccessibilityResult<QString>;
    const auto count = co_await nativeCount(element);
    if (!count)
        co_return R::failed(count.error);
    // Always the explicit end: some toolkits answer (0, -1) with nothing.
    const auto text = co_await nativeText(element, 0, *count);
    co_return text;
}

QCoro::Task<AccessibilityResult<QString>> AtspiAccessibility::selectedText(AccessibleElement element)
{
    using R = AccessibilityResult<QString>;
    const Reply n = co_await call(element, textInterface, QString::fromLatin1("GetNSelections"));
    if (!n.ok())
        co_return R::failed(n.error);
    if (n.arguments.isEmpty() || n.arguments.first().toInt() <= 0)
        co_return R::of(QString());
    const Reply sel = co_await call(element, textInterface, QString::fromLatin1("GetSelection"), argsOf(0));
    if (!sel.ok())
        co_return R::failed(sel.error);
    if (sel.arguments.size() < 2)
        co_return R::failed(Error::failure);
    const int a = sel.arguments[0].toInt();
    const int b = sel.arguments[1].toInt();
    if (a == b || a < 0 || b < 0)
        co_return R::of(QString());
    const auto text = co_await nativeText(element, qMin(a, b), qMax(a, b));
    co_return text;
}

QCoro::Task<AccessibilityResult<TextRange>> AtspiAccessibility::selectedTextRange(AccessibleElement element)
{
    using R = AccessibilityResult<TextRange>;
    const auto sel = co_await nativeSelection(element);
    if (!sel)
        co_return R::failed(sel.ok() ? Error::noValue : sel.error);
    const auto units = co_await fieldUnits(element);
    if (units.utf16)
        co_return R::of(TextRange{sel->start, sel->end - sel->start});
    const auto prefix = co_await nativeText(element, 0, sel->end);
    if (!prefix)
        co_return R::failed(prefix.error);
    // The prefix itself may have shown that this field counts UTF-16 units.
    const auto unitsNow = co_await fieldUnits(element);
    if (unitsNow.utf16)
        co_return R::of(TextRange{sel->start, sel->end - sel->start});
    const qsizetype start = atspi::utf16FromCodePoints(*prefix, sel->start);
    const qsizetype end = atspi::utf16FromCodePoints(*prefix, sel->end);
    co_return R::of(TextRange{start, end - start});
}

QCoro::Task<AccessibilityResult<QString>> AtspiAccessibility::stringForRange(AccessibleElement element,
                                                                             TextRange range)
{
    using R = AccessibilityResult<QString>;
    if (range.location < 0 || range.length < 0)
        co_return R::failed(Error::illegalArgument);
    const auto count = co_await nativeCount(element);
    if (!count)
        co_return R::failed(count.error);
    const auto units = co_await fieldUnits(element);
    const int end = int(qMin<qsizetype>(*count, range.end()));
    if (units.utf16 && !units.padsAstral)
    {
        const auto text = co_await nativeText(element, int(qMin<qsizetype>(range.location, end)), end);
        co_return text;
    }
    // Code points (or padded text): a prefix as long in code points as the range's end in
    // UTF-16 units always covers the range.
    const auto prefix = co_await nativeText(element, 0, end);
    if (!prefix)
        co_return R::failed(prefix.error);
    co_return R::of(prefix->mid(range.location, range.length));
}

QCoro::Task<AccessibilityResult<qsizetype>> AtspiAccessibility::numberOfCharacters(AccessibleElement element)
{
    using R = AccessibilityResult<qsizetype>;
    const auto units = co_await fieldUnits(element);
    if (units.utf16 && !units.padsAstral) {
        const auto count = co_await nativeCount(element);
        co_return count ? R::of(*count) : R::failed(count.error);
    }
    const auto text = co_await value(element);
    co_return text ? R::of(text->size()) : R::failed(text.error);
}

QCoro::Task<AccessibilityResult<QRectF>> AtspiAccessibility::boundsForRange(AccessibleElement element,
                                                                            TextRange range)
{
    using R = AccessibilityResult<QRectF>;
    if (range.location < 0 || range.length < 0)
        co_return R::failed(Error::illegalArgument);
    // No toolkit measures an empty range (GTK answers zeros and logs a failed assertion for
    // every such question): nothing is asked.
    if (range.length == 0)
        co_return R::empty();
    const auto units = co_await fieldUnits(element);
    int start = int(range.location);
    int end = int(range.end());
    if (!units.utf16) {
        const auto count = co_await nativeCount(element);
        if (!count)
            co_return R::failed(count.error);
        const auto prefix = co_await nativeText(element, 0, qMin(*count, end));
        if (!prefix)
            co_return R::failed(prefix.error);
        const auto unitsNow = co_await fieldUnits(element);
        if (!unitsNow.utf16) {
            start = int(atspi::codePointsFromUtf16(*prefix, range.location));
            end = int(atspi::codePointsFromUtf16(*prefix, range.end()));
        }
    }
    const QString characterExtents = QString::fromLatin1("GetCharacterExtents");
    // One character: its own box (Qt's range extents of one character are wider than it, and
    // Gecko has none for the first one). A line break's box is as wide as nothing, as high as
    // its line.
    if (end - start == 1)
        co_return co_await extents(element, textInterface, characterExtents, argsOf(start));
    const auto whole = co_await extents(element, textInterface, QString::fromLatin1("GetRangeExtents"), argsOf(start, end));
    if ((whole.hasValue() && !whole.value->isEmpty()) || whole.error == Error::cannotComplete
        || whole.error == Error::invalidUIElement)
        co_return whole;
    // Toolkits without range extents (GTK 4) still give a character's: the range's first
    // character joined with its last.
    const auto firstChar = co_await extents(element, textInterface, characterExtents, argsOf(start));
    if (!firstChar.hasValue())
        co_return whole.ok() ? whole : firstChar;
    const auto lastChar = co_await extents(element, textInterface, characterExtents, argsOf(end - 1));
    if (lastChar.hasValue())
        co_return R::of(firstChar.value->united(*lastChar.value));
    co_return firstChar;
}

QCoro::Task<AccessibilityResult<QRectF>> AtspiAccessibility::frame(AccessibleElement element)
{
    co_return co_await extents(element, componentInterface, QString::fromLatin1("GetExtents"), {});
}

QCoro::Task<bool> AtspiAccessibility::windowCoordinatesOnly(QString service)
{
    if (const auto it = m_windowCoordinatesOnly.constFind(service); it != m_windowCoordinatesOnly.constEnd())
        co_return *it;
    const AccessibleElement root{service, rootPath};
    const QString application = QString::fromLatin1("org.a11y.atspi.Application");
    const Reply name = co_await property(root, application, QString::fromLatin1("ToolkitName"));
    if (!name.ok())
        co_return false;
    bool windowOnly = false;
    if (name.arguments.first().toString().compare(QLatin1String("GTK"), Qt::CaseInsensitive) == 0) {
        const Reply version = co_await property(root, application, QString::fromLatin1("Version"));
        if (!version.ok())
            co_return false;
        windowOnly = version.arguments.first().toString().startsWith(QLatin1String("4."));
    }
    m_windowCoordinatesOnly.insert(service, windowOnly);
    co_return windowOnly;
}

QCoro::Task<std::optional<QPoint>> AtspiAccessibility::windowOrigin(QString service)
{
    if (!m_activeWindowOrigin)
        co_return std::nullopt;
    // Only the active window's origin is known: the element must belong to its process.
    if (m_activeProcess) {
        const auto active = m_activeProcess();
        const std::optional<qint64> pid = co_await processOf(service);
        if (!active || !pid || *pid != *active)
            co_return std::nullopt;
    }
    co_return m_activeWindowOrigin();
}

QCoro::Task<bool> AtspiAccessibility::placesByOuterFrame(QString service)
{
    if (const auto it = m_placesByOuterFrame.constFind(service); it != m_placesByOuterFrame.constEnd())
        co_return *it;
    const AccessibleElement root{service, rootPath};
    const Reply name = co_await property(root, accessibleInterface, QString::fromLatin1("Name"));
    if (!name.ok())
        co_return false;
    const QString program = name.arguments.first().toString().toLower();
    const bool outer = program.contains(u"soffice") || program.contains(u"libreoffice");
    m_placesByOuterFrame.insert(service, outer);
    co_return outer;
}

QCoro::Task<QPoint> AtspiAccessibility::frameShift(AccessibleElement element)
{
    // LibreOffice counts its screen coordinates from its window's outer frame (the window
    // manager's title bar and border included) as if that were where its contents begin: they
    // lie higher (and further left) than the text by the frame's own size. Its window object
    // reports that outer corner; the window system knows where the contents begin.
    const bool outer = co_await placesByOuterFrame(element.service);
    if (!outer)
        co_return QPoint();
    const std::optional<QPoint> origin = co_await windowOrigin(element.service);
    if (!origin)
        co_return QPoint();
    const AccessibleElement application = applicationOf(element);
    const auto window = co_await focusedWindow(application);
    if (!window)
        co_return QPoint();
    QVariantList screen;
    screen.append(QVariant::fromValue(coordScreen));
    const Reply r = co_await call(*window.value, componentInterface, QString::fromLatin1("GetExtents"), screen);
    const auto corner = rectResult(r.error, r.arguments);
    if (!corner.hasValue())
        co_return QPoint();
    const QPoint shift = *origin - corner.value->topLeft().toPoint();
    // A window manager's frame is a few pixels wide and a title bar high, never more.
    if (shift.x() < 0 || shift.y() < 0 || shift.x() > 64 || shift.y() > 128)
        co_return QPoint();
    co_return shift;
}

QCoro::Task<AccessibilityResult<QRectF>> AtspiAccessibility::extents(AccessibleElement element, QString interface,
                                                                     QString method, QVariantList arguments)
{
    using R = AccessibilityResult<QRectF>;
    const bool windowOnly = co_await windowCoordinatesOnly(element.service);
    if (!windowOnly) {
        QVariantList screen = arguments;
        screen.append(QVariant::fromValue(coordScreen));
        const Reply r = co_await call(element, interface, method, screen);
        if (r.ok() || r.error == Error::cannotComplete || r.error == Error::invalidUIElement) {
            const auto rect = rectResult(r.error, r.arguments);
            if (!rect.hasValue())
                co_return rect;
            const QPoint shift = co_await frameShift(element);
            co_return R::of(rect.value->translated(shift));
        }
    }
    // Screen coordinates refused (or not to be trusted): window coordinates, placed with the
    // window's origin on the screen.
    QVariantList window = arguments;
    window.append(QVariant::fromValue(coordWindow));
    const Reply r = co_await call(element, interface, method, window);
    const auto rect = rectResult(r.error, r.arguments);
    if (!rect.hasValue())
        co_return rect;
    const std::optional<QPoint> origin = co_await windowOrigin(element.service);
    if (!origin)
        co_return R::failed(Error::cannotComplete);
    co_return R::of(rect.value->translated(*origin));
}

// ---- writing ----

QCoro::Task<AccessibilityError> AtspiAccessibility::setSelectedText(AccessibleElement element, QString text)
{
    const auto units = co_await fieldUnits(element);
    const auto sel = co_await nativeSelection(element);
    if (!sel.ok())
        co_return sel.error;
    NativeRange range;
    if (sel.value) {
        range = *sel.value;
    } else {
        // Neither a selection nor a caret: the text goes at the end.
        const auto before = co_await value(element);
        if (!before)
            co_return before.ok() ? Error::noValue : before.error;
        const int count = int(nativeLength(*before, units));
        range = NativeRange{count, count};
    }

    if (range.end > range.start) {
        const Reply del = co_await call(element, editableTextInterface, QString::fromLatin1("DeleteText"),
                                        argsOf(range.start, range.end));
        if (!del.ok())
            co_return del.error;
        if (del.arguments.isEmpty() || !del.arguments.first().toBool())
            co_return Error::failure;
    }
    if (!text.isEmpty()) {
        const int length = int(units.insertLengthUtf16 ? text.size() : text.toUtf8().size());
        const Reply ins = co_await call(element, editableTextInterface, QString::fromLatin1("InsertText"),
                                        argsOf(range.start, text, length));
        if (!ins.ok())
            co_return ins.error == Error::success ? Error::failure : ins.error;
        if (ins.arguments.isEmpty() || !ins.arguments.first().toBool())
            co_return Error::failure;
    }

    co_return Error::success;
}

QCoro::Task<AccessibilityError> AtspiAccessibility::setSelectedTextRange(AccessibleElement element, TextRange range)
{
    if (range.location < 0 || range.length < 0)
        co_return Error::illegalArgument;
    const auto count = co_await nativeCount(element);
    if (!count)
        co_return count.ok() ? Error::noValue : count.error;
    const auto units = co_await fieldUnits(element);
    int start = int(range.location);
    int end = int(range.end());
    if (!units.utf16) {
        // A prefix as long in code points as the range's end in UTF-16 units always covers
        // the range.
        const auto prefix = co_await nativeText(element, 0, qMin(*count, end));
        if (!prefix)
            co_return prefix.ok() ? Error::noValue : prefix.error;
        const auto unitsNow = co_await fieldUnits(element);
        if (!unitsNow.utf16) {
            start = int(atspi::codePointsFromUtf16(*prefix, range.location));
            end = int(atspi::codePointsFromUtf16(*prefix, range.end()));
        }
    }
    start = qMin(start, *count);
    end = qMin(end, *count);

    const Reply n = co_await call(element, textInterface, QString::fromLatin1("GetNSelections"));
    if (!n.ok())
        co_return n.error;
    const bool hasSelection = !n.arguments.isEmpty() && n.arguments.first().toInt() > 0;
    Reply set;
    if (start == end) {
        if (hasSelection)
            co_await call(element, textInterface, QString::fromLatin1("RemoveSelection"), argsOf(0));
        set = co_await call(element, textInterface, QString::fromLatin1("SetCaretOffset"), argsOf(start));
    } else if (hasSelection) {
        set = co_await call(element, textInterface, QString::fromLatin1("SetSelection"), argsOf(0, start, end));
    } else {
        set = co_await call(element, textInterface, QString::fromLatin1("AddSelection"), argsOf(start, end));
    }
    if (!set.ok())
        co_return set.error;
    if (set.arguments.isEmpty() || !set.arguments.first().toBool())
        co_return Error::failure;

    // As with writing text, only a selection that reads back counts.
    const auto now = co_await nativeSelection(element);
    if (!now)
        co_return now.ok() ? Error::noValue : now.error;
    if (now->start != start || now->end != end)
        co_return Error::cannotComplete;
    co_return Error::success;
}

} // namespace tessaryn
