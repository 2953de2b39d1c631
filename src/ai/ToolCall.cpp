#include "ai/ReplyJSON.h"
#include "ai/TessarynAIService.h"

#include <QJsonObject>

namespace tessaryn {

bool TessarynAIService::isImageToolName(const QString &name)
{
    return name.contains(QLatin1String("text2im")) || name.contains(QLatin1String("text2img"))
        || name.contains(QLatin1String("dalle")) || name == QLatin1String("image")
        || name == QLatin1String("draw");
}

std::optional<QString> TessarynAIService::promptFromToolInput(const std::optional<QJsonValue> &input)
{
    if (!input)
        return std::nullopt;
    if (input->isObject()) {
        const QJsonObject object = input->toObject();
        for (const char *key : {"prompt", "text", "query"}) {
            if (auto value = trimmedStringValue(object.value(QLatin1String(key))))
                return value;
        }
        return std::nullopt;
    }
    if (input->isString()) {
        const QString text = input->toString();
        if (auto object = parseJSONDictionary(text))
            return promptFromToolInput(QJsonValue(*object));
        const QString trimmed = text.trimmed();
        if (trimmed.isEmpty())
            return std::nullopt;
        return trimmed;
    }
    return std::nullopt;
}

std::optional<QString> TessarynAIService::imagePromptFromToolCall(const QString &reply)
{
    const auto object = firstJSONObject(reply);
    if (!object)
        return std::nullopt;

    std::optional<QString> name;
    for (const char *key : {"action", "tool", "name"}) {
        if ((name = trimmedStringValue(object->value(QLatin1String(key)))))
            break;
    }
    if (!name || !isImageToolName(name->toLower()))
        return std::nullopt;

    for (const char *key : {"action_input", "actionInput", "input", "arguments"}) {
        const QLatin1String k(key);
        if (object->contains(k)) {
            if (auto prompt = promptFromToolInput(object->value(k)))
                return prompt;
            break;
        }
    }
    if (!object->contains(QLatin1String("prompt")))
        return std::nullopt;
    return promptFromToolInput(object->value(QLatin1String("prompt")));
}

} // namespace tessaryn
