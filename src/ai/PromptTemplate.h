#pragma once

#include <QJsonObject>
#include <QJsonValue>
#include <QString>
#include <QStringList>

#include <optional>

namespace tessaryn {

// The texts and the JSON handling of image prompt enhancement: the system prompts of the
// template and optimisation requests, and how a structured prompt template becomes one line.
class PromptTemplate {
public:
    static const QStringList promptTemplateSectionOrder;
    static const QString architectPrompt;
    static const QString architectSafetyLine;
    static const QString optimizerPrompt;
    static const QString optimizerSafetyRule;

    // The system prompts with their safety line appended (after a line feed) in safe mode.
    static QString architectSystemPrompt(bool safe);
    static QString optimizerSystemPrompt(bool safe);

    // At least two of the seven section keys are present.
    static bool hasTemplateSections(const QJsonObject &templateObject);
    // The sections' phrases first, then the other keys' phrases labelled with the key, joined
    // with ", "; nothing when no phrase remains.
    static std::optional<QString> flattenPromptTemplate(const QJsonObject &templateObject);
};

} // namespace tessaryn
