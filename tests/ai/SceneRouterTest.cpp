#include "ai/SceneRouter.h"

#include <gtest/gtest.h>

using namespace tessaryn;

namespace {

SceneConfig scene(const QString &name, int64_t priority = 0, QStringList apps = {},
                  QStringList keywords = {}, bool enabled = true)
{
    SceneConfig s;
    s.id = QUuid::createUuid();
    s.name = name;
    s.priority = priority;
    s.appBundleIDs = apps;
    s.windowTitleKeywords = keywords;
    s.isEnabled = enabled;
    return s;
}

CapturedContext context(const QString &input, std::optional<QString> bundle = std::nullopt,
                        std::optional<QString> appName = std::nullopt,
                        std::optional<QString> title = std::nullopt)
{
    CapturedContext c;
    c.inputBuffer = input;
    c.appBundleID = bundle;
    c.appName = appName;
    c.windowTitle = title;
    return c;
}

QStringList names(const QList<SceneCandidate> &candidates)
{
    QStringList out;
    for (const auto &c : candidates)
        out.append(c.sceneName);
    return out;
}

} // namespace

TEST(SceneRouter, WithoutScenesTheDefaultSceneStandsIn)
{
    SceneRouter router;
    const auto candidates = router.route(context(u"hi"_qs), 3);
    ASSERT_EQ(candidates.size(), 1);
    EXPECT_EQ(candidates[0].sceneName, u"通用场景"_qs);
    EXPECT_FLOAT_EQ(candidates[0].score, 0.5f);
    EXPECT_EQ(candidates[0].matchReason, u"默认场景"_qs);
    EXPECT_EQ(candidates[0].sceneID, router.defaultScene().id.toString(QUuid::WithoutBraces).toUpper());
    EXPECT_FALSE(router.defaultScene().allowShare);
    EXPECT_TRUE(router.defaultScene().allowScreenshot);

    router.updateScenes({scene(u"off"_qs, 5, {}, {}, false)});
    EXPECT_TRUE(router.sceneConfigs().isEmpty());
    EXPECT_EQ(router.route(context(u"hi"_qs), 3)[0].matchReason, u"默认场景"_qs);
}

TEST(SceneRouter, ScoresOneScene)
{
    const struct {
        const char *name;
        SceneConfig scene;
        CapturedContext context;
        std::optional<float> score; // none: no candidate
        const char *reason;
    } cases[] = {
        {"other application excludes the scene even with matching cues",
         scene(u"邮件回复"_qs, 0, {u"slack"_qs}, {u"Inbox"_qs}),
         context(u"您好"_qs, u"firefox"_qs, u"Firefox"_qs, u"Inbox"_qs), std::nullopt, ""},
        {"application, window keyword and content",
         scene(u"邮件回复"_qs, 0, {u"thunderbird"_qs}, {u"inbox"_qs, u"mail"_qs}),
         context(u"您好 Tom"_qs, u"thunderbird"_qs, u"Thunderbird"_qs, u"Inbox - Mail"_qs), 0.9f,
         "App: Thunderbird, 窗口: inbox, 内容匹配"},
        {"application without a name shows the bundle id",
         scene(u"x"_qs, 0, {u"code"_qs}), context(u"hi"_qs, u"code"_qs), 0.4f, "App: code"},
        {"bundle ids compare case-sensitively",
         scene(u"x"_qs, 0, {u"Code"_qs}), context(u"hi"_qs, u"code"_qs), std::nullopt, ""},
        {"no bundle id: an app-listing scene qualifies by window only",
         scene(u"x"_qs, 0, {u"code"_qs}, {u"main.cpp"_qs}), context(u"hi"_qs, std::nullopt, std::nullopt, u"MAIN.CPP - Editor"_qs),
         0.3f, "窗口: main.cpp"},
        {"no bundle id and no match: an app-listing scene is left out",
         scene(u"x"_qs, 0, {u"code"_qs}), context(u"hi"_qs), std::nullopt, ""},
        {"empty keyword never matches", scene(u"x"_qs, 5, {}, {u""_qs}),
         context(u"hi"_qs, std::nullopt, std::nullopt, u"anything"_qs), 0.1f, "优先级: 5"},
        {"no window title skips the window rule", scene(u"x"_qs, -2, {}, {u"a"_qs}), context(u"hi"_qs),
         0.1f, "优先级: -2"},
        {"three content groups are capped at 1.0",
         scene(u"email code chat"_qs, 0, {u"app"_qs}, {u"t"_qs}),
         context(u"Dear x import y"_qs, u"app"_qs, u"App"_qs, u"t"_qs), 1.0f, "App: App, 窗口: t, 内容匹配"},
    };
    SceneRouter router;
    for (const auto &c : cases) {
        const auto candidate = router.scoreScene(c.scene, c.context);
        ASSERT_EQ(candidate.has_value(), c.score.has_value()) << c.name;
        if (!candidate)
            continue;
        EXPECT_FLOAT_EQ(candidate->score, *c.score) << c.name;
        EXPECT_EQ(candidate->matchReason, QString::fromUtf8(c.reason)) << c.name;
        EXPECT_EQ(candidate->sceneID, c.scene.id.toString(QUuid::WithoutBraces).toUpper()) << c.name;
    }
}

