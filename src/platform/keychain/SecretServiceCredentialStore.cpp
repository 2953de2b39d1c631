#include "platform/keychain/SecretServiceCredentialStore.h"

#include <QCoroSignal>

#include <qt6keychain/keychain.h>

#include <memory>

namespace tessaryn {

namespace {

struct DeleteLater {
    void operator()(QObject *object) const { object->deleteLater(); }
};
using JobPtr = std::unique_ptr<QKeychain::Job, DeleteLater>;

template <typename Job>
JobPtr makeJob(const QString &service, const QString &name)
{
    JobPtr job(new Job(service));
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

// Starts the job and waits for it; a job that does not finish in time is unavailable. The
// backend's reply may still come for a job given up on (libsecret calls back into the job
// when the bus's own time-out ends the call): such a job is let go, not deleted, and goes
// once it has finished.
QCoro::Task<CredentialStore::Outcome> run(JobPtr &job, std::chrono::milliseconds timeout)
{
    job->start();
    const auto finished = co_await qCoro(job.get(), &QKeychain::Job::finished, timeout);
    if (!finished) {
        QKeychain::Job *late = job.release();
        QObject::connect(late, &QKeychain::Job::finished, late, &QObject::deleteLater);
        co_return CredentialStore::Outcome::unavailable;
    }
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
    JobPtr job = makeJob<QKeychain::ReadPasswordJob>(m_service, name);
    const Outcome outcome = co_await run(job, m_jobTimeout);
    if (outcome != Outcome::ok)
        co_return ReadResult{outcome, QString()};
    co_return ReadResult{outcome, static_cast<QKeychain::ReadPasswordJob *>(job.get())->textData()};
}

QCoro::Task<CredentialStore::Outcome> SecretServiceCredentialStore::writeEntry(QString name,
                                                                               QString value)
{
    JobPtr job = makeJob<QKeychain::WritePasswordJob>(m_service, name);
    static_cast<QKeychain::WritePasswordJob *>(job.get())->setTextData(value);
    co_return co_await run(job, m_jobTimeout);
}

QCoro::Task<CredentialStore::Outcome> SecretServiceCredentialStore::deleteEntry(QString name)
{
    JobPtr job = makeJob<QKeychain::DeletePasswordJob>(m_service, name);
    co_return co_await run(job, m_jobTimeout);
}

} // namespace tessaryn
