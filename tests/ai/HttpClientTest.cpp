#include "GatewayFixture.h"

#include "ai/CloneService.h"
#include "support/SlowMainThread.h"

#include <QDir>
#include <QElapsedTimer>
#include <QTimer>

#ifdef Q_OS_LINUX
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#endif

using namespace tessaryn;
using namespace tessaryn::test;
using namespace std::chrono_literals;

namespace {

constexpr qint64 MiB = 1024 * 1024;

class HttpClientTest : public GatewayFixture {
protected:
    HttpRequest request(const QString &path, qint64 maxBodyBytes = 0) const
    {
        HttpRequest r;
        r.url = QUrl(server.url(path));
        r.maxBodyBytes = maxBodyBytes;
        return r;
    }

    static QCoro::Task<HttpResponse> send(HttpClient &client, HttpRequest request, CancellationToken cancel,
                                          std::optional<std::chrono::milliseconds> race = {})
    {
        co_return co_await client.send(std::move(request), cancel, race);
    }

    // How long the exchange took (milliseconds) and what it threw.
    std::pair<qint64, std::optional<PollinationsError>> timed(HttpClient &client, HttpRequest r,
                                                              std::optional<std::chrono::milliseconds> race = {})
    {
        QElapsedTimer clock;
        clock.start();
        auto error = failureOf(send(client, std::move(r), cancel, race));
        return {clock.elapsed(), error};
    }

    QCoro::Task<QString> nvidia()
    {
        return service->sendNvidiaChat(PollinationsModel::nvidiaNemotron, "", "x", {}, {}, 1, false, 0.7f,
                                       cancel);
    }

    HttpClient client;
};

} // namespace

TEST_F(HttpClientTest, SameOriginRedirectsOfAPostSucceedEveryTime)
{
    server.on("POST", "/moved", Reply::chat("same origin"));
    for (int round = 0; round < 20; ++round) {
        for (int status : {307, 308}) {
            const std::string target = round % 2 ? "/moved" : server.url("/moved").toStdString();
            server.on("POST", nvidiaChat, Reply::redirect(target, status));
            EXPECT_EQ(waitForTask(nvidia()).toStdString(), "same origin") << "round " << round << ", status " << status;
        }
    }
    const auto first = server.requests(nvidiaChat);
    const auto moved = server.requests("/moved");
    ASSERT_EQ(moved.size(), 40u);
    for (const RecordedRequest &request : moved) {
        EXPECT_EQ(request.method, "POST");
        EXPECT_EQ(request.body, first[0].body);
        EXPECT_EQ(request.header("Authorization"), "Bearer nv-builtin-9012");
        EXPECT_EQ(request.header("Content-Type"), "application/json");
    }
}

TEST_F(HttpClientTest, RedirectRules)
{
    const std::string elsewhere = "http://localhost:" + std::to_string(server.port());
    server.on("GET", "/target", Reply::text(200, "here"));
    server.on("POST", "/see-other", Reply::redirect("/target", 303));
    server.on("POST", "/found", Reply::redirect("/target", 302));
    server.on("GET", "/other-site", Reply::redirect(elsewhere + "/target", 302));
    server.on("GET", "/loop", Reply::redirect("/loop", 302));
    server.on("GET", "/nowhere", Reply::text(307, "no location"));

    // 303, and 302 after a POST, turn into a GET without the body.
    for (const QString path : {"/see-other", "/found"}) {
        server.clearRequests();
        HttpRequest post = request(path);
        post.method = "POST";
        post.body = "{\"a\":1}";
        post.headers = {{"Content-Type", "application/json"}};
        const HttpResponse response = waitForTask(send(client, post, cancel));
        EXPECT_EQ(response.status, 200);
        EXPECT_EQ(response.body, "here");
        const auto sent = server.requests("/target");
        ASSERT_EQ(sent.size(), 1u) << path.toStdString();
        EXPECT_EQ(sent[0].method, "GET");
        EXPECT_TRUE(sent[0].body.empty());
        EXPECT_FALSE(sent[0].hasHeader("Content-Type"));
    }

    // Without a key a redirect may leave the origin; a request kept to its origin may not.
    server.clearRequests();
    EXPECT_EQ(waitForTask(send(client, request("/other-site"), cancel)).body, "here");
    EXPECT_EQ(server.requests("/target")[0].header("Host"), "localhost:" + std::to_string(server.port()));
    server.clearRequests();
    HttpRequest kept = request("/other-site");
    kept.sameOriginRedirectsOnly = true;
    auto error = failureOf(send(client, kept, cancel));
    ASSERT_TRUE(error);
    EXPECT_EQ(error->description().toStdString(), "Redirect to another site refused: " + elsewhere);
    EXPECT_TRUE(server.requests("/target").empty());

    server.clearRequests();
    error = failureOf(send(client, request("/loop"), cancel));
    ASSERT_TRUE(error);
    EXPECT_EQ(error->description().toStdString(), "Too many redirects");
    EXPECT_EQ(server.requests("/loop").size(), 11u);

    // A 3xx without a Location is a reply like any other.
    EXPECT_EQ(waitForTask(send(client, request("/nowhere"), cancel)).status, 307);
}

