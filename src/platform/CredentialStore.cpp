#include "platform/CredentialStore.h"

#include "model/AppPaths.h"
#include "model/Log.h"

#include <QSettings>

namespace tessaryn {

const QStringList &CredentialStore::entryNames()
{
    static const QStringList names = {
        QLatin1String(pollinationsApiKey),        QLatin1String(ollamaCloudApiKey),
        QLatin1String(ollamaLocalApiKey),         QLatin1String(nvidiaApiKey),
        QLatin1String(defaultPollinationsApiKey), QLatin1String(glmApiKey),
        QLatin1String(defaultNvidiaApiKey),
    };
    return names;
}

CredentialStore::CredentialStore(QObject *parent) : QObject(parent) {}

void CredentialStore::noteOutcome(Outcome outcome)
{
    if (outcome == Outcome::unavailable && m_available) {
        m_available = false;
        Log::tagged("Credentials", QStringLiteral(
            "Secure credential store unavailable; keys entered now last until Tessaryn quits"));
        Q_EMIT availabilityChanged(false);
    } else if (outcome == Outcome::ok && !m_available) {
        m_available = true;
        Q_EMIT availabilityChanged(true);
    }
}

QCoro::Task<> CredentialStore::load()
{
    for (const QString &name : entryNames())
        co_await loadEntry(name);
    m_loaded = true;
    Q_EMIT loaded();
}

QCoro::Task<> CredentialStore::loadEntry(QString name)
{
    // A store that did not answer one read is not waited on again for the others.
    ReadResult stored{Outcome::unavailable, {}};
    if (m_available)
        stored = co_await readEntry(name);
    noteOutcome(stored.outcome == Outcome::notFound ? Outcome::ok : stored.outcome);
    if (m_setDuringLoad.contains(name))
        co_return; // what the user gave meanwhile is newer than what was stored
    if (stored.outcome == Outcome::ok && !stored.value.isEmpty())
        m_values.insert(name, stored.value);

    std::optional<QString> plain;
    {
        const auto preferences = AppPaths::preferences();
        if (preferences->contains(name))
            plain = preferences->value(name).toString();
    }
    if (!plain)
        co_return;

    bool moved = stored.outcome == Outcome::ok; // the store already holds this entry
    if (stored.outcome == Outcome::notFound) {
        if (!plain->isEmpty()) {
            m_values.insert(name, *plain);
            const Outcome written = co_await writeEntry(name, *plain);
            noteOutcome(written);
            moved = written == Outcome::ok;
        } else {
            moved = true;
        }
    } else if (stored.outcome != Outcome::ok && !plain->isEmpty()) {
        // The store cannot be read: use the plain copy for this run and leave it where it is
        // until it can be moved.
        m_values.insert(name, *plain);
    }
    if (moved) {
        const auto preferences = AppPaths::preferences();
        preferences->remove(name);
        preferences->sync();
        AppPaths::restrictPreferencesFile();
        Log::tagged("Credentials", QStringLiteral("Moved ") + name
                        + QStringLiteral(" from the preferences into the secure store"));
    }
}

std::optional<QString> CredentialStore::value(const QString &name) const
{
    const auto it = m_values.constFind(name);
    if (it == m_values.constEnd() || it->isEmpty())
        return std::nullopt;
    return *it;
}

ProviderKeys CredentialStore::providerKeys() const
{
    return {value(QString::fromLatin1(pollinationsApiKey)), value(QString::fromLatin1(ollamaCloudApiKey)),
            value(QString::fromLatin1(ollamaLocalApiKey)), value(QString::fromLatin1(nvidiaApiKey))};
}

QCoro::Task<bool> CredentialStore::setValue(QString name, QString value)
{
    if (!m_loaded)
        m_setDuringLoad.insert(name);
    if (value.isEmpty())
        m_values.remove(name);
    else
        m_values.insert(name, value);
    Q_EMIT valueChanged(name);

    Outcome outcome = value.isEmpty() ? co_await deleteEntry(name) : co_await writeEntry(name, value);
    if (value.isEmpty() && outcome == Outcome::notFound)
        outcome = Outcome::ok;
    noteOutcome(outcome);
    if (outcome == Outcome::ok || value.isEmpty()) {
        // A stale plain copy must not come back at the next start; a key the user cleared goes
        // from the preferences even when the store cannot be reached.
        const auto preferences = AppPaths::preferences();
        if (preferences->contains(name)) {
            preferences->remove(name);
            preferences->sync();
        }
    }
    co_return outcome == Outcome::ok;
}

} // namespace tessaryn
