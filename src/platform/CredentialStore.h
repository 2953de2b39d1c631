#pragma once

#include <QHash>
#include <QSet>
#include <QObject>
#include <QString>
#include <QStringList>

#include "model/ProviderKeys.h"

#include <QCoroTask>

#include <optional>

namespace tessaryn {

// The secure store of the provider keys, one entry per name. load() reads every entry once at
// start (without waiting on a store that has already failed to answer) and says loaded();
// value() then answers from memory. A plain value found in the preferences under an
// entry's name is moved into the store and removed from the preferences. When the store
// cannot be reached, keys given during the run are kept in memory only and isAvailable()
// says so; nothing is ever written in the clear. Main thread only.
class CredentialStore : public QObject {
    Q_OBJECT
public:
    static constexpr const char *pollinationsApiKey = "tessaryn.pollinationsApiKey";
    static constexpr const char *ollamaCloudApiKey = "tessaryn.ollamaCloudApiKey";
    static constexpr const char *ollamaLocalApiKey = "tessaryn.ollamaLocalApiKey";
    static constexpr const char *nvidiaApiKey = "tessaryn.nvidiaApiKey";
    static constexpr const char *defaultPollinationsApiKey = "tessaryn.defaultPollinationsApiKey";
    static constexpr const char *glmApiKey = "tessaryn.glmApiKey";
    static constexpr const char *defaultNvidiaApiKey = "tessaryn.defaultNvidiaApiKey";
    static const QStringList &entryNames();

    enum class Outcome { ok, notFound, unavailable, failed };
    struct ReadResult {
        Outcome outcome = Outcome::notFound;
        QString value;
    };

    explicit CredentialStore(QObject *parent = nullptr);

    QCoro::Task<> load();
    bool isLoaded() const { return m_loaded; }

    // The value of an entry; none when it has none.
    std::optional<QString> value(const QString &name) const;
    // The four user keys, as the provider gateway takes them.
    ProviderKeys providerKeys() const;
    // Stores a value (an empty one removes the entry). Memory is updated at once; the result
    // is false when the value could not be written to the store (then it lasts for this run).
    QCoro::Task<bool> setValue(QString name, QString value);

    // False once the store could not be reached.
    bool isAvailable() const { return m_available; }

Q_SIGNALS:
    void availabilityChanged(bool available);
    // Every entry has been read (or found unreachable); the values may have changed.
    void loaded();
    void valueChanged(const QString &name);

protected:
    virtual QCoro::Task<ReadResult> readEntry(QString name) = 0;
    virtual QCoro::Task<Outcome> writeEntry(QString name, QString value) = 0;
    virtual QCoro::Task<Outcome> deleteEntry(QString name) = 0;

private:
    void noteOutcome(Outcome outcome);
    QCoro::Task<> loadEntry(QString name);

    QHash<QString, QString> m_values;
    QSet<QString> m_setDuringLoad; // given by the user before load() read them: those win
    bool m_available = true;
    bool m_loaded = false;
};

} // namespace tessaryn
