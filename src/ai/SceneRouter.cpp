#include "ai/SceneRouter.h"

#include "model/GraphemeCount.h"


#include <algorithm>

namespace tessaryn {

namespace {

bool containsAny(const QString &text, std::initializer_list<const char16_t *> cues)
{
    for (const char16_t *cue : cues) {
        if (text.contains(QStringView(cue)))
            return true;
    }
    return false;
}

} // namespace

SceneRouter::SceneRouter()
{
    m_defaultScene.id = QUuid::createUuid();
    m_defaultScene.name = QStringLiteral("通用场景");
    m_defaultScene.isEnabled = true;
    m_defaultScene.priority = 0;
    m_defaultScene.allowScreenshot = true;
    m_defaultScene.allowShare = false;
}

QString SceneRouter::sceneIDText(const QUuid &id)
{
    return id.toString(QUuid::WithoutBraces).toUpper();
}

void SceneRouter::updateScenes(const QList<SceneConfig> &scenes)
{
    QList<SceneConfig> enabled;
    for (const SceneConfig &scene : scenes) {
        if (scene.isEnabled)
            enabled.append(scene);
    }
    std::stable_sort(enabled.begin(), enabled.end(),
                     [](const SceneConfig &a, const SceneConfig &b) { return a.priority > b.priority; });
    m_sceneConfigs = enabled;
}

QList<SceneCandidate> SceneRouter::route(const CapturedContext &context, int limit) const
{
    QList<SceneCandidate> candidates;
    const TextCues cues(context.inputBuffer);
    for (const SceneConfig &scene : m_sceneConfigs) {
        if (auto candidate = scoreScene(scene, context, cues))
            candidates.append(std::move(*candidate));
    }
    std::stable_sort(candidates.begin(), candidates.end(),
                     [](const SceneCandidate &a, const SceneCandidate &b) { return a.score > b.score; });
    if (candidates.isEmpty()) {
        candidates.append(SceneCandidate{QUuid::createUuid(), sceneIDText(m_defaultScene.id),
                                         m_defaultScene.name, 0.5f, QStringLiteral("默认场景"),
                                         m_defaultScene});
    }
    if (limit < candidates.size())
        candidates.resize(std::max(limit, 0));
    return candidates;
}

std::optional<SceneCandidate> SceneRouter::scoreScene(const SceneConfig &scene,
                                                     const CapturedContext &context) const
{
    return scoreScene(scene, context, TextCues(context.inputBuffer));
}

std::optional<SceneCandidate> SceneRouter::scoreScene(const SceneConfig &scene, const CapturedContext &context,
                                                     const TextCues &cues) const
{
    float score = 0;
    QStringList reasons;

    if (context.appBundleID && !scene.appBundleIDs.isEmpty()) {
        if (!scene.appBundleIDs.contains(*context.appBundleID))
            return std::nullopt;
        score = 0.4f;
        reasons.append(QStringLiteral("App: ") + context.appName.value_or(*context.appBundleID));
    }

    if (context.windowTitle) {
        for (const QString &keyword : scene.windowTitleKeywords) {
            // An empty keyword never matches.
            if (!keyword.isEmpty() && context.windowTitle->contains(keyword, Qt::CaseInsensitive)) {
                score += 0.3f;
                reasons.append(QStringLiteral("窗口: ") + keyword);
                break;
            }
        }
    }

    const float content = contentScore(cues, scene);
    if (content > 0) {
        score += content;
        reasons.append(QStringLiteral("内容匹配"));
    }

    if (score == 0) {
        if (!scene.appBundleIDs.isEmpty())
            return std::nullopt;
        score = 0.1f;
        reasons.append(QStringLiteral("优先级: ") + QString::number(scene.priority));
    }

    return SceneCandidate{QUuid::createUuid(), sceneIDText(scene.id), scene.name, std::min(score, 1.0f),
                          reasons.join(QStringLiteral(", ")), scene};
}

bool SceneRouter::TextCues::mail() const
{
    if (!m_mail)
        m_mail = containsAny(m_text, {u"尊敬的", u"您好", u"Dear", u"Hi ", u"敬礼", u"Regards"});
    return *m_mail;
}

bool SceneRouter::TextCues::code() const
{
    if (!m_code)
        m_code = containsAny(m_text, {u"function", u"def ", u"class ", u"import ", u"//", u"/*"});
    return *m_code;
}

bool SceneRouter::TextCues::shortSingleLine() const
{
    if (!m_short)
        m_short = !m_text.contains(u'\n') && (m_text.size() < 100 || graphemeCount(m_text, 100) < 100);
    return *m_short;
}

float SceneRouter::contentScore(const QString &text, const SceneConfig &scene)
{
    return contentScore(TextCues(text), scene);
}

float SceneRouter::contentScore(const TextCues &cues, const SceneConfig &scene)
{
    const QString &name = scene.name;
    const QString lowerName = name.toLower();
    float result = 0;
    if ((name.contains(u"邮件") || lowerName.contains(u"email")) && cues.mail())
        result = 0.2f;
    if ((name.contains(u"代码") || lowerName.contains(u"code")) && cues.code())
        result += 0.2f;
    if ((name.contains(u"聊天") || lowerName.contains(u"chat")) && cues.shortSingleLine())
        result += 0.1f;
    return result;
}

} // namespace tessaryn
