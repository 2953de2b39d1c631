#pragma once

#include "platform/CredentialStore.h"

#include <QHash>

namespace tessaryn::test {

// An in-memory credential store. `available` false makes every operation report an
// unreachable store; `entries` is what the store holds.
class FakeCredentialStore : public CredentialStore {
public:
    QHash<QString, QString> entries;
    bool available = true;
    int writes = 0;

protected:
    QCoro::Task<ReadResult> readEntry(QString name) override
    {
        if (!available)
            co_return ReadResult{Outcome::unavailable, {}};
        if (!entries.contains(name))
            co_return ReadResult{Outcome::notFound, {}};
        co_return ReadResult{Outcome::ok, entries.value(name)};
    }
    QCoro::Task<Outcome> writeEntry(QString name, QString value) override
    {
        if (!available)
            co_return Outcome::unavailable;
        ++writes;
        entries.insert(name, value);
        co_return Outcome::ok;
    }
    QCoro::Task<Outcome> deleteEntry(QString name) override
    {
        if (!available)
            co_return Outcome::unavailable;
        co_return entries.remove(name) ? Outcome::ok : Outcome::notFound;
    }
};

} // namespace tessaryn::test
