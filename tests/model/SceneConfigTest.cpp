#include "model/SceneConfig.h"

#include "model/StoredJson.h"

#include <gtest/gtest.h>

#include <QJsonDocument>

using namespace tessaryn;

namespace {

std::optional<OutputContract> contract(const char *json, QString *error = nullptr)
{
    return OutputContract::fromJson(QJsonDocument::fromJson(json).object(), error);
}

QJsonObject validScene()
{
    return QJsonDocument::fromJson(R"({"id":"0f8fad5b-d9cb-469f-a165-70867728950e","name":"Mail",
        "isEnabled":true,"priority":100,"appBundleIDs":["thunderbird"],"windowTitleKeywords":["Re:"],
        "domainPatterns":[],"outputContract":{"tone":"professional"},"allowScreenshot":false,
        "allowShare":true,"extra":1})")
        .object();
}

} // namespace

TEST(OutputContract, Decoding)
{
    ASSERT_TRUE(contract("{}"));
    EXPECT_EQ(*contract("{}"), OutputContract{});

    struct Case {
        const char *json;
        std::optional<LengthRange> range;
    };
    for (const Case &c : std::vector<Case>{
             {R"({"lengthMin":10})", std::nullopt},
             {R"({"lengthMax":"many"})", std::nullopt},
             {R"({"lengthMin":null,"lengthMax":5})", std::nullopt},
             {R"({"lengthMin":20,"lengthMax":20})", LengthRange{20, 20}},
             {R"({"lengthMin":10,"lengthMax":500,"tone":null})", LengthRange{10, 500}},
         }) {
        const auto decoded = contract(c.json);
        ASSERT_TRUE(decoded) << c.json;
        EXPECT_EQ(decoded->lengthRange, c.range) << c.json;
    }

    for (const char *bad : {R"({"lengthMin":30,"lengthMax":20})", R"({"lengthMin":10,"lengthMax":"x"})",
                            R"({"lengthMin":1.5})", R"({"tone":3})", R"({"requiredFields":["a",2]})",
                            R"({"format":["code"]})"}) {
        QString error;
        EXPECT_FALSE(contract(bad, &error)) << bad;
        EXPECT_FALSE(error.isEmpty());
    }

    OutputContract full;
    full.requiredFields = QStringList{"greeting"};
    full.lengthRange = LengthRange{50, 1000};
    full.format = QStringLiteral("paragraph");
    const QJsonObject encoded = full.toJson();
    EXPECT_EQ(encoded.keys(), (QStringList{"format", "lengthMax", "lengthMin", "requiredFields"}));
    EXPECT_EQ(*OutputContract::fromJson(encoded), full);
}

TEST(SceneConfig, DecodingRequiresEveryKey)
{
    const auto scene = SceneConfig::fromJson(validScene());
    ASSERT_TRUE(scene);
    EXPECT_EQ(scene->name, "Mail");
    EXPECT_EQ(scene->priority, 100);
    EXPECT_FALSE(scene->allowScreenshot);
    EXPECT_TRUE(scene->allowShare);
    EXPECT_EQ(scene->outputContract.tone, "professional");
    // Lower-case ids are read; they are written upper case.
    EXPECT_EQ(scene->toJson().value("id").toString(), "0F8FAD5B-D9CB-469F-A165-70867728950E");
    EXPECT_EQ(SceneConfig::fromJson(scene->toJson())->toJson(), scene->toJson());

    struct Mutation {
        const char *key;
        QJsonValue value; // undefined removes the key
    };
    for (const Mutation &m : std::vector<Mutation>{{"domainPatterns", QJsonValue::Undefined},
                                                   {"priority", "100"},
                                                   {"isEnabled", QJsonValue::Null},
                                                   {"outputContract", QJsonValue::Undefined},
                                                   {"outputContract", QJsonObject{{"lengthMin", 3}, {"lengthMax", 1}}},
                                                   {"id", "not-a-uuid"},
                                                   {"appBundleIDs", "thunderbird"}}) {
        QJsonObject object = validScene();
        if (m.value.isUndefined())
            object.remove(m.key);
        else
            object.insert(m.key, m.value);
        QString error;
        EXPECT_FALSE(SceneConfig::fromJson(object, &error)) << m.key;
        EXPECT_FALSE(error.isEmpty());
    }
}

