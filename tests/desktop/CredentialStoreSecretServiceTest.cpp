#include "support/WaitFor.h"

#include "platform/keychain/SecretServiceCredentialStore.h"

#include <QUuid>

#include <gtest/gtest.h>

using namespace tessaryn;
using namespace tessaryn::test;

// Against the session's real Secret Service (an unlocked keyring started by the session).
TEST(CredentialStoreSecretServiceTest, WritesReadsAndDeletesEntries)
{
    // A service name of its own, so a developer's real entries are never touched.
    const QString service = QStringLiteral("Tessaryn-test-") + QUuid::createUuid().toString(QUuid::WithoutBraces);
    const QString name = QLatin1String(CredentialStore::glmApiKey);
    {
        SecretServiceCredentialStore store(service);
        waitForTask(store.load());
        ASSERT_TRUE(store.isAvailable());
        EXPECT_EQ(store.value(name), std::nullopt);
        EXPECT_TRUE(waitForTask(store.setValue(name, QStringLiteral("secret-value"))));
    }
    {
        SecretServiceCredentialStore reloaded(service);
        waitForTask(reloaded.load());
        EXPECT_EQ(reloaded.value(name), "secret-value");
        EXPECT_TRUE(waitForTask(reloaded.setValue(name, QString())));
    }
    SecretServiceCredentialStore emptied(service);
    waitForTask(emptied.load());
    EXPECT_EQ(emptied.value(name), std::nullopt);
}
