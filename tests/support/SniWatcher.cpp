#include "support/SniWatcher.h"

namespace tessaryn::test {

bool SniWatcher::publish()
{
    QDBusConnection bus = QDBusConnection::sessionBus();
    return bus.registerService(QStringLiteral("org.kde.StatusNotifierWatcher"))
           && bus.registerObject(QStringLiteral("/StatusNotifierWatcher"), this,
                                 QDBusConnection::ExportAllSlots | QDBusConnection::ExportAllProperties
                                     | QDBusConnection::ExportAllSignals);
}

SniWatcher::~SniWatcher()
{
    QDBusConnection bus = QDBusConnection::sessionBus();
    bus.unregisterObject(QStringLiteral("/StatusNotifierWatcher"));
    bus.unregisterService(QStringLiteral("org.kde.StatusNotifierWatcher"));
}

void SniWatcher::RegisterStatusNotifierItem(const QString &service)
{
    const QString name = service.startsWith(QLatin1Char('/')) ? message().service() : service;
    const QString path = service.startsWith(QLatin1Char('/')) ? service : QStringLiteral("/StatusNotifierItem");
    registered.append(name + QLatin1Char(' ') + path);
    Q_EMIT StatusNotifierItemRegistered(service);
}

} // namespace tessaryn::test