TEST(SceneConfig, OneBadSceneFailsTheList)
{
    QJsonObject bad = validScene();
    bad.insert("priority", "high");
    EXPECT_TRUE(SceneConfig::listFromJson(QJsonArray{validScene(), validScene()}));
    EXPECT_TRUE(SceneConfig::listFromJson(QJsonArray{})->isEmpty());
    EXPECT_FALSE(SceneConfig::listFromJson(QJsonArray{validScene(), bad}));
    EXPECT_FALSE(SceneConfig::listFromJson(validScene()));
}

TEST(SceneConfig, EqualityIsByIdentifier)
{
    SceneConfig a = *SceneConfig::fromJson(validScene());
    SceneConfig b = a;
    b.name = "Other";
    EXPECT_EQ(a, b);
    b.id = QUuid::createUuid();
    EXPECT_NE(a, b);
}

TEST(SceneConfig, DefaultScenes)
{
    const QList<SceneConfig> first = SceneConfig::defaultScenes();
    const QList<SceneConfig> second = SceneConfig::defaultScenes();
    ASSERT_EQ(first.size(), 5);
    ASSERT_EQ(second.size(), 5);

    struct Expected {
        QString name;
        int64_t priority;
        QString firstApp;
        QString linuxApp;
    };
    const std::vector<Expected> expected{
        {"Slack 消息", 100, "com.tinyspeck.slackmacgap", "slack"},
        {"邮件回复", 100, "com.apple.mail", "thunderbird"},
        {"浏览器", 50, "com.apple.Safari", "firefox"},
        {"代码编辑", 100, "com.apple.dt.Xcode", "code"},
        {"笔记", 80, "com.apple.Notes", "obsidian"},
    };
    for (int i = 0; i < 5; ++i) {
        const SceneConfig &s = first[i];
        SCOPED_TRACE(s.name.toStdString());
        EXPECT_EQ(s.name, expected[i].name);
        EXPECT_EQ(s.priority, expected[i].priority);
        EXPECT_EQ(s.appBundleIDs.first(), expected[i].firstApp);
        EXPECT_TRUE(s.appBundleIDs.contains(expected[i].linuxApp));
        EXPECT_EQ(QStringList(s.appBundleIDs).removeDuplicates(), 0);
        EXPECT_TRUE(s.isEnabled && s.allowScreenshot && !s.allowShare && s.domainPatterns.isEmpty());
        EXPECT_NE(s.id, second[i].id);
        EXPECT_EQ(s.outputContract, second[i].outputContract);
    }
    EXPECT_EQ(first[0].outputContract.lengthRange, (LengthRange{10, 500}));
    EXPECT_EQ(first[0].outputContract.tone, "casual");
    EXPECT_EQ(first[1].outputContract.requiredFields, (QStringList{"greeting", "body", "closing"}));
    EXPECT_EQ(first[1].outputContract.lengthRange, (LengthRange{50, 1000}));
    EXPECT_EQ(first[1].windowTitleKeywords, (QStringList{"Re:", "回复:"}));
    EXPECT_EQ(first[1].outputContract.tone, "professional");
    EXPECT_EQ(first[2].outputContract, OutputContract{});
    EXPECT_EQ(first[2].appBundleIDs.mid(0, 4),
              (QStringList{"com.apple.Safari", "com.google.Chrome", "org.mozilla.firefox",
                           "com.microsoft.edgemac"}));
    EXPECT_EQ(first[3].outputContract.format, "code");
    EXPECT_EQ(first[4].outputContract.format, "paragraph");
    EXPECT_EQ(first[4].appBundleIDs.mid(0, 3), (QStringList{"com.apple.Notes", "notion.id", "md.obsidian"}));
}
