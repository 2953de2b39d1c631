#include "ai/ImageWire.h"
#include "ai/ReplyJSON.h"

#include <QUrl>

#include <gtest/gtest.h>

using namespace tessaryn;

TEST(ImageWire, PromptStaysOnePathSegment)
{
    const struct {
        const char *prompt;
        const char *path; // as the server sees it; nullptr: refused
    } cases[] = {
        {"a cat/dog", "/image/a%20cat%2Fdog"},
        {"x?y#z", "/image/x%3Fy%23z"},
        {"猫 100%", "/image/%E7%8C%AB%20100%25"},
        {"../../v1/chat/completions", "/image/..%2F..%2Fv1%2Fchat%2Fcompletions"},
        {"%2e%2e", "/image/%252e%252e"},
        {"a, b: c=d & e's (f)!", "/image/a,%20b:%20c=d%20&%20e's%20(f)!"},
        {"..", nullptr},
        {".", nullptr},
    };
    for (const auto &c : cases) {
        const auto address = ImageWire::imageRequestAddress(u"http://127.0.0.1:9/base"_qs, QString::fromUtf8(c.prompt), u"zimage"_qs);
        if (!c.path) {
            EXPECT_FALSE(address.has_value()) << c.prompt;
            continue;
        }
        ASSERT_TRUE(address.has_value()) << c.prompt;
        const QUrl url = QUrl::fromEncoded(address->toLatin1(), QUrl::StrictMode);
        ASSERT_TRUE(url.isValid()) << c.prompt;
        EXPECT_EQ(url.path(QUrl::FullyEncoded).toStdString(), std::string("/base") + c.path) << c.prompt;
        EXPECT_EQ(url.query(QUrl::FullyEncoded),
                  u"model=zimage&width=1024&height=1024&nologo=true&enhance=false&quality=hd"_qs);
        EXPECT_TRUE(url.fragment().isEmpty()) << c.prompt;
    }
}

TEST(ImageWire, FindsTheGLMImageEntry)
{
    const struct {
        const char *reply;
        const char *entry; // compact JSON, nullptr: none
    } cases[] = {
        {R"({"data":[{"url":"u1"},{"url":"u2"}]})", R"({"url":"u1"})"},
        {R"({"data":{"b64_json":"x"}})", R"({"b64_json":"x"})"},
        {R"({"data":["http://h/i.png"]})", R"({"url":"http://h/i.png"})"},
        {R"({"data":[3]})", nullptr},
        {R"({"data":[]})", nullptr},
        {R"({"data":"x"})", nullptr},
        {R"({"images":[{"url":"u"}]})", nullptr},
    };
    for (const auto &c : cases) {
        const auto entry = ImageWire::findGLMImagePayload(*parseJSONDictionary(QString::fromUtf8(c.reply)));
        if (c.entry)
            EXPECT_EQ(entry, parseJSONDictionary(QString::fromUtf8(c.entry))) << c.reply;
        else
            EXPECT_FALSE(entry.has_value()) << c.reply;
    }
}

TEST(ImageWire, DecodesInlineBase64Strictly)
{
    const QByteArray png("\x89PNG\r\n\x1A\nrest", 12);
    const QString b64 = QString::fromLatin1(png.toBase64());
    EXPECT_EQ(ImageWire::decodeInlineBase64(u"data:image/png;base64,"_qs + b64), png);
    EXPECT_EQ(ImageWire::decodeInlineBase64(u"  "_qs + b64.left(4) + u"\n"_qs + b64.mid(4) + u" "_qs), png);
    EXPECT_EQ(ImageWire::decodeInlineBase64(u"aGk="_qs), QByteArray("hi"));
    for (const char *bad : {"notbase64", "Y", "", "data:image/png;base64,", "aG=k", "a===", "!!!!"})
        EXPECT_FALSE(ImageWire::decodeInlineBase64(QString::fromLatin1(bad)).has_value()) << bad;
}

TEST(ImageWire, ChoosesTheDownloadKeyByWholeHostLabels)
{
    ImageWire::DownloadKeys keys;
    keys.glmBaseURL = u"https://open.bigmodel.cn/api/paas/v4"_qs;
    keys.defaultPollinationsBaseURL = u"https://gen.pollinations.ai"_qs;
    keys.effectivePollinationsHost = u"my-proxy.example.org"_qs;
    keys.glmApiKey = u"glm-key"_qs;
    keys.pollinationsApiKey = u"poll-key"_qs;

    const struct {
        const char *url;
        const char *key; // nullptr: no key
    } cases[] = {
        {"https://aigc-files.bigmodel.cn/x.png", "glm-key"},
        {"https://BIGMODEL.CN/x.png", "glm-key"},
        {"https://bigmodel.cn.attacker.example/x.png", nullptr},
        {"https://mybigmodel.cn/x.png", nullptr},
        {"http://aigc-files.bigmodel.cn/x.png", nullptr},
        {"https://image.pollinations.ai/x.png", "poll-key"},
        {"https://pollinations.ai.evil.net/x.png", nullptr},
        {"https://my-proxy.example.org/img", "poll-key"},
        {"https://sub.my-proxy.example.org/img", nullptr},
        {"https://cdn.example.com/x.png", nullptr},
        {"file:///etc/passwd", nullptr},
    };
    for (const auto &c : cases) {
        const auto key = ImageWire::downloadKey(QUrl(QString::fromLatin1(c.url)), keys);
        if (c.key)
            EXPECT_EQ(key, QString::fromLatin1(c.key)) << c.url;
        else
            EXPECT_FALSE(key.has_value()) << c.url;
    }

    keys.glmBaseURL = u"http://127.0.0.1:8080/api/paas/v4"_qs;
    EXPECT_EQ(ImageWire::downloadKey(QUrl(u"http://127.0.0.1:9000/i.png"_qs), keys), u"glm-key"_qs);
    EXPECT_FALSE(ImageWire::downloadKey(QUrl(u"http://localhost:9000/i.png"_qs), keys).has_value());
    keys.glmApiKey = u""_qs;
    EXPECT_FALSE(ImageWire::downloadKey(QUrl(u"http://127.0.0.1:9000/i.png"_qs), keys).has_value());
}
