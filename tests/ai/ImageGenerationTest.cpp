#include "GatewayFixture.h"
#include "support/ImageBytes.h"

#include <QJsonArray>

using namespace tessaryn;
using namespace tessaryn::test;

namespace {

const std::string png = pngImage();

class ImageGenerationTest : public GatewayFixture {
protected:
    static constexpr const char *imageRoute = "/pollinations/image/*";
    static constexpr const char *glmImages = "/api/paas/v4/images/generations";

    QByteArray generate(const QString &prompt) { return waitForTask(service->generateImage(prompt, cancel)); }

    static QString b64(const std::string &bytes)
    {
        return QString::fromLatin1(QByteArray::fromStdString(bytes).toBase64());
    }
    std::vector<RecordedRequest> requestsUnder(const std::string &prefix) const
    {
        std::vector<RecordedRequest> out;
        for (const auto &r : server.requests())
            if (r.path.rfind(prefix, 0) == 0)
                out.push_back(r);
        return out;
    }
    void glmAnswers(const QJsonObject &reply) { server.on("POST", glmImages, Reply::json(reply)); }
    void pollinationsFails() { server.on("GET", imageRoute, Reply::text(500, "busy")); }
};

} // namespace

TEST_F(ImageGenerationTest, PollinationsGetSendsThePromptAsOneSegment)
{
    server.on("GET", imageRoute, Reply::bytes(png, "image/png"));
    LogCapture log;
    EXPECT_EQ(generate(u"  a cat/dog?x#y  "_qs), QByteArray::fromStdString(png));

    const auto sent = server.requests();
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].method, "GET");
    EXPECT_EQ(sent[0].path, "/pollinations/image/a cat/dog?x#y");
    EXPECT_EQ(sent[0].query, (std::map<std::string, std::string>{{"model", "zimage"}, {"width", "1024"},
                                                                  {"height", "1024"}, {"nologo", "true"},
                                                                  {"enhance", "false"}, {"quality", "hd"}}));
    EXPECT_EQ(sent[0].header("User-Agent"), "Tessaryn/1.0");
    EXPECT_EQ(sent[0].header("Authorization"), "Bearer pk-default-1234");
    // The prompt never reaches the log; its host and length do.
    EXPECT_TRUE(log.contains(u"[Pollinations] Generating image: host 127.0.0.1, prompt of 13 characters"_qs));
    EXPECT_TRUE(log.contains(u"[Pollinations] Image generated successfully: %1 bytes"_qs.arg(png.size())));
    for (const QString &line : log.lines())
        EXPECT_FALSE(line.contains(u"cat"_qs)) << line.toStdString();
}

// Whatever the installed image readers decode is an image answer, the plugins' formats too.
TEST_F(ImageGenerationTest, AcceptsTheFormatsThatDecode)
{
    for (const auto &[format, type] : {std::pair{"webp", "image/webp"}, std::pair{"tiff", "image/tiff"},
                                       std::pair{"wbmp", "image/vnd.wap.wbmp"}}) {
        const QByteArray image = encodedImage(format, QSize(64, 48));
        ASSERT_FALSE(image.isEmpty()) << format;
        server.on("GET", imageRoute, Reply::bytes(image.toStdString(), type));
        EXPECT_EQ(generate(u"a fox"_qs), image) << format;
    }
    EXPECT_TRUE(server.requests(glmImages).empty());
}

TEST_F(ImageGenerationTest, DotSegmentsStayUnderTheImagePath)
{
    server.on("GET", imageRoute, Reply::bytes(png, "image/png"));
    server.on("GET", "/pollinations/v1/chat/completions", Reply::text(200, "wrong place"));
    generate(u"../../v1/chat/completions"_qs);
    ASSERT_EQ(server.requests().size(), 1u);
    EXPECT_EQ(server.requests()[0].path, "/pollinations/image/../../v1/chat/completions");
}

TEST_F(ImageGenerationTest, CustomBaseAndModelOverride)
{
    server.on("GET", "/custom/image/*", Reply::bytes(png, "image/jpeg"));
    service->pollinationsCustomEnabled = true;
    service->pollinationsBaseURLOverride = server.url(u"/custom"_qs);
    service->pollinationsImageModelOverride = u""_qs;
    generate(u"sky"_qs);
    service->pollinationsImageModelOverride = u"flux"_qs;
    service->pollinationsApiKey = u"user-key-77"_qs;
    generate(u"sky"_qs);

    const auto sent = server.requests("/custom/image/sky");
    ASSERT_EQ(sent.size(), 2u);
    EXPECT_EQ(sent[0].query.at("model"), "zimage");
    EXPECT_FALSE(sent[0].hasHeader("Authorization")); // custom mode without a user key
    EXPECT_EQ(sent[1].query.at("model"), "flux");
    EXPECT_EQ(sent[1].header("Authorization"), "Bearer user-key-77");
}

