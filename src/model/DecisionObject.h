#pragma once

#include <QJsonObject>
#include <QMap>
#include <QString>
#include <QUuid>

#include <cstdint>
#include <optional>
#include <variant>

namespace tessaryn {

// The values that describe one AI decision. Each record has a JSON form: its field names as
// keys, absent optionals left out; the enumerations are their raw strings.

enum class OutputType { text, image, richPaste };

// How an answer replaces the user's input.
struct ReplacementStrategy {
    enum class Method { replaceSelection, replaceComposition, deleteChars };

    Method method = Method::replaceSelection;
    std::optional<int64_t> deleteCharCount; // with deleteChars: characters to delete

    QJsonObject toJson() const;
    static std::optional<ReplacementStrategy> fromJson(const QJsonValue &value, QString *error = nullptr);
};

struct StyleParameters {
    std::optional<QString> tone;
    std::optional<QString> length;
    std::optional<QString> format;
    std::optional<QString> language;

    // The shared value with nothing set.
    static const StyleParameters &empty();

    QJsonObject toJson() const;
    static std::optional<StyleParameters> fromJson(const QJsonValue &value, QString *error = nullptr);
};

struct SafetyFlags {
    bool containsSensitive = false;
    bool shareAllowed = false;

    QJsonObject toJson() const;
    static std::optional<SafetyFlags> fromJson(const QJsonValue &value, QString *error = nullptr);
};

enum class ImageSize { small, medium, large, wide, tall };

struct ImageSpec {
    QString prompt;
    ImageSize size = ImageSize::large;
    std::optional<QString> style;
    std::optional<QString> negativePrompt;

    QJsonObject toJson() const;
    static std::optional<ImageSpec> fromJson(const QJsonValue &value, QString *error = nullptr);
};

// The result of a decision: a text, an image description or a map of named texts.
// JSON: {"text":{"_0":"hi"}}, {"image":{"_0":{...}}} or {"structured":{"_0":{...}}}.
struct ResultContent {
    using Structured = QMap<QString, QString>;
    std::variant<QString, ImageSpec, Structured> value;

    static ResultContent text(QString text) { return {std::move(text)}; }
    static ResultContent image(ImageSpec spec) { return {std::move(spec)}; }
    static ResultContent structured(Structured map) { return {std::move(map)}; }

    const QString *textValue() const { return std::get_if<QString>(&value); }
    const ImageSpec *imageValue() const { return std::get_if<ImageSpec>(&value); }
    const Structured *structuredValue() const { return std::get_if<Structured>(&value); }

    QJsonObject toJson() const;
    static std::optional<ResultContent> fromJson(const QJsonValue &value, QString *error = nullptr);
};

// One AI decision, identified by its id.
struct DecisionObject {
    QUuid id;
    QString sceneID;
    float sceneConfidence = 0;
    QString intent; // an IntentType raw value or another word
    float intentConfidence = 0;
    bool needsScreenshot = false;
    OutputType outputType = OutputType::text;
    std::optional<QString> templateID;
    StyleParameters style;
    ReplacementStrategy replacementStrategy;
    SafetyFlags safety;
    ResultContent result;
    std::optional<QString> fallback;

    QJsonObject toJson() const;
    static std::optional<DecisionObject> fromJson(const QJsonValue &value, QString *error = nullptr);
};

QString rawValue(OutputType type);
QString rawValue(ReplacementStrategy::Method method);
QString rawValue(ImageSize size);
// Exact, case-sensitive matches of the raw values; any other text gives nothing.
std::optional<OutputType> outputTypeFromRawValue(const QString &text);
std::optional<ReplacementStrategy::Method> replacementMethodFromRawValue(const QString &text);
std::optional<ImageSize> imageSizeFromRawValue(const QString &text);

} // namespace tessaryn
