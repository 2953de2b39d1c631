#pragma once

#include "platform/CredentialStore.h"

#include <chrono>

namespace tessaryn {

// The credential store on the desktop's Secret Service (through QtKeychain), service
// "Tessaryn". Each job is bounded: a store that does not answer counts as unavailable.
class SecretServiceCredentialStore : public CredentialStore {
    Q_OBJECT
public:
    static constexpr std::chrono::milliseconds defaultJobTimeout{10000};

    explicit SecretServiceCredentialStore(QString service = QStringLiteral("Tessaryn"),
                                          std::chrono::milliseconds jobTimeout = defaultJobTimeout,
                                          QObject *parent = nullptr);

protected:
    QCoro::Task<ReadResult> readEntry(QString name) override;
    QCoro::Task<Outcome> writeEntry(QString name, QString value) override;
    QCoro::Task<Outcome> deleteEntry(QString name) override;

private:
    QString m_service;
    std::chrono::milliseconds m_jobTimeout;
};

} // namespace tessaryn
