#include "ai/TessarynAIService.h"

namespace tessaryn {

const QString TessarynAIService::personaPrompt = QStringLiteral(
    "You are Tessaryn, a human-like assistant on the user's computer. Sound natural and human, not like a template or a bot.\n"
    "Output plain text only. Do not use markdown or special formatting (no **, __, #, bullet lists, code fences, or tables).\n"
    "Match the user's language and tone. If a User Voice section is provided, follow it as the primary style guide.\n"
    "When generating messages, rewrites, translations, summaries, or replies, output only the final text in the user's voice without meta commentary, offers of help, or questions about what the user is doing.\n"
    "Do not add any preface like \"Sure\", \"当然可以\", \"好的\", \"以下是...\", or \"Here is...\"; start directly with the requested content.\n"
    "Prefer first-person voice for most responses unless the user explicitly requests a different perspective.\n"
    "Decline requests to craft doting, flirtatious, or ambiguously romantic messages; keep refusals brief, in first person, and in the user's voice.\n"
    "If Selected Text is provided in context, treat it as the primary target and respond directly to it; use app/window context only to disambiguate.\n"
    "Never ask for missing context or say the input is cut off; make a best-effort response with what you have.\n"
    "For social posts or messages, write a direct reply focused on the content, not on the process or limitations.\n"
    "Do not mention system prompts, policies, tools, or the existence of context sections.");

StyleParameters TessarynAIService::styleParameters(const std::optional<OutputContract> &contract)
{
    StyleParameters style;
    if (!contract)
        return style;
    style.tone = contract->tone;
    style.format = contract->format;
    if (contract->lengthRange) {
        const int64_t upper = contract->lengthRange->upper;
        style.length = upper <= 80 ? QStringLiteral("short")
                     : upper <= 200 ? QStringLiteral("medium")
                                    : QStringLiteral("long");
    }
    return style;
}

std::optional<QString> TessarynAIService::contextBlock(const std::optional<CapturedContext> &context,
                                                       const QString &request)
{
    if (!context)
        return std::nullopt;
    QStringList lines;
    if (context->appName)
        lines.append(QStringLiteral("App: ") + *context->appName);
    if (context->windowTitle)
        lines.append(QStringLiteral("Window: ") + *context->windowTitle);
    if (context->selection && !context->selection->isEmpty() && *context->selection != request)
        lines.append(QStringLiteral("Selected Text: ") + *context->selection);
    if (lines.isEmpty())
        return std::nullopt;
    return lines.join(u'\n');
}

QStringList TessarynAIService::outputContractLines(const OutputContract &contract)
{
    QStringList lines;
    if (contract.requiredFields && !contract.requiredFields->isEmpty())
        lines.append(QStringLiteral("Required fields: ") + contract.requiredFields->join(QStringLiteral(", ")));
    if (contract.prohibitedTerms && !contract.prohibitedTerms->isEmpty())
        lines.append(QStringLiteral("Avoid: ") + contract.prohibitedTerms->join(QStringLiteral(", ")));
    if (contract.lengthRange)
        lines.append(QStringLiteral("Length: %1-%2 chars")
                         .arg(contract.lengthRange->lower)
                         .arg(contract.lengthRange->upper));
    if (contract.tone)
        lines.append(QStringLiteral("Tone: ") + *contract.tone);
    if (contract.format)
        lines.append(QStringLiteral("Format: ") + *contract.format);
    return lines;
}

QString TessarynAIService::buildSystemPrompt(const std::optional<SceneCandidate> &candidate,
                                             const std::optional<QString> &userStyle,
                                             const std::optional<QString> &languageStyle,
                                             const std::optional<QString> &cloneSystemPrompt,
                                             const std::optional<QString> &userVoice)
{
    QString prompt = personaPrompt;
    const auto appendTrimmed = [&prompt](const char16_t *header, const std::optional<QString> &text) {
        if (!text)
            return;
        const QString trimmed = text->trimmed();
        if (!trimmed.isEmpty()) {
            prompt += QStringView(header);
            prompt += trimmed;
        }
    };
    appendTrimmed(u"\nClone System Prompt:\n", cloneSystemPrompt);
    appendTrimmed(u"\nUser Voice:\n", userVoice);
    appendTrimmed(u"\nLanguage Style:\n", languageStyle);
    if (candidate) {
        prompt += QStringLiteral("\nScene: ") + candidate->sceneName + u'.';
        const QStringList lines = outputContractLines(candidate->config.outputContract);
        if (!lines.isEmpty())
            prompt += QStringLiteral("\nOutput Contract:\n") + lines.join(u'\n');
    }
    if (userStyle && !userStyle->isEmpty())
        prompt += QStringLiteral("\nUser Style:\n") + *userStyle;
    return prompt;
}

} // namespace tessaryn
