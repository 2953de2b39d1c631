#pragma once

#include "ai/SceneCandidate.h"
#include "model/CapturedContext.h"
#include "model/SceneConfig.h"

#include <QList>

#include <optional>

namespace tessaryn {

// Scores the enabled scenes against a request's context (application, window title, cues in
// the text) and returns the best ones; a built-in default scene stands in when none fits.
class SceneRouter {
public:
    SceneRouter();

    // Keeps the enabled scenes, highest priority first (stable for equal priorities).
    void updateScenes(const QList<SceneConfig> &scenes);

    QList<SceneCandidate> route(const CapturedContext &context, int limit) const;

    std::optional<SceneCandidate> scoreScene(const SceneConfig &scene, const CapturedContext &context) const;
    static float contentScore(const QString &text, const SceneConfig &scene);

    // The content cues of one request text, each searched at most once however many scenes
    // ask for it.
    class TextCues {
    public:
        explicit TextCues(const QString &text) : m_text(text) {}
        bool mail() const;
        bool code() const;
        bool shortSingleLine() const;

    private:
        const QString &m_text;
        mutable std::optional<bool> m_mail, m_code, m_short;
    };

    const QList<SceneConfig> &sceneConfigs() const { return m_sceneConfigs; }
    const SceneConfig &defaultScene() const { return m_defaultScene; }

    // The scene identifier as text: upper-case hexadecimal in 8-4-4-4-12 groups.
    static QString sceneIDText(const QUuid &id);

private:
    std::optional<SceneCandidate> scoreScene(const SceneConfig &scene, const CapturedContext &context,
                                             const TextCues &cues) const;
    static float contentScore(const TextCues &cues, const SceneConfig &scene);

    QList<SceneConfig> m_sceneConfigs;
    SceneConfig m_defaultScene;
};

} // namespace tessaryn
