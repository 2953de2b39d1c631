#include "model/AppPaths.h"

#include "model/Log.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QSettings>

namespace tessaryn {

namespace {
QString xdgFolder(const char *variable, const QString &fallbackBelowHome)
{
    const QString value = qEnvironmentVariable(variable);
    if (!value.isEmpty() && QDir::isAbsolutePath(value))
        return QDir::cleanPath(value);
    return QDir::homePath() + QLatin1Char('/') + fallbackBelowHome;
}

constexpr QFileDevice::Permissions privateFile = QFileDevice::ReadOwner | QFileDevice::WriteOwner;
constexpr QFileDevice::Permissions privateFolder =
    QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner;
} // namespace

QString AppPaths::configFolder()
{
    return xdgFolder("XDG_CONFIG_HOME", QStringLiteral(".config")) + QStringLiteral("/Tessaryn");
}

QString AppPaths::preferencesFile()
{
    return configFolder() + QStringLiteral("/Tessaryn.conf");
}

QString AppPaths::dataFolder()
{
    return xdgFolder("XDG_DATA_HOME", QStringLiteral(".local/share")) + QStringLiteral("/Tessaryn");
}

std::unique_ptr<QSettings> AppPaths::preferences()
{
    ensurePrivateFolder(configFolder());
    auto settings = std::make_unique<QSettings>(preferencesFile(), QSettings::IniFormat);
    // The file is read at the first access, which also sets the status.
    const QStringList keys = settings->allKeys();
    if (settings->status() != QSettings::FormatError)
        return settings;

    // QSettings would replace a file it cannot read whole with the part it could read at the
    // next save. The file is kept aside first, and a clean one starts from that readable part.
    QVariantMap readable;
    for (const QString &key : keys) {
        if (!key.isEmpty()) // junk can parse as a key without a name
            readable.insert(key, settings->value(key));
    }
    settings.reset();
    const QString kept = moveAside(preferencesFile());
    if (kept.isEmpty()) {
        Log::line(QStringLiteral("Could not read the preferences file %1, nor keep it aside: it is left as it is")
                      .arg(preferencesFile()));
        return std::make_unique<QSettings>(preferencesFile(), QSettings::IniFormat);
    }
    Log::line(QStringLiteral("Could not read the preferences file %1: it was kept as %2").arg(preferencesFile(), kept));
    settings = std::make_unique<QSettings>(preferencesFile(), QSettings::IniFormat);
    for (auto it = readable.cbegin(); it != readable.cend(); ++it)
        settings->setValue(it.key(), it.value());
    settings->sync();
    restrictPreferencesFile();
    return settings;
}

bool AppPaths::ensurePrivateFolder(const QString &path, QString *error)
{
    QDir dir(path);
    if (!dir.exists() && !QDir().mkpath(path)) {
        if (error)
            *error = QStringLiteral("Could not create folder %1").arg(path);
        return false;
    }
    QFile::setPermissions(path, privateFolder);
    return true;
}

bool AppPaths::writeFileAtomically(const QString &path, const QByteArray &bytes, QString *error)
{
    if (!ensurePrivateFolder(QFileInfo(path).absolutePath(), error))
        return false;
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly)) {
        if (error)
            *error = file.errorString();
        return false;
    }
    file.setPermissions(privateFile);
    if (file.write(bytes) != bytes.size()) {
        if (error)
            *error = file.errorString();
        file.cancelWriting();
        return false;
    }
    if (!file.commit()) {
        if (error)
            *error = file.errorString();
        return false;
    }
    QFile::setPermissions(path, privateFile);
    return true;
}

QString AppPaths::moveAside(const QString &path)
{
    const QString stamp = QDateTime::currentDateTimeUtc().toString(QStringLiteral("yyyyMMdd-HHmmss"));
    QString target = path + QLatin1Char('.') + stamp + QStringLiteral(".unreadable");
    for (int n = 2; QFileInfo::exists(target); ++n)
        target = path + QLatin1Char('.') + stamp + QLatin1Char('-') + QString::number(n)
                 + QStringLiteral(".unreadable");
    if (!QFile::rename(path, target))
        return {};
    QFile::setPermissions(target, privateFile);
    return target;
}

void AppPaths::restrictPreferencesFile()
{
    if (QFile::exists(preferencesFile()))
        QFile::setPermissions(preferencesFile(), privateFile);
}

} // namespace tessaryn
