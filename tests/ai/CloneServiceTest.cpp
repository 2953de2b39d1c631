#include "ai/CloneService.h"
#include "ai/HttpClient.h"
#include "ai/PollinationsService.h"
#include "support/LoopbackServer.h"
#include "support/WaitFor.h"

#include <QJsonArray>
#include <QJsonDocument>

#include <gtest/gtest.h>

#include <functional>

using namespace tessaryn;
using namespace std::chrono_literals;
using test::LoopbackServer;
using test::Reply;

namespace {

constexpr const char *scrapePath = "/v0/scrape";
constexpr const char *nvidiaPath = "/nvidia/v1/chat/completions";

QJsonObject object(const char *json)
{
    return QJsonDocument::fromJson(QByteArray(json)).object();
}

// The error a call throws, or a failed test when it throws something else or nothing.
template <typename Error, typename F>
std::optional<Error> errorOf(F &&call)
{
    try {
        std::forward<F>(call)();
    } catch (const Error &error) {
        return error;
    } catch (const std::exception &other) {
        ADD_FAILURE() << "unexpected error: " << other.what();
        return std::nullopt;
    }
    ADD_FAILURE() << "no error";
    return std::nullopt;
}

// A clone service whose scraper and model providers are one loopback server.
class CloneServiceHttp : public ::testing::Test {
protected:
    CloneServiceHttp()
    {
        PollinationsEndpoints endpoints;
        endpoints.defaultPollinationsBaseURL = server.baseURL();
        endpoints.glmBaseURL = server.url(LoopbackServer::glmBasePath);
        endpoints.nvidiaChatCompletionsURL = server.url(nvidiaPath);
        gateway = std::make_unique<PollinationsService>(std::nullopt, QStringLiteral("glm-test"),
                                                        QStringLiteral("nv-test"), QString(),
                                                        endpoints);
        gateway->nvidiaEnabled = true;
    }

    CloneService makeService(QString baseURL = {},
                             CloneService::Timings timings = {5000ms, 5000ms})
    {
        return CloneService(*gateway, baseURL.isNull() ? server.baseURL() : baseURL,
                            std::make_shared<HttpClient>(5000ms), 100, 8000, timings);
    }

    CloneService::Profile learn(CloneService &service, CloneService::Source source)
    {
        return test::waitForTask(service.learnProfile(std::move(source)));
    }

    // Every model answers this chat content.
    void answerEveryModel(const QString &content)
    {
        for (const char *path : {LoopbackServer::chatPath, nvidiaPath, LoopbackServer::glmChatPath})
            server.on("POST", path, Reply::chat(content));
    }

    LoopbackServer server;
    std::unique_ptr<PollinationsService> gateway;
};

const QString profileReply = QStringLiteral(R"({"system_prompt":"I write tersely.","language_style":"terse"})");

QString longText(int length)
{
    QString text;
    while (text.size() < length)
        text += QStringLiteral("word ");
    return text.left(length);
}

} // namespace

TEST(CloneService, FixedPromptsAndAttempts)
{
    EXPECT_EQ(CloneService::profilePrompt().toUtf8().size(), 551);
    EXPECT_EQ(CloneService::profilePrompt().count(u'\n'), 9);
}

TEST(CloneService, ErrorTexts)
{
    const std::pair<CloneServiceError, const char *> cases[] = {
        {CloneServiceError::contentTooShort(100), "Content must be at least 100 characters."},
        {CloneServiceError::contentTooShort(20), "Content must be at least 100 characters."},
        {CloneServiceError::serverError("quota used up"), "quota used up"},
        {CloneServiceError::serverError(""), "Invalid response from server."},
        {CloneServiceError::invalidBaseURL(), "Set a valid API base URL."},
        {CloneServiceError::unsupportedFile(), "Unsupported or unreadable file."},
        {CloneServiceError::invalidResponse(), "Invalid response from server."},
        {CloneServiceError::missingLanguageStyle(), "System prompt not returned by server."},
        {CloneServiceError::missingSystemPrompt(), "System prompt not returned by server."},
        {CloneServiceError::scrapeTimeout(), "Scrape timed out. Try again or use file/text instead."},
    };
    for (const auto &[error, text] : cases) {
        EXPECT_EQ(error.description(), QString::fromUtf8(text)) << text;
        EXPECT_STREQ(error.what(), text);
    }
}