TEST(SceneRouter, ContentHeuristics)
{
    const QString emoji99 = QString(u"👍🏽"_qs).repeated(99);
    const struct {
        const char *sceneName;
        QString text;
        float score;
    } cases[] = {
        {"邮件回复", u"您好，李老师"_qs, 0.2f},
        {"Email", u"Hi there"_qs, 0.2f},
        {"Email", u"Hithere"_qs, 0.0f},
        {"CODE review", u"import os"_qs, 0.2f},
        {"代码编辑", u"// note"_qs, 0.2f},
        {"代码编辑", u"Hi there"_qs, 0.0f},
        {"chat", QString(99, u'a'), 0.1f},
        {"chat", QString(100, u'a'), 0.0f},
        {"chat", emoji99, 0.1f}, // 99 user-perceived characters, 396 UTF-16 units
        {"聊天", u"two\nlines"_qs, 0.0f},
        {"email code", u"Dear dev, def f(): pass"_qs, 0.4f},
        {"notes", u"Dear import"_qs, 0.0f},
    };
    for (const auto &c : cases) {
        SceneConfig s = scene(QString::fromUtf8(c.sceneName));
        EXPECT_FLOAT_EQ(SceneRouter::contentScore(c.text, s), c.score) << c.sceneName << " / " << c.text.toStdString();
    }
}

TEST(SceneRouter, OrdersByScoreThenPriorityAndCutsAtTheLimit)
{
    SceneRouter router;
    router.updateScenes({
        scene(u"low"_qs, 1),
        scene(u"high"_qs, 9),
        scene(u"mid-a"_qs, 5),
        scene(u"off"_qs, 99, {}, {}, false),
        scene(u"mid-b"_qs, 5),
        scene(u"window"_qs, 0, {}, {u"doc"_qs}),
    });
    QStringList order;
    for (const auto &s : router.sceneConfigs())
        order.append(s.name);
    EXPECT_EQ(order, (QStringList{u"high"_qs, u"mid-a"_qs, u"mid-b"_qs, u"low"_qs, u"window"_qs}));

    const auto ctx = context(u"hi"_qs, std::nullopt, std::nullopt, u"My Doc"_qs);
    EXPECT_EQ(names(router.route(ctx, 3)), (QStringList{u"window"_qs, u"high"_qs, u"mid-a"_qs}));
    EXPECT_EQ(names(router.route(ctx, 10)).size(), 5);
    EXPECT_TRUE(router.route(ctx, 0).isEmpty());
}
