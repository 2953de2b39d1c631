#include "model/CancellationToken.h"

#include <gtest/gtest.h>

using namespace tessaryn;

TEST(CancellationToken, CopiesShareStateAndCallbacksRunOnce)
{
    CancellationToken token;
    const CancellationToken copy = token;
    QObject context;
    int calls = 0;
    copy.onCancel(&context, [&] { ++calls; });
    EXPECT_FALSE(token.isCancelled());
    token.cancel();
    token.cancel();
    EXPECT_TRUE(copy.isCancelled());
    EXPECT_EQ(calls, 1);

    int late = 0;
    copy.onCancel(&context, [&] { ++late; }); // already cancelled: runs at once
    EXPECT_EQ(late, 1);

    CancellationToken other;
    EXPECT_FALSE(other == token);
    int disconnected = 0;
    const auto connection = other.onCancel(&context, [&] { ++disconnected; });
    QObject::disconnect(connection);
    other.cancel();
    EXPECT_EQ(disconnected, 0);
}