TEST(CloneService, NormalizesTheScrapingBaseAddress)
{
    PollinationsService gateway(std::nullopt, std::nullopt, std::nullopt);
    const QString fallback = CloneService::defaultBaseURL();
    const std::pair<const char *, QString> cases[] = {
        {"", fallback},
        {"   \n", fallback},
        {" https://scrape.example.org/api/ ", "https://scrape.example.org/api/"},
        {"127.0.0.1:3002", "http://127.0.0.1:3002"},
        {"localhost:3002", "http://localhost:3002"}, // not the scheme "localhost"
        {"scraper.lan", "http://scraper.lan"},
        {"HTTP://Host:1", "HTTP://Host:1"},
        {"exa mple:12:34", fallback},
    };
    for (const auto &[configured, expected] : cases) {
        CloneService service(gateway, QString::fromUtf8(configured));
        EXPECT_EQ(service.normalizedBaseURL(), expected) << configured;
    }

    const std::pair<const char *, const char *> endpoints[] = {
        {"http://h:1", "http://h:1/v0/scrape"},
        {"http://h:1/", "http://h:1/v0/scrape"},
        {"http://h/api/", "http://h/api/v0/scrape"},
        {"http://h/api", "http://h/api/v0/scrape"},
    };
    for (const auto &[base, expected] : endpoints) {
        const auto url = CloneService::appendingPathComponent(QUrl(base), "/v0/scrape");
        ASSERT_TRUE(url) << base;
        EXPECT_EQ(url->toString(), QString::fromUtf8(expected)) << base;
    }
}

TEST(CloneService, ReadsTheScrapeReplyShapes)
{
    const std::pair<const char *, const char *> pages[] = {
        {R"({"success":true,"data":{"markdown":"# Hi","content":"c"}})", "# Hi"},
        {R"({"data":{"markdown":"  ","content":"from content"}})", "from content"},
        {R"({"data":{"text":"plain"}})", "plain"},
        {R"({"data":[{"markdown":"first"},{"markdown":"second"}]})", "first"},
        {R"({"data":[],"markdown":"top level"})", "top level"},
        {R"({"data":[{"markdown":"a page"},"not a page"],"markdown":"top level"})", "top level"},
        {R"({"markdown":"no data key"})", "no data key"},
        {R"({"data":{"html":"<p>Hello <b>world</b></p><script>x()</script>",
            "metadata":{"title":" Title ","description":"About"}}})",
         "Title\nAbout\nHello world"},
        {R"({"data":{"metadata":{"title":"Only a title"}}})", "Only a title"},
    };
    for (const auto &[body, expected] : pages)
        EXPECT_EQ(CloneService::parseScrapeResponse(body), QString::fromUtf8(expected)) << body;

    const std::pair<const char *, CloneServiceError> failures[] = {
        {R"({"success":false})", CloneServiceError::serverError("")},
        {R"({"success":false,"error":"  ","message":" quota "})", CloneServiceError::serverError("quota")},
        {R"({"success":false,"error":"blocked","message":"m"})", CloneServiceError::serverError("blocked")},
        {R"({"data":{"markdown":" ","metadata":{"title":""}}})", CloneServiceError::invalidResponse()},
        {R"(["not","an","object"])", CloneServiceError::invalidResponse()},
    };
    for (const auto &[body, expected] : failures) {
        const auto error = errorOf<CloneServiceError>([&] { CloneService::parseScrapeResponse(body); });
        EXPECT_EQ(error, expected) << body;
    }
    const auto jsonError = errorOf<PollinationsError>([] { CloneService::parseScrapeResponse("{oops"); });
    ASSERT_TRUE(jsonError);
    EXPECT_EQ(jsonError->kind(), PollinationsError::Kind::jsonError);
}

