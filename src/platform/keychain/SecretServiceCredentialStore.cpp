#include "platform/keychain/SecretServiceCredentialStore.h"

#include <QCoroSignal>

#include <qt6keychain/keychain.h>

#include <memory>

namespace tessaryn {

namespace {

struct DeleteLater {
    void operator()(QObject *object) const { object->deleteLater(); }
};

template <typename Job>
std::unique_ptr<Job, DeleteLater> makeJob(const QString &service, const QString &name)
{
    std::unique_ptr<Job, DeleteLater> job(new Job(service));
    job->setAutoDelete(false);
    // Never fall back to a plain file.
    job->setInsecureFallback(false);
    job->setKey(name);
    return job;
}

CredentialStore::Outcome outcomeOf(QKeychain::Error error)
{
    switch (error) {
    case QKeychain::NoError:
        return CredentialStore::Outcome::ok;
    case QKeychain::EntryNotFound:
        return CredentialStore::Outcome::notFound;
    case QKeychain::NoBackendAvailable:
    case QKeychain::NotImplemented:
    case QKeychain::OtherError:
        return CredentialStore::Outcome::unavailable;
    case QKeychain::CouldNotDeleteEntry:
    case QKeychain::AccessDeniedByUser:
    case QKeychain::AccessDenied:
        return CredentialStore::Outcome::failed;
    }
    return CredentialStore::Outcome::failed;
}

// Starts the job and waits for it; a job that does not finish in time is unavailable.
QCoro::Task<CredentialStore::Outcome> run(QKeychain::Job *job, std::chrono::milliseconds timeout)
{
    job->start();
    const auto finished = co_await qCoro(job, &QKeychain::Job::finished, timeout);
    if (!finished)
        co_return CredentialStore::Outcome::unavailable;
    co_return outcomeOf(job->error());
}

} // namespace

SecretServiceCredentialStore::SecretServiceCredentialStore(QString service,
                                                           std::chrono::milliseconds jobTimeout,
                                                           QObject *parent)
    : CredentialStore(parent), m_service(std::move(service)), m_jobTimeout(jobTimeout)
{
}

QCoro::Task<CredentialStore::ReadResult> SecretServiceCredentialStore::readEntry(QString name)
{
    auto job = makeJob<QKeychain::ReadPasswordJob>(m_service, name);
    const Outcome outcome = co_await run(job.get(), m_jobTimeout);
    co_return ReadResult{outcome, outcome == Outcome::ok ? job->textData() : QString()};
}

QCoro::Task<CredentialStore::Outcome> SecretServiceCredentialStore::writeEntry(QString name,
                                                                               QString value)
{
    auto job = makeJob<QKeychain::WritePasswordJob>(m_service, name);
    job->setTextData(value);
    co_return co_await run(job.get(), m_jobTimeout);
}

QCoro::Task<CredentialStore::Outcome> SecretServiceCredentialStore::deleteEntry(QString name)
{
    auto job = makeJob<QKeychain::DeletePasswordJob>(m_service, name);
    co_return co_await run(job.get(), m_jobTimeout);
}

} // namespace tessaryn
