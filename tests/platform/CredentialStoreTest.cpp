#include "support/FakeCredentialStore.h"
#include "support/WaitFor.h"

#include "model/AppPaths.h"

#include <QFile>
#include <QSettings>
#include <QSignalSpy>
#include <QTimer>

#include <QCoroSignal>

#include <gtest/gtest.h>

using namespace tessaryn;
using namespace tessaryn::test;

namespace {

const QString glm = QLatin1String(CredentialStore::glmApiKey);
const QString nvidia = QLatin1String(CredentialStore::nvidiaApiKey);

void putPlainPreference(const QString &name, const QString &value)
{
    auto preferences = AppPaths::preferences();
    preferences->setValue(name, value);
    preferences->sync();
}

QByteArray preferencesFileBytes()
{
    QFile file(AppPaths::preferencesFile());
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// A store that takes a moment over every read, as a real one does.
class SlowStore : public FakeCredentialStore {
public:
    int reads = 0;

protected:
    QCoro::Task<ReadResult> readEntry(QString name) override
    {
        ++reads;
        const ReadResult answer = co_await FakeCredentialStore::readEntry(name); // as it was when asked
        QTimer pause;
        pause.setSingleShot(true);
        pause.start(10);
        co_await qCoro(&pause, &QTimer::timeout);
        co_return answer;
    }
};

} // namespace

// The load runs while the application does: a key typed meanwhile is not replaced by the stored
// one, the end is announced, and a store that did not answer is not asked again.
TEST(CredentialStoreTest, LoadsAlongsideTheRun)
{
    const QString first = CredentialStore::entryNames().first(); // the read in flight
    SlowStore store;
    store.entries.insert(first, "stored");
    QSignalSpy loaded(&store, &CredentialStore::loaded);
    QCoro::Task<> loading = store.load();
    EXPECT_FALSE(store.isLoaded());
    EXPECT_TRUE(waitForTask(store.setValue(first, "typed")));
    waitForTask(std::move(loading));
    EXPECT_EQ(loaded.count(), 1);
    EXPECT_EQ(store.value(first), "typed");

    SlowStore down;
    down.available = false;
    waitForTask(down.load());
    EXPECT_EQ(down.reads, 1);
    EXPECT_FALSE(down.isAvailable());
    EXPECT_TRUE(down.isLoaded());
}

TEST(CredentialStoreTest, LoadsEveryEntryOnce)
{
    EXPECT_EQ(CredentialStore::entryNames().size(), 7);
    FakeCredentialStore store;
    store.entries.insert(glm, "glm-secret");
    store.entries.insert(nvidia, "");
    EXPECT_EQ(store.value(glm), std::nullopt);
    waitForTask(store.load());
    EXPECT_TRUE(store.isLoaded());
    EXPECT_TRUE(store.isAvailable());
    EXPECT_EQ(store.value(glm), "glm-secret");
    EXPECT_EQ(store.value(nvidia), std::nullopt);
}

TEST(CredentialStoreTest, PlainPreferenceValueMovesIntoTheStore)
{
    putPlainPreference(glm, "plain-glm-key");
    putPlainPreference(nvidia, "stale-plain");
    putPlainPreference("unrelated", "kept");
    FakeCredentialStore store;
    store.entries.insert(nvidia, "stored-nvidia");
    waitForTask(store.load());

    EXPECT_EQ(store.entries.value(glm), "plain-glm-key");
    EXPECT_EQ(store.value(glm), "plain-glm-key");
    EXPECT_EQ(store.value(nvidia), "stored-nvidia"); // the store wins over a plain copy
    const QByteArray file = preferencesFileBytes();
    EXPECT_FALSE(file.contains("plain-glm-key"));
    EXPECT_FALSE(file.contains("stale-plain"));
    EXPECT_TRUE(file.contains("kept"));

    // Moved once: the next start finds nothing to move.
    FakeCredentialStore again;
    again.entries = store.entries;
    waitForTask(again.load());
    EXPECT_EQ(again.writes, 0);
    EXPECT_EQ(again.value(glm), "plain-glm-key");
}

TEST(CredentialStoreTest, UnreachableStoreKeepsKeysInMemoryAndSaysSo)
{
    putPlainPreference(glm, "plain-glm-key");
    FakeCredentialStore store;
    store.available = false;
    QSignalSpy availability(&store, &CredentialStore::availabilityChanged);
    waitForTask(store.load());
    EXPECT_FALSE(store.isAvailable());
    EXPECT_EQ(availability.count(), 1);
    EXPECT_EQ(store.value(glm), "plain-glm-key");
    // Not moved, so not lost: it stays where it was until the store can take it.
    EXPECT_TRUE(preferencesFileBytes().contains("plain-glm-key"));

    EXPECT_FALSE(waitForTask(store.setValue(nvidia, "typed-during-run")));
    EXPECT_EQ(store.value(nvidia), "typed-during-run");
    EXPECT_FALSE(preferencesFileBytes().contains("typed-during-run"));

    // Clearing the key the preferences still hold removes that copy too: it must not come back.
    EXPECT_FALSE(waitForTask(store.setValue(glm, "")));
    EXPECT_EQ(store.value(glm), std::nullopt);
    EXPECT_FALSE(preferencesFileBytes().contains("plain-glm-key"));

    // Once the store answers again, a write lands there.
    store.available = true;
    EXPECT_TRUE(waitForTask(store.setValue(nvidia, "typed-later")));
    EXPECT_TRUE(store.isAvailable());
    EXPECT_EQ(store.entries.value(nvidia), "typed-later");
}

TEST(CredentialStoreTest, EmptyValueRemovesTheEntry)
{
    FakeCredentialStore store;
    store.entries.insert(glm, "old");
    waitForTask(store.load());
    EXPECT_TRUE(waitForTask(store.setValue(glm, "")));
    EXPECT_FALSE(store.entries.contains(glm));
    EXPECT_EQ(store.value(glm), std::nullopt);
    EXPECT_TRUE(waitForTask(store.setValue(glm, ""))); // already absent
}