TEST_F(HttpClientTest, EveryReplyHasASizeBound)
{
    // The bound ends the exchange while the flood is still coming, announced or not.
    server.on("GET", "/chunked", Reply::flood(256 * MiB));
    server.on("GET", "/announced", Reply::flood(256 * MiB).withLength());
    for (const QString path : {"/chunked", "/announced"}) {
        const size_t before = server.floodedBytes();
        const auto error = failureOf(send(client, request(path, MiB), cancel));
        ASSERT_TRUE(error) << path.toStdString();
        EXPECT_EQ(error->description().toStdString(), "The reply is larger than 1 MiB");
        EXPECT_LT(server.floodedBytes() - before, size_t(64 * MiB)) << path.toStdString();
    }
    server.on("GET", "/exact", Reply::flood(MiB).withLength());
    EXPECT_EQ(waitForTask(send(client, request("/exact", MiB), cancel)).body.size(), MiB);
    server.on("GET", "/one-more", Reply::flood(MiB + 1));
    EXPECT_TRUE(failureOf(send(client, request("/one-more", MiB), cancel)));

    // Text and JSON replies of every provider: 4 MiB.
    PollinationsTimings roomy = shortTimings();
    roomy.raceTimeout = 3s;
    service = makeService(roomy);
    service->ollamaCloudModel = QStringLiteral("m");
    service->ollamaCloudApiKey = QStringLiteral("k");
    server.on("POST", nvidiaChat, Reply::flood(64 * MiB));
    server.on("POST", pollinationsChat, Reply::flood(64 * MiB).withLength());
    server.on("POST", ollamaCloudChat, Reply::flood(64 * MiB).withLength());
    server.on("GET", ollamaCloudTags, Reply::flood(64 * MiB).withLength());
    const std::vector<std::pair<const char *, std::function<QCoro::Task<QString>()>>> replies = {
        {"NVIDIA chat", [&] { return nvidia(); }},
        {"Pollinations chat", [&] { return pollinations("openai", false, "", "x"); }},
        {"Ollama chat", [&] { return service->generateWithOllama("", "x", jpeg, cancel); }},
        {"Ollama models", [&]() -> QCoro::Task<QString> {
             co_return (co_await service->fetchOllamaCloudModels(cancel)).join(',');
         }},
    };
    for (const auto &[name, run] : replies) {
        const auto error = failureOf(run());
        ASSERT_TRUE(error) << name;
        EXPECT_EQ(error->description().toStdString(), "The reply is larger than 4 MiB") << name;
    }
}

TEST_F(HttpClientTest, ScrapeReplyIsBoundedByWhatTheSamplesNeed)
{
    server.on("POST", "/v0/scrape", Reply::flood(64 * MiB).withLength());
    CloneService clone(*service, server.baseURL());
    try {
        waitForTask(clone.learnProfile(CloneService::Source::profileURL("https://example.com/me")));
        FAIL() << "the scrape should fail";
    } catch (const PollinationsError &error) {
        EXPECT_EQ(error.description().toStdString(), "The reply is larger than 1 MiB");
    }
    EXPECT_EQ(server.requests("/v0/scrape").size(), 2u);
}

TEST_F(HttpClientTest, TimeLimitsHoldWhileAReplyFloodsIn)
{
    // The sanitizer build (scripts/test.sh --sanitize) reads the flood several times slower.
#if defined(__SANITIZE_ADDRESS__)
    constexpr int margin = 3000;
#else
    constexpr int margin = 1000;
#endif
    // A large announced reply, within the bound, on a main thread slower than the network.
    server.on("GET", "/flood", Reply::flood(1024 * MiB, "text/plain").withLength());
    SlowMainThread slow(500us);

    HttpClient shortLived(500ms);
    auto [elapsed, error] = timed(shortLived, request("/flood", 1536 * MiB));
    ASSERT_TRUE(error);
    EXPECT_TRUE(error->isTransportTimeout()) << error->debugText().toStdString();
    EXPECT_LT(elapsed, 500 + margin);

    std::tie(elapsed, error) = timed(client, request("/flood", 1536 * MiB), 300ms);
    ASSERT_TRUE(error);
    EXPECT_EQ(error->kind(), PollinationsError::Kind::requestTimedOut) << error->debugText().toStdString();
    EXPECT_LT(elapsed, 300 + margin);

    // Timers keep running meanwhile: a cancellation from one ends the exchange too.
    QTimer::singleShot(300, [token = cancel] { token.cancel(); });
    std::tie(elapsed, error) = timed(client, request("/flood", 1536 * MiB));
    ASSERT_TRUE(error);
    EXPECT_TRUE(error->isCancellation()) << error->debugText().toStdString();
    EXPECT_LT(elapsed, 300 + margin);
}

#ifdef Q_OS_LINUX
namespace {
// Whether this process holds a TCP connection to the port, and all such have TCP_NODELAY on.
std::optional<bool> noDelayTowards(int port)
{
    std::optional<bool> all;
    for (const QString &name : QDir(QStringLiteral("/proc/self/fd")).entryList(QDir::Files | QDir::System)) {
        const int fd = name.toInt();
        sockaddr_in peer{};
        socklen_t length = sizeof peer;
        if (getpeername(fd, reinterpret_cast<sockaddr *>(&peer), &length) != 0 || peer.sin_family != AF_INET
            || ntohs(peer.sin_port) != port)
            continue;
        int on = 0;
        socklen_t size = sizeof on;
        getsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &on, &size);
        all = all.value_or(true) && on != 0;
    }
    return all;
}
} // namespace

TEST_F(HttpClientTest, ALargeRequestBodyIsNotHeldBackByNagle)
{
    // A body too long for the first write (a screenshot) would wait for the server's delayed
    // acknowledgement of the headers: the connection is switched to sending at once.
    server.on("POST", "/upload", Reply::chat("ok"));
    HttpRequest r = request("/upload");
    r.method = "POST";
    r.body = QByteArray(200 * 1024, 'x');
    EXPECT_EQ(waitForTask(send(client, r, cancel)).status, 200);
    EXPECT_EQ(server.requests().back().body.size(), size_t(200 * 1024));
    EXPECT_EQ(noDelayTowards(server.port()), std::optional<bool>(true));
}
#endif
