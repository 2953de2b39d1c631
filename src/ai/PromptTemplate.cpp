#include "ai/PromptTemplate.h"

#include <QJsonArray>
#include <QLocale>

#include <cmath>

namespace tessaryn {

const QStringList PromptTemplate::promptTemplateSectionOrder = {
    QStringLiteral("meta"), QStringLiteral("scene"), QStringLiteral("lighting"),
    QStringLiteral("camera_perspective"), QStringLiteral("subject"),
    QStringLiteral("environmental_details"), QStringLiteral("aesthetic_intent")};

const QString PromptTemplate::architectPrompt = QString::fromUtf8(R"PROMPT(You are an image prompt architect. Convert the user request into a structured JSON prompt.
Return a single JSON object with the following top-level keys:
meta, scene, lighting, camera_perspective, subject, environmental_details, aesthetic_intent

Rules:
- Use English values unless the user explicitly asks for another language.
- Add concrete visual details (lighting, composition, camera, atmosphere) without contradicting the request.
- If a field is unknown, infer a reasonable default that does not contradict the request. Use empty strings/arrays only when truly not applicable.
- Use arrays of short phrases for list fields.
- Output JSON only.

Schema (replace placeholders with real values):
{
  "meta": {
    "aspect_ratio": "<...>",
    "resolution": "<...>",
    "quality": "<...>",
    "camera": "<...>",
    "lens": "<...>",
    "style": "<...>",
    "upload_feel": "<...>"
  },
  "scene": {
    "location": "<...>",
    "specific_vibe": "<...>",
    "environment": ["<...>"],
    "time": "<...>",
    "atmosphere": "<...>"
  },
  "lighting": {
    "type": "<...>",
    "direction": "<...>",
    "color_temperature": "<...>",
    "effect": ["<...>"]
  },
  "camera_perspective": {
    "pov": "<...>",
    "angle": "<...>",
    "distance": "<...>",
    "framing": "<...>",
    "imperfections": ["<...>"]
  },
  "subject": {
    "gender": "<...>",
    "age": "<...>",
    "ethnicity": "<...>",
    "body": {
      "type": "<...>",
      "waist": "<...>",
      "hips": "<...>",
      "ass": "<...>",
      "chest": "<...>",
      "legs": "<...>",
      "posture": "<...>"
    },
    "skin": {
      "tone": "<...>",
      "texture": "<...>",
      "details": ["<...>"]
    },
    "hair": {
      "color": "<...>",
      "length": "<...>",
      "style": "<...>",
      "state": "<...>",
      "behavior": "<...>"
    },
    "face": {
      "expression": "<...>",
      "eyes": "<...>",
      "lips": "<...>",
      "makeup": "<...>",
      "vibe": "<...>"
    },
    "pose": {
      "stance": "<...>",
      "feet": "<...>",
      "hips": "<...>",
      "upper_body": "<...>",
      "arms": {
        "one_hand": "<...>",
        "other_hand": "<...>"
      }
    },
    "outfit": {
      "top": {
        "type": "<...>",
        "color": "<...>",
        "fit": "<...>",
        "detail": "<...>"
      },
      "bottom": {
        "type": "<...>",
        "color": "<...>",
        "fit": "<...>",
        "detail": "<...>"
      }
    }
  },
  "environmental_details": {
    "sand": "<...>",
    "water": "<...>",
    "background_people": "<...>",
    "air": "<...>"
  },
  "aesthetic_intent": ["<...>"]
})PROMPT");

const QString PromptTemplate::architectSafetyLine =
    QStringLiteral("- Do not include nudity, sexual content, or NSFW elements.");

const QString PromptTemplate::optimizerPrompt = QString::fromUtf8(R"PROMPT(你是一个图片提示词优化专家。将用户的图片描述转换为高质量的英文提示词。

规则：
1. 输出必须是英文
2. 加入细节描述：光线、风格、构图等
3. 使用专业的AI绘图提示词格式
4. 保持简洁，不超过200字符
5. 只输出优化后的提示词，不要其他解释

示例：
输入：画一只可爱的猫
输出：A cute fluffy cat with big eyes, soft lighting, digital art style, warm colors, detailed fur texture)PROMPT");

const QString PromptTemplate::optimizerSafetyRule = QStringLiteral("6. 禁止NSFW/裸体/色情内容");

QString PromptTemplate::architectSystemPrompt(bool safe)
{
    return safe ? architectPrompt + u'\n' + architectSafetyLine : architectPrompt;
}

QString PromptTemplate::optimizerSystemPrompt(bool safe)
{
    return safe ? optimizerPrompt + u'\n' + optimizerSafetyRule : optimizerPrompt;
}

bool PromptTemplate::hasTemplateSections(const QJsonObject &templateObject)
{
    int found = 0;
    for (const QString &key : promptTemplateSectionOrder) {
        if (templateObject.contains(key))
            ++found;
    }
    return found >= 2;
}

namespace {

QString labelOf(const QString &key)
{
    QString label = key;
    label.replace(u'_', u' ');
    return label;
}

QString numberText(double value)
{
    // Whole numbers as integers (never in exponent form), others in their shortest form.
    if (value == static_cast<double>(static_cast<long long>(value)) && std::abs(value) < 1e18)
        return QString::number(static_cast<long long>(value));
    return QString::number(value, 'g', QLocale::FloatingPointShortest);
}

void appendPhrase(QStringList &out, const QString &label, const QString &text)
{
    const QString t = text.trimmed();
    if (t.isEmpty())
        return;
    out.append(label.isEmpty() ? t : (label + u' ' + t).trimmed());
}

void collectPhrases(const QJsonValue &value, const QString &label, QStringList &out)
{
    switch (value.type()) {
    case QJsonValue::String:
        appendPhrase(out, label, value.toString());
        break;
    case QJsonValue::Double:
        appendPhrase(out, label, numberText(value.toDouble()));
        break;
    case QJsonValue::Array:
        for (const QJsonValue &element : value.toArray())
            collectPhrases(element, QString(), out);
        break;
    case QJsonValue::Object: {
        const QJsonObject object = value.toObject();
        for (auto it = object.begin(); it != object.end(); ++it) {
            const QJsonValue member = it.value();
            if (member.isString() || member.isDouble())
                collectPhrases(member, labelOf(it.key()), out);
            else if (member.isArray() || member.isObject())
                collectPhrases(member, QString(), out);
        }
        break;
    }
    default:
        break;
    }
}

} // namespace

std::optional<QString> PromptTemplate::flattenPromptTemplate(const QJsonObject &templateObject)
{
    QStringList phrases;
    for (const QString &key : promptTemplateSectionOrder) {
        if (templateObject.contains(key))
            collectPhrases(templateObject.value(key), QString(), phrases);
    }
    for (auto it = templateObject.begin(); it != templateObject.end(); ++it) {
        if (!promptTemplateSectionOrder.contains(it.key()))
            collectPhrases(it.value(), labelOf(it.key()), phrases);
    }
    if (phrases.isEmpty())
        return std::nullopt;
    return phrases.join(QStringLiteral(", "));
}

} // namespace tessaryn