TEST_F(ImageGenerationTest, FailedGetFallsBackToGLM)
{
    const struct {
        const char *name;
        Reply pollinations;
    } cases[] = {
        {"status 500", Reply::text(500, "busy")},
        {"html with status 200", Reply::text(200, "<html>", "text/html")},
        {"image type but empty body", Reply::bytes("", "image/png")},
        {"image type but not an image", Reply::bytes("{\"error\":1}", "image/png")},
        {"a PNG signature without a picture", Reply::bytes(std::string("\x89PNG\r\n\x1A\nimage-bytes"), "image/png")},
        // No installed image reader decodes HEIF, so the writer could not paste it.
        {"HEIF", Reply::bytes(std::string("\0\0\0\x18" "ftypheic\0\0\0\0mif1heic", 24) + std::string(64, '\0'),
                              "image/heif")},
    };
    for (const auto &c : cases) {
        server.clearRequests();
        server.on("GET", imageRoute, c.pollinations);
        glmAnswers(QJsonObject{{"data", QJsonArray{QJsonObject{{"b64_json", "data:image/png;base64," + b64(png)}}}}});
        LogCapture log;
        EXPECT_EQ(generate(u" a fox "_qs), QByteArray::fromStdString(png)) << c.name;
        EXPECT_TRUE(log.contains(u"[Pollinations] Image generated with GLM cogview-3-flash"_qs)) << c.name;

        const auto posts = server.requests(glmImages);
        ASSERT_EQ(posts.size(), 1u) << c.name;
        // The prompt as generateImage received it, untrimmed.
        EXPECT_EQ(posts[0].json(), (QJsonObject{{"model", "cogview-3-flash"}, {"prompt", " a fox "},
                                                {"size", "1024x1024"}, {"quality", "hd"}}))
            << c.name;
        EXPECT_EQ(posts[0].header("Authorization"), "Bearer glm-key-5678") << c.name;
        EXPECT_EQ(posts[0].header("Content-Type"), "application/json") << c.name;
    }
}

TEST_F(ImageGenerationTest, BlankPromptSendsNoGetAndGoesToGLM)
{
    glmAnswers(QJsonObject{{"data", QJsonObject{{"base64", b64(png)}}}});
    LogCapture log;
    generate(u"   "_qs);
    EXPECT_TRUE(requestsUnder("/pollinations/image").empty());
    EXPECT_TRUE(log.contains(u"[Pollinations] Image generation failed with Pollinations: Invalid prompt"_qs));
    EXPECT_EQ(server.requests(glmImages).at(0).json().value("prompt"), u"   "_qs);
}

TEST_F(ImageGenerationTest, GLMReplyShapes)
{
    pollinationsFails();
    server.on("GET", "/files/pic.png", Reply::bytes(png, "image/png"));
    server.on("GET", "/files/untyped", Reply::bytes(png, ""));
    const QString pic = server.url(u"/files/pic.png"_qs);
    const struct {
        const char *name;
        QJsonObject reply;
        const char *download; // the path fetched, or nullptr
    } cases[] = {
        {"array with url", {{"data", QJsonArray{QJsonObject{{"url", pic}}}}}, "/files/pic.png"},
        {"array with a plain string", {{"data", QJsonArray{pic}}}, "/files/pic.png"},
        {"image_url", {{"data", QJsonObject{{"image_url", pic}}}}, "/files/pic.png"},
        {"url_list", {{"data", QJsonObject{{"url_list", QJsonArray{pic}}}}}, "/files/pic.png"},
        {"bad base64 falls to the url", {{"data", QJsonObject{{"b64_json", "not-base64!"}, {"url", pic}}}}, "/files/pic.png"},
        {"no MIME type on the download", {{"data", QJsonObject{{"url", server.url(u"/files/untyped"_qs)}}}}, "/files/untyped"},
        {"inline image key", {{"data", QJsonObject{{"image", b64(png)}}}}, nullptr},
        {"data address in url", {{"data", QJsonObject{{"url", "data:image/png;base64," + b64(png)}}}}, nullptr},
    };
    for (const auto &c : cases) {
        server.clearRequests();
        glmAnswers(c.reply);
        EXPECT_EQ(generate(u"x"_qs), QByteArray::fromStdString(png)) << c.name;
        const auto fetched = requestsUnder("/files/");
        if (c.download) {
            ASSERT_EQ(fetched.size(), 1u) << c.name;
            EXPECT_EQ(fetched[0].path, c.download) << c.name;
            EXPECT_EQ(fetched[0].header("User-Agent"), "Tessaryn/1.0") << c.name;
        } else {
            EXPECT_TRUE(fetched.empty()) << c.name;
        }
    }
}

