#include "model/DecisionObject.h"
#include "model/IntentType.h"

#include <gtest/gtest.h>

#include <QJsonDocument>

using namespace tessaryn;

namespace {
QJsonObject parse(const char *json)
{
    return QJsonDocument::fromJson(json).object();
}
} // namespace

TEST(IntentType, RawValuesAndDisplayNames)
{
    const QStringList raw{"rewrite", "polish", "expand", "continue", "summarize", "translate",
                          "reply", "draw", "image", "extract", "code", "explain"};
    const QStringList shown{"改写", "润色", "扩写", "续写", "总结", "翻译",
                            "回复", "画图", "生成图片", "提取", "代码", "解释"};
    ASSERT_EQ(allIntentTypes().size(), 12);
    for (int i = 0; i < 12; ++i) {
        const IntentType intent = allIntentTypes()[i];
        EXPECT_EQ(rawValue(intent), raw[i]);
        EXPECT_EQ(displayName(intent), shown[i]);
        EXPECT_EQ(intentTypeFromRawValue(raw[i]), intent);
    }
    EXPECT_EQ(intentTypeFromRawValue("continue"), IntentType::continue_);
    for (const char *none : {"video", "Continue", "", " code"})
        EXPECT_FALSE(intentTypeFromRawValue(QString::fromUtf8(none))) << none;
}

TEST(DecisionObject, EnumerationRawValues)
{
    EXPECT_EQ(imageSizeFromRawValue("1024x1024"), ImageSize::large);
    EXPECT_FALSE(imageSizeFromRawValue("1024X1024"));
    EXPECT_EQ(rawValue(ImageSize::wide), "1792x1024");
    EXPECT_EQ(rawValue(ImageSize::tall), "1024x1792");
    EXPECT_EQ(outputTypeFromRawValue("richPaste"), OutputType::richPaste);
    EXPECT_FALSE(outputTypeFromRawValue("Text"));
    EXPECT_EQ(replacementMethodFromRawValue("deleteChars"), ReplacementStrategy::Method::deleteChars);
    EXPECT_EQ(rawValue(ReplacementStrategy::Method::replaceComposition), "replaceComposition");
}

TEST(DecisionObject, ResultContentForm)
{
    EXPECT_EQ(ResultContent::text("hi").toJson(), parse(R"({"text":{"_0":"hi"}})"));

    ImageSpec spec{"a cat", ImageSize::medium, QStringLiteral("ink"), std::nullopt};
    const auto image = ResultContent::fromJson(ResultContent::image(spec).toJson());
    ASSERT_TRUE(image && image->imageValue());
    EXPECT_EQ(image->imageValue()->prompt, "a cat");
    EXPECT_EQ(image->imageValue()->size, ImageSize::medium);
    EXPECT_EQ(image->imageValue()->style, "ink");
    EXPECT_FALSE(image->imageValue()->negativePrompt);

    const auto structured = ResultContent::fromJson(parse(R"({"structured":{"_0":{"a":"1"}}})"));
    ASSERT_TRUE(structured && structured->structuredValue());
    EXPECT_EQ(structured->structuredValue()->value("a"), "1");

    for (const char *bad : {R"({"text":{"_0":"hi"},"image":{"_0":{}}})", "{}", R"({"video":{"_0":"x"}})"}) {
        QString error;
        EXPECT_FALSE(ResultContent::fromJson(parse(bad), &error)) << bad;
        EXPECT_EQ(error, "Invalid number of keys found, expected one.") << bad;
    }
    for (const char *bad : {R"({"text":{"_0":3}})", R"({"text":"hi"})", R"({"structured":{"_0":{"a":1}}})",
                            R"({"image":{"_0":{"prompt":"p","size":"huge"}}})"})
        EXPECT_FALSE(ResultContent::fromJson(parse(bad))) << bad;
}

TEST(DecisionObject, JsonRoundTripAndRequiredKeys)
{
    DecisionObject d;
    d.id = QUuid::createUuid();
    d.sceneID = "scene";
    d.sceneConfidence = 0.75f;
    d.intent = "reply";
    d.intentConfidence = 0.5f;
    d.outputType = OutputType::image;
    d.style = StyleParameters::empty();
    d.replacementStrategy = {ReplacementStrategy::Method::deleteChars, 4};
    d.result = ResultContent::text("answer");

    const QJsonObject encoded = d.toJson();
    EXPECT_FALSE(encoded.contains("templateID") || encoded.contains("fallback"));
    EXPECT_EQ(encoded.value("style").toObject(), QJsonObject{});
    EXPECT_EQ(encoded.value("replacementStrategy").toObject(),
              parse(R"({"method":"deleteChars","deleteCharCount":4})"));
    EXPECT_EQ(ReplacementStrategy{}.toJson().keys(), QStringList{"method"});

    const auto back = DecisionObject::fromJson(encoded);
    ASSERT_TRUE(back);
    EXPECT_EQ(back->id, d.id);
    EXPECT_EQ(back->sceneConfidence, 0.75f);
    EXPECT_EQ(back->outputType, OutputType::image);
    EXPECT_EQ(back->replacementStrategy.deleteCharCount, 4);
    EXPECT_FALSE(back->templateID || back->fallback);
    ASSERT_TRUE(back->result.textValue());
    EXPECT_EQ(*back->result.textValue(), "answer");
    EXPECT_EQ(back->toJson(), encoded);

    for (const char *key : {"safety", "id", "outputType", "result", "needsScreenshot"}) {
        QJsonObject missing = encoded;
        missing.remove(key);
        EXPECT_FALSE(DecisionObject::fromJson(missing)) << key;
    }
    QJsonObject badType = encoded;
    badType.insert("outputType", "Image");
    EXPECT_FALSE(DecisionObject::fromJson(badType));
}