TEST(CloneService, ParsesTheProfileAnswer)
{
    using Profile = CloneService::Profile;
    const std::pair<const char *, Profile> cases[] = {
        {R"({"system_prompt":" P ","language_style":" S "})", {"P", "S"}},
        {R"({"system_prompt":"P","language_style":""})", {"P", ""}},
        {R"({"systemPrompt":"camel","languageStyle":"cs"})", {"camel", "cs"}},
        {R"({"system_prompt":"snake","systemPrompt":"camel"})", {"snake", ""}},
        {"Sure:\n```json\n{\"system_prompt\":\"fenced\"}\n```", {"fenced", ""}},
        {R"({"persona":{"systemPrompt":"PC","system_prompt":"PS","styles":{"language":"L"}},
            "system_prompt":"top","language_style":"top style"})",
         {"PC", "L"}},
        {R"({"persona":{"system_prompt":"PS"},"language_style":"top style"})", {"PS", "top style"}},
        {R"({"persona":{"styles":{"language":"L"}},"system_prompt":"top"})", {"top", ""}},
    };
    for (const auto &[reply, expected] : cases)
        EXPECT_EQ(CloneService::parseProfile(QString::fromUtf8(reply)), expected) << reply;

    EXPECT_EQ(errorOf<CloneServiceError>([] { CloneService::parseProfile("no json here"); }),
              CloneServiceError::invalidResponse());
    EXPECT_EQ(errorOf<CloneServiceError>([] {
                  CloneService::parseProfile(R"({"system_prompt":"  ","language_style":"x"})");
              }),
              CloneServiceError::missingSystemPrompt());
}

TEST_F(CloneServiceHttp, TextSamplesAreCollapsedCheckedAndCut)
{
    answerEveryModel(profileReply);
    CloneService service = makeService();

    // 99 characters once the runs of blanks and line breaks are one blank each.
    const QString tooShort = longText(97).replace(10, 1, "  \n\n ") + " \t";
    EXPECT_EQ(errorOf<CloneServiceError>([&] { learn(service, CloneService::Source::text(tooShort)); }),
              CloneServiceError::contentTooShort(100));
    EXPECT_EQ(server.requestCount(), 0u);

    QString wide;
    for (int i = 0; i < 2300; ++i)
        wide += QStringLiteral("abcdefgh\n"); // the 8000th character is a letter
    const CloneService::Profile profile = learn(service, CloneService::Source::text(wide));
    EXPECT_EQ(profile, (CloneService::Profile{"I write tersely.", "terse"}));

    // NVIDIA first (no JSON mode), then the answer is taken.
    const auto requests = server.requests(nvidiaPath);
    ASSERT_EQ(requests.size(), 1u);
    const QJsonObject body = requests[0].json();
    const QJsonArray messages = body.value("messages").toArray();
    EXPECT_EQ(messages.last().toObject().value("content").toString(),
              QStringLiteral("Samples:\n") + wide.replace(u'\n', u' ').left(8000));
    EXPECT_EQ(body.value("max_tokens").toInt(), 1400);
    EXPECT_EQ(body.value("temperature").toDouble(), 0.4);
    EXPECT_FALSE(body.contains("response_format"));
}

TEST_F(CloneServiceHttp, TriesTheModelsInTurnUntilOneGivesAProfile)
{
    server.on("POST", nvidiaPath, Reply::chat(R"({"language_style":"no prompt"})"));
    server.on("POST", LoopbackServer::chatPath, Reply::text(500, "busy"));
    server.on("POST", LoopbackServer::glmChatPath, Reply::chat(profileReply));
    CloneService service = makeService();

    EXPECT_EQ(learn(service, CloneService::Source::text(longText(150))).systemPrompt,
              "I write tersely.");
    const auto pollinations = server.requests(LoopbackServer::chatPath);
    ASSERT_EQ(pollinations.size(), 1u);
    EXPECT_EQ(pollinations[0].json().value("response_format").toObject().value("type").toString(),
              "json_object");
    EXPECT_EQ(server.requests(LoopbackServer::glmChatPath).size(), 1u);

    // Every model fails: the last model's error comes out unchanged.
    server.on("POST", LoopbackServer::glmChatPath, Reply::chat("no json at all"));
    EXPECT_EQ(errorOf<CloneServiceError>(
                  [&] { learn(service, CloneService::Source::text(longText(150))); }),
              CloneServiceError::invalidResponse());
}

