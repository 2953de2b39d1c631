#include "model/SceneConfig.h"

#include "model/StoredJson.h"

namespace tessaryn {

QJsonObject SceneConfig::toJson() const
{
    QJsonObject out;
    out.insert(QStringLiteral("id"), StoredJson::encodeUuid(id));
    out.insert(QStringLiteral("name"), name);
    out.insert(QStringLiteral("isEnabled"), isEnabled);
    out.insert(QStringLiteral("priority"), qint64(priority));
    out.insert(QStringLiteral("appBundleIDs"), QJsonArray::fromStringList(appBundleIDs));
    out.insert(QStringLiteral("windowTitleKeywords"), QJsonArray::fromStringList(windowTitleKeywords));
    out.insert(QStringLiteral("domainPatterns"), QJsonArray::fromStringList(domainPatterns));
    out.insert(QStringLiteral("outputContract"), outputContract.toJson());
    out.insert(QStringLiteral("allowScreenshot"), allowScreenshot);
    out.insert(QStringLiteral("allowShare"), allowShare);
    return out;
}

std::optional<SceneConfig> SceneConfig::fromJson(const QJsonValue &value, QString *error)
{
    JsonReader r = JsonReader::fromValue(value, QStringLiteral("SceneConfig"));
    SceneConfig scene;
    scene.id = r.uuid(QStringLiteral("id"));
    scene.name = r.string(QStringLiteral("name"));
    scene.isEnabled = r.boolean(QStringLiteral("isEnabled"));
    scene.priority = r.integer(QStringLiteral("priority"));
    scene.appBundleIDs = r.stringList(QStringLiteral("appBundleIDs"));
    scene.windowTitleKeywords = r.stringList(QStringLiteral("windowTitleKeywords"));
    scene.domainPatterns = r.stringList(QStringLiteral("domainPatterns"));
    const QJsonObject contract = r.objectValue(QStringLiteral("outputContract"));
    scene.allowScreenshot = r.boolean(QStringLiteral("allowScreenshot"));
    scene.allowShare = r.boolean(QStringLiteral("allowShare"));
    if (r.ok()) {
        QString contractError;
        if (const auto decoded = OutputContract::fromJson(contract, &contractError))
            scene.outputContract = *decoded;
        else
            r.fail(contractError);
    }
    return r.result(std::move(scene), error);
}

std::optional<QList<SceneConfig>> SceneConfig::listFromJson(const QJsonValue &value, QString *error)
{
    return StoredJson::decodeArray<SceneConfig>(value, error);
}

QJsonArray SceneConfig::listToJson(const QList<SceneConfig> &scenes)
{
    return StoredJson::encodeArray(scenes);
}

QList<SceneConfig> SceneConfig::defaultScenes()
{
    const auto scene = [](const QString &name, int64_t priority, QStringList apps,
                          QStringList titles, OutputContract contract) {
        SceneConfig s;
        s.id = QUuid::createUuid();
        s.name = name;
        s.isEnabled = true;
        s.priority = priority;
        s.appBundleIDs = std::move(apps);
        s.windowTitleKeywords = std::move(titles);
        s.outputContract = std::move(contract);
        s.allowScreenshot = true;
        s.allowShare = false;
        return s;
    };
    const auto contract = [](std::optional<QStringList> required, std::optional<LengthRange> range,
                             std::optional<QString> tone, std::optional<QString> format) {
        OutputContract c;
        c.requiredFields = std::move(required);
        c.lengthRange = range;
        c.tone = std::move(tone);
        c.format = std::move(format);
        return c;
    };
    const QString paragraph = QStringLiteral("paragraph");

    // Each scene lists the identifiers of the applications on the other desktop first, then
    // the desktop-entry ids and window classes of the same applications on Linux.
    return {
        scene(QStringLiteral("Slack 消息"), 100,
              {QStringLiteral("com.tinyspeck.slackmacgap"), QStringLiteral("slack"),
               QStringLiteral("com.slack.Slack")},
              {}, contract(std::nullopt, LengthRange{10, 500}, QStringLiteral("casual"), paragraph)),
        scene(QStringLiteral("邮件回复"), 100,
              {QStringLiteral("com.apple.mail"), QStringLiteral("thunderbird"),
               QStringLiteral("org.mozilla.Thunderbird"), QStringLiteral("org.gnome.Evolution"),
               QStringLiteral("org.gnome.Geary")},
              {QStringLiteral("Re:"), QStringLiteral("回复:")},
              contract(QStringList{QStringLiteral("greeting"), QStringLiteral("body"),
                                   QStringLiteral("closing")},
                       LengthRange{50, 1000}, QStringLiteral("professional"), paragraph)),
        scene(QStringLiteral("浏览器"), 50,
              {QStringLiteral("com.apple.Safari"), QStringLiteral("com.google.Chrome"),
               QStringLiteral("org.mozilla.firefox"), QStringLiteral("com.microsoft.edgemac"),
               QStringLiteral("firefox"), QStringLiteral("firefox-esr"),
               QStringLiteral("google-chrome"), QStringLiteral("chromium"),
               QStringLiteral("org.chromium.Chromium"), QStringLiteral("microsoft-edge")},
              {}, OutputContract{}),
        scene(QStringLiteral("代码编辑"), 100,
              {QStringLiteral("com.apple.dt.Xcode"), QStringLiteral("com.microsoft.VSCode"),
               QStringLiteral("com.sublimetext.4"), QStringLiteral("com.jetbrains.intellij"),
               QStringLiteral("code"), QStringLiteral("com.visualstudio.code"),
               QStringLiteral("sublime_text"), QStringLiteral("com.sublimetext.three"),
               QStringLiteral("jetbrains-idea"), QStringLiteral("org.kde.kate")},
              {}, contract(std::nullopt, std::nullopt, std::nullopt, QStringLiteral("code"))),
        scene(QStringLiteral("笔记"), 80,
              {QStringLiteral("com.apple.Notes"), QStringLiteral("notion.id"),
               QStringLiteral("md.obsidian"), QStringLiteral("obsidian"),
               QStringLiteral("md.obsidian.Obsidian"), QStringLiteral("notion-app"),
               QStringLiteral("org.gnome.Notes")},
              {}, contract(std::nullopt, std::nullopt, std::nullopt, paragraph)),
    };
}

} // namespace tessaryn
