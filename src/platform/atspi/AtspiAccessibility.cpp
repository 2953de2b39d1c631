// The connection to the accessibility bus, its focus events, and the D-Bus calls every read
// and write goes through.
#include "platform/atspi/AtspiAccessibility.h"
#include "platform/atspi/AtspiProtocol.h"

#include <QCoreApplication>
#include <QCoroDBusPendingCall>
#include <QDBusPendingCall>

namespace tessaryn {

using namespace atspi;
using Error = AccessibilityError;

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

QCoro::Task<AtspiAccessibility::Sent> AtspiAccessibility::send(AccessibleElement element, Request request)
{
    Sent sent;
    sent.element = element;
    if (!m_connected) {
        sent.answered = Reply{Error::apiDisabled, {}};
        co_return sent;
    }
    if (!element.isValid()) {
        sent.answered = Reply{Error::invalidUIElement, {}};
        co_return sent;
    }
    if (const auto hung = m_hungUntil.constFind(element.service); hung != m_hungUntil.constEnd()) {
        if (!hung->hasExpired()) {
            sent.answered = Reply{Error::cannotComplete, {}};
            co_return sent;
        }
        m_hungUntil.remove(element.service);
    }
    int timeoutMs = m_timings.callTimeoutMs;
    if (m_blockingDeadline) {
        if (m_blockingDeadline->hasExpired()) {
            sent.answered = Reply{Error::cannotComplete, {}};
            co_return sent;
        }
        // Our own objects are answered on this very thread, which is about to wait.
        if (element.service.startsWith(QLatin1Char(':'))) {
            const std::optional<qint64> pid = co_await processOf(element.service);
            if (pid && *pid == QCoreApplication::applicationPid()) {
                sent.answered = Reply{Error::cannotComplete, {}};
                co_return sent;
            }
        }
        timeoutMs = int(qBound<qint64>(1, m_blockingDeadline->remainingTime(), qint64(timeoutMs)));
    }
    QDBusMessage message = QDBusMessage::createMethodCall(element.service, element.path, request.interface,
                                                          request.method);
    message.setArguments(request.arguments);
    sent.pending = m_bus.asyncCall(message, timeoutMs);
    sent.timeoutMs = timeoutMs;
    co_return sent;
}

QCoro::Task<AtspiAccessibility::Reply> AtspiAccessibility::receive(Sent sent)
{
    if (sent.answered)
        co_return *sent.answered;
    QDBusPendingCall pending = *sent.pending;
    // Blocking mode: the reply is received on the bus's own thread; wait for it here without an
    // event loop, so the co_await below goes on at once.
    if (m_blockingDeadline)
        pending.waitForFinished();
    const QDBusMessage reply = co_await pending;
    if (reply.type() != QDBusMessage::ReplyMessage) {
        const QString name = reply.errorName();
        // (A wait cut short by a blocking caller's deadline says nothing about the application.)
        // One late answer is what a busy machine gives; two in a row without an answer between
        // them is an application that does not answer.
        if (atspi::isTimeout(name) && sent.timeoutMs == m_timings.callTimeoutMs
            && ++m_missedInARow[sent.element.service] >= 2) {
            m_missedInARow.remove(sent.element.service);
            m_hungUntil.insert(sent.element.service, QDeadlineTimer(m_timings.hungBackoffMs));
        }
        co_return Reply{name.isEmpty() ? Error::failure : atspi::errorForDBusError(name), {}};
    }
    m_missedInARow.remove(sent.element.service);
    co_return Reply{Error::success, reply.arguments()};
}

QCoro::Task<AtspiAccessibility::Reply> AtspiAccessibility::call(AccessibleElement element, QString interface,
                                                                QString method, QVariantList arguments)
{
    Request request{std::move(interface), std::move(method), std::move(arguments)};
    const Sent sent = co_await send(element, std::move(request));
    co_return co_await receive(sent);
}

QCoro::Task<QList<AtspiAccessibility::Reply>> AtspiAccessibility::callAll(AccessibleElement element,
                                                                         QList<Request> requests)
{
    // Every request is sent before the first reply is awaited: the application answers them
    // one after the other without a round trip between them, in blocking mode too.
    QList<Sent> sent;
    for (qsizetype i = 0; i < requests.size(); ++i) {
        const Request request = requests[i];
        sent.append(co_await send(element, request));
    }
    QList<Reply> replies;
    for (qsizetype i = 0; i < sent.size(); ++i) {
        const Sent one = sent[i];
        replies.append(co_await receive(one));
    }
    co_return replies;
}

AtspiAccessibility::Request AtspiAccessibility::propertyRequest(const QString &interface, const QString &name)
{
    return Request{propertiesInterface, QString::fromLatin1("Get"), argsOf(interface, name)};
}

AtspiAccessibility::Reply AtspiAccessibility::propertyValue(Reply r)
{
    if (r.ok()) {
        if (r.arguments.isEmpty())
            return Reply{Error::noValue, {}};
        r.arguments = {unwrap(r.arguments.first())};
    }
    return r;
}

QCoro::Task<AtspiAccessibility::Reply> AtspiAccessibility::property(AccessibleElement element, QString interface,
                                                                    QString name)
{
    const Reply r = co_await call(element, propertiesInterface, QString::fromLatin1("Get"), argsOf(interface, name));
    co_return propertyValue(r);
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

} // namespace tessaryn