TEST_F(CloneServiceHttp, ScrapesThePageAndLearnsFromIt)
{
    answerEveryModel(profileReply);
    // A base address typed without a scheme, with a host name.
    CloneService service = makeService(QStringLiteral("localhost:%1/").arg(server.port()));

    const QString page = longText(120);
    server.on("POST", scrapePath,
              Reply::json(QJsonObject{{"data", QJsonObject{{"markdown", page}}}}));
    learn(service, CloneService::Source::profileURL("  https://example.org/me \n"));

    const auto scrapes = server.requests(scrapePath);
    ASSERT_EQ(scrapes.size(), 1u);
    EXPECT_EQ(scrapes[0].header("content-type"), "application/json");
    EXPECT_EQ(scrapes[0].header("accept"), "application/json");
    EXPECT_EQ(scrapes[0].json(), object(R"({"url":"https://example.org/me",
        "pageOptions":{"onlyMainContent":false,"includeHtml":true,"waitFor":2000}})"));
    const QJsonArray messages = server.requests(nvidiaPath).at(0).json().value("messages").toArray();
    EXPECT_EQ(messages.last().toObject().value("content").toString(),
              QStringLiteral("Samples:\n") + page.trimmed());
}

TEST_F(CloneServiceHttp, FallsBackToTheSecondScrapeAttempt)
{
    // Short time-outs only where a stalled attempt is meant to time out; every attempt that
    // should get its answer has time to spare, also on a busy machine.
    CloneService patient = makeService({}, {5000ms, 5000ms});
    CloneService hastyPrimary = makeService({}, {150ms, 5000ms});
    CloneService hasty = makeService({}, {150ms, 150ms});
    const auto scrape = [](CloneService &service) {
        return test::waitForTask(service.scrapeContent(QStringLiteral("https://example.org"), {}));
    };

    // Both attempts answer 500: the fallback's body is the error.
    server.on("POST", scrapePath, Reply::text(500, "busy"));
    EXPECT_EQ(errorOf<CloneServiceError>([&] { scrape(patient); }),
              CloneServiceError::serverError("busy"));
    auto requests = server.requests(scrapePath);
    ASSERT_EQ(requests.size(), 2u);
    EXPECT_EQ(requests[0].json().value("pageOptions").toObject(),
              object(R"({"onlyMainContent":false,"includeHtml":true,"waitFor":2000})"));
    EXPECT_EQ(requests[1].json().value("pageOptions").toObject(),
              object(R"({"onlyMainContent":true,"includeHtml":false,"waitFor":0})"));

    // A body that is not UTF-8 is named by its status.
    server.on("POST", scrapePath, Reply::text(503, "\xff\xfe"));
    EXPECT_EQ(errorOf<CloneServiceError>([&] { scrape(patient); }),
              CloneServiceError::serverError("HTTP 503"));

    // The primary attempt finds no text, or times out; the fallback's page wins.
    server.on("POST", scrapePath, Reply::json(object(R"({"data":{"markdown":" Fallback\n page "}})")));
    server.enqueue("POST", scrapePath, Reply::json(object(R"({"data":{"markdown":"   "}})")));
    EXPECT_EQ(scrape(patient), "Fallback page");
    server.enqueue("POST", scrapePath, Reply::stall());
    EXPECT_EQ(scrape(hastyPrimary), "Fallback page");

    // Both attempts time out.
    server.on("POST", scrapePath, Reply::stall());
    EXPECT_EQ(errorOf<CloneServiceError>([&] { scrape(hasty); }), CloneServiceError::scrapeTimeout());

    // Any other transport failure of the fallback comes out unchanged.
    server.on("POST", scrapePath, Reply::closeConnection());
    const auto transport = errorOf<PollinationsError>([&] { scrape(patient); });
    ASSERT_TRUE(transport);
    EXPECT_EQ(transport->kind(), PollinationsError::Kind::transportError);
    EXPECT_FALSE(transport->isTransportTimeout());

    // An empty link is refused before anything is sent.
    server.clearRequests();
    EXPECT_EQ(errorOf<CloneServiceError>(
                  [&] { learn(patient, CloneService::Source::profileURL(" \n")); }),
              CloneServiceError::invalidResponse());
    EXPECT_EQ(server.requestCount(), 0u);
}
