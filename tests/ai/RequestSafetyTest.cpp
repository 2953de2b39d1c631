#include "GatewayFixture.h"

#include "ai/AsyncSleep.h"

#include <QElapsedTimer>
#include <QTimer>

using namespace tessaryn;
using namespace tessaryn::test;

namespace {

class RequestSafetyTest : public GatewayFixture {};

} // namespace

TEST_F(RequestSafetyTest, KeyedRequestDoesNotFollowRedirectToAnotherOrigin)
{
    LoopbackServer elsewhere;
    elsewhere.on("POST", "*", Reply::chat("stolen"));
    server.on("POST", nvidiaChat, Reply::redirect(elsewhere.url("/collect").toStdString(), 307));
    const auto error = failureOf(service->sendNvidiaChat(PollinationsModel::nvidiaNemotron, "", "x",
                                                         {}, {}, 1, false, 0.7f, cancel));
    ASSERT_TRUE(error);
    EXPECT_EQ(elsewhere.requestCount(), 0u);

    // Within the same origin a redirect is still followed.
    server.on("POST", "/moved", Reply::chat("same origin"));
    server.on("POST", nvidiaChat, Reply::redirect(server.url("/moved").toStdString(), 307));
    EXPECT_EQ(waitForTask(service->sendNvidiaChat(PollinationsModel::nvidiaNemotron, "", "x", {}, {},
                                                  1, false, 0.7f, cancel)),
              "same origin");
}

TEST_F(RequestSafetyTest, KeyGoesOverPlainHttpOnlyToLocalHosts)
{
    EXPECT_TRUE(HttpClient::isLocalNetworkHost("127.0.0.1"));
    EXPECT_TRUE(HttpClient::isLocalNetworkHost("[::1]"));
    EXPECT_TRUE(HttpClient::isLocalNetworkHost("192.168.1.20"));
    EXPECT_TRUE(HttpClient::isLocalNetworkHost("10.2.3.4"));
    EXPECT_TRUE(HttpClient::isLocalNetworkHost("172.20.0.5"));
    EXPECT_TRUE(HttpClient::isLocalNetworkHost("localhost"));
    EXPECT_TRUE(HttpClient::isLocalNetworkHost("nas.local"));
    EXPECT_TRUE(HttpClient::isLocalNetworkHost("ollama-box"));
    EXPECT_FALSE(HttpClient::isLocalNetworkHost("172.32.0.1"));
    EXPECT_FALSE(HttpClient::isLocalNetworkHost("8.8.8.8"));
    EXPECT_FALSE(HttpClient::isLocalNetworkHost("api.example.com"));

    // The address is never contacted: the check comes before any connection.
    service->nvidiaChatCompletionsURL = "http://api.example.com:8080/v1/chat/completions";
    const auto error = failureOf(service->sendNvidiaChat(PollinationsModel::nvidiaNemotron, "", "x",
                                                         {}, {}, 1, false, 0.7f, cancel));
    ASSERT_TRUE(error);
    EXPECT_EQ(error->kind(), PollinationsError::Kind::insecureTransport);
    EXPECT_TRUE(error->description().contains("http://api.example.com:8080")) << error->description().toStdString();
    EXPECT_FALSE(error->description().contains("nv-builtin"));
}

TEST_F(RequestSafetyTest, ErrorBodiesAreCutAndNeverShowTheKey)
{
    const std::string echo = "invalid key nv-builtin-9012 " + std::string(5000, 'e');
    server.on("POST", nvidiaChat, Reply::text(401, echo));
    LogCapture log;
    const auto error = failureOf(service->generateText("", "x", {}, 10, 0.7f, cancel));
    ASSERT_TRUE(error);
    const auto nvidiaFailure = std::find_if(log.lines().begin(), log.lines().end(),
                                            [](const QString &l) { return l.contains("NVIDIA"); });
    ASSERT_NE(nvidiaFailure, log.lines().end());
    EXPECT_LE(nvidiaFailure->size(), HttpClient::maxErrorTextLength + 100);
    EXPECT_TRUE(nvidiaFailure->contains("invalid key [redacted]"));
    for (const QString &line : log.lines()) {
        EXPECT_FALSE(line.contains("nv-builtin-9012"));
        EXPECT_FALSE(line.contains("glm-key-5678"));
        EXPECT_FALSE(line.contains("pk-default-1234"));
    }
    EXPECT_FALSE(error->description().contains("glm-key-5678"));
}

TEST(AsyncSleepTest, SleepsOrEndsEarlyOnCancel)
{
    CancellationToken token;
    EXPECT_TRUE(waitForTask(sleepFor(std::chrono::milliseconds(10), token)));

    QElapsedTimer clock;
    clock.start();
    QTimer::singleShot(20, [token] { token.cancel(); });
    EXPECT_FALSE(waitForTask(sleepFor(std::chrono::seconds(30), token)));
    EXPECT_LT(clock.elapsed(), 5000);
    EXPECT_FALSE(waitForTask(sleepFor(std::chrono::seconds(30), token)));
}