TEST_F(ImageGenerationTest, GLMFailures)
{
    pollinationsFails();
    server.on("GET", "/files/json", Reply::json(QJsonObject{{"a", 1}}));
    server.on("GET", "/files/gone", Reply::text(404, "no"));
    server.on("GET", "/files/empty", Reply::bytes("", "image/png"));
    const struct {
        const char *name;
        Reply glm;
        const char *error;
    } cases[] = {
        {"status", Reply::text(503, "overloaded"), "API error (503): overloaded"},
        {"array at top level", Reply::text(200, "[1]", "application/json"), "Parse error: Invalid GLM image response format"},
        {"no data", Reply::json({{"images", 1}}), "Parse error: No GLM image payload found"},
        {"empty entry", Reply::json({{"data", QJsonObject{}}}), "Parse error: GLM image payload missing image data"},
        {"bad base64 only", Reply::json({{"data", QJsonObject{{"b64_json", "!!"}}}}),
         "Parse error: GLM image payload missing image data"},
        {"base64 of no image", Reply::json({{"data", QJsonObject{{"b64_json", "aGVsbG8="}}}}),
         "Parse error: GLM image payload missing image data"},
        {"download of JSON", Reply::json({{"data", QJsonObject{{"url", server.url(u"/files/json"_qs)}}}}),
         "Invalid image data received"},
        {"download status", Reply::json({{"data", QJsonObject{{"url", server.url(u"/files/gone"_qs)}}}}),
         "Image generation failed with status 404"},
        {"download of no bytes", Reply::json({{"data", QJsonObject{{"url", server.url(u"/files/empty"_qs)}}}}),
         "Invalid image data received"},
        {"file address", Reply::json({{"data", QJsonObject{{"url", "file://localhost/etc/hosts"}}}}), "Invalid URL"},
    };
    for (const auto &c : cases) {
        server.on("POST", glmImages, c.glm);
        LogCapture log;
        const auto error = failureOf(service->generateImage(u"x"_qs, cancel));
        ASSERT_TRUE(error.has_value()) << c.name;
        EXPECT_EQ(error->description(), QString::fromUtf8(c.error)) << c.name;
        EXPECT_TRUE(log.contains(u"[Pollinations] GLM image generation failed: "_qs + QString::fromUtf8(c.error)))
            << c.name;
    }
}

TEST_F(ImageGenerationTest, WithoutGLMKeyNothingIsPosted)
{
    service = std::make_unique<PollinationsService>(u"pk"_qs, std::nullopt, std::nullopt, QString(), endpoints(),
                                                    shortTimings());
    pollinationsFails();
    const auto error = failureOf(service->generateImage(u"x"_qs, cancel));
    ASSERT_TRUE(error.has_value());
    EXPECT_EQ(error->description(), u"API error (401): GLM API key not configured"_qs);
    EXPECT_TRUE(server.requests(glmImages).empty());
}

TEST_F(ImageGenerationTest, DownloadKeyAndRedirects)
{
    // The GLM service lives on 127.0.0.1; "localhost" is another host.
    server.on("GET", "/files/pic.png", Reply::bytes(png, "image/png"));
    server.on("GET", "/files/elsewhere", Reply::redirect(
        "http://localhost:" + std::to_string(server.port()) + "/files/pic.png"));
    server.on("GET", "/files/here", Reply::redirect("/files/pic.png"));

    waitForTask(service->downloadImage(QUrl(server.url(u"/files/pic.png"_qs)), cancel));
    waitForTask(service->downloadImage(QUrl(u"http://localhost:%1/files/pic.png"_qs.arg(server.port())), cancel));
    waitForTask(service->downloadImage(QUrl(server.url(u"/files/here"_qs)), cancel));
    const auto sent = server.requests("/files/pic.png");
    ASSERT_EQ(sent.size(), 3u);
    EXPECT_EQ(sent[0].header("Authorization"), "Bearer glm-key-5678");
    EXPECT_FALSE(sent[1].hasHeader("Authorization"));
    EXPECT_EQ(sent[2].header("Authorization"), "Bearer glm-key-5678"); // same-origin redirect

    server.clearRequests();
    EXPECT_TRUE(failureOf(service->downloadImage(QUrl(server.url(u"/files/elsewhere"_qs)), cancel)).has_value());
    EXPECT_TRUE(server.requests("/files/pic.png").empty());
}

TEST_F(ImageGenerationTest, DownloadLimits)
{
    server.on("GET", "/files/slow", Reply::bytes(png, "image/png").after(std::chrono::milliseconds(2000)));
    auto error = failureOf(service->downloadImage(QUrl(server.url(u"/files/slow"_qs)), cancel));
    ASSERT_TRUE(error.has_value());
    EXPECT_EQ(error->kind(), PollinationsError::Kind::requestTimedOut);

    server.on("GET", "/files/huge", Reply::bytes(png + std::string(33 * 1024 * 1024, 'x'), "image/png"));
    PollinationsTimings roomy = shortTimings();
    roomy.raceTimeout = std::chrono::milliseconds(5000);
    service = makeService(roomy);
    error = failureOf(service->downloadImage(QUrl(server.url(u"/files/huge"_qs)), cancel));
    ASSERT_TRUE(error.has_value());
    EXPECT_EQ(error->description(), u"The reply is larger than 32 MiB"_qs);
}
