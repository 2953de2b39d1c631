#include "model/DecisionObject.h"

#include "model/StoredJson.h"

#include <QJsonArray>

#include <array>
#include <utility>

namespace tessaryn {

namespace {

template <typename Enum, size_t N>
using RawTable = std::array<std::pair<Enum, const char *>, N>;

constexpr RawTable<OutputType, 3> outputTypes{{
    {OutputType::text, "text"}, {OutputType::image, "image"}, {OutputType::richPaste, "richPaste"}}};

constexpr RawTable<ReplacementStrategy::Method, 3> methods{{
    {ReplacementStrategy::Method::replaceSelection, "replaceSelection"},
    {ReplacementStrategy::Method::replaceComposition, "replaceComposition"},
    {ReplacementStrategy::Method::deleteChars, "deleteChars"}}};

constexpr RawTable<ImageSize, 5> imageSizes{{{ImageSize::small, "256x256"},
                                             {ImageSize::medium, "512x512"},
                                             {ImageSize::large, "1024x1024"},
                                             {ImageSize::wide, "1792x1024"},
                                             {ImageSize::tall, "1024x1792"}}};

template <typename Enum, size_t N>
QString toRaw(const RawTable<Enum, N> &table, Enum value)
{
    for (const auto &[e, raw] : table)
        if (e == value)
            return QString::fromLatin1(raw);
    return {};
}

template <typename Enum, size_t N>
std::optional<Enum> fromRaw(const RawTable<Enum, N> &table, const QString &text)
{
    for (const auto &[e, raw] : table)
        if (text == QLatin1String(raw))
            return e;
    return std::nullopt;
}

// Reads a required raw-value enumeration.
template <typename Enum, size_t N>
Enum readRaw(JsonReader &r, const QString &key, const RawTable<Enum, N> &table)
{
    const QString text = r.string(key);
    if (!r.ok())
        return table[0].first;
    const auto value = fromRaw(table, text);
    if (!value) {
        r.fail(QStringLiteral("\"%1\" has no case \"%2\"").arg(key, text));
        return table[0].first;
    }
    return *value;
}

// Decodes a nested record into *out; a failure sticks to the outer reader.
template <typename T>
void readNested(JsonReader &r, const QString &key, T &out)
{
    const QJsonObject object = r.objectValue(key);
    if (!r.ok())
        return;
    QString error;
    if (auto value = T::fromJson(object, &error))
        out = std::move(*value);
    else
        r.fail(error);
}

} // namespace

QString rawValue(OutputType type) { return toRaw(outputTypes, type); }
QString rawValue(ReplacementStrategy::Method method) { return toRaw(methods, method); }
QString rawValue(ImageSize size) { return toRaw(imageSizes, size); }
std::optional<OutputType> outputTypeFromRawValue(const QString &text) { return fromRaw(outputTypes, text); }
std::optional<ReplacementStrategy::Method> replacementMethodFromRawValue(const QString &text)
{
    return fromRaw(methods, text);
}
std::optional<ImageSize> imageSizeFromRawValue(const QString &text) { return fromRaw(imageSizes, text); }

QJsonObject ReplacementStrategy::toJson() const
{
    QJsonObject out{{QStringLiteral("method"), rawValue(method)}};
    if (deleteCharCount)
        out.insert(QStringLiteral("deleteCharCount"), qint64(*deleteCharCount));
    return out;
}

std::optional<ReplacementStrategy> ReplacementStrategy::fromJson(const QJsonValue &value, QString *error)
{
    JsonReader r = JsonReader::fromValue(value, QStringLiteral("ReplacementStrategy"));
    ReplacementStrategy s;
    s.method = readRaw(r, QStringLiteral("method"), methods);
    s.deleteCharCount = r.optInteger(QStringLiteral("deleteCharCount"));
    return r.result(s, error);
}

const StyleParameters &StyleParameters::empty()
{
    static const StyleParameters none;
    return none;
}

QJsonObject StyleParameters::toJson() const
{
    QJsonObject out;
    StoredJson::putOptional(out, QStringLiteral("tone"), tone);
    StoredJson::putOptional(out, QStringLiteral("length"), length);
    StoredJson::putOptional(out, QStringLiteral("format"), format);
    StoredJson::putOptional(out, QStringLiteral("language"), language);
    return out;
}

std::optional<StyleParameters> StyleParameters::fromJson(const QJsonValue &value, QString *error)
{
    JsonReader r = JsonReader::fromValue(value, QStringLiteral("StyleParameters"));
    StyleParameters s;
    s.tone = r.optString(QStringLiteral("tone"));
    s.length = r.optString(QStringLiteral("length"));
    s.format = r.optString(QStringLiteral("format"));
    s.language = r.optString(QStringLiteral("language"));
    return r.result(s, error);
}

QJsonObject SafetyFlags::toJson() const
{
    return {{QStringLiteral("containsSensitive"), containsSensitive},
            {QStringLiteral("shareAllowed"), shareAllowed}};
}

std::optional<SafetyFlags> SafetyFlags::fromJson(const QJsonValue &value, QString *error)
{
    JsonReader r = JsonReader::fromValue(value, QStringLiteral("SafetyFlags"));
    SafetyFlags s;
    s.containsSensitive = r.boolean(QStringLiteral("containsSensitive"));
    s.shareAllowed = r.boolean(QStringLiteral("shareAllowed"));
    return r.result(s, error);
}

QJsonObject ImageSpec::toJson() const
{
    QJsonObject out{{QStringLiteral("prompt"), prompt}, {QStringLiteral("size"), rawValue(size)}};
    StoredJson::putOptional(out, QStringLiteral("style"), style);
    StoredJson::putOptional(out, QStringLiteral("negativePrompt"), negativePrompt);
    return out;
}

std::optional<ImageSpec> ImageSpec::fromJson(const QJsonValue &value, QString *error)
{
    JsonReader r = JsonReader::fromValue(value, QStringLiteral("ImageSpec"));
    ImageSpec s;
    s.prompt = r.string(QStringLiteral("prompt"));
    s.size = readRaw(r, QStringLiteral("size"), imageSizes);
    s.style = r.optString(QStringLiteral("style"));
    s.negativePrompt = r.optString(QStringLiteral("negativePrompt"));
    return r.result(s, error);
}

QJsonObject ResultContent::toJson() const
{
    const auto wrap = [](const char *name, const QJsonValue &payload) {
        return QJsonObject{{QLatin1String(name), QJsonObject{{QStringLiteral("_0"), payload}}}};
    };
    if (const auto *text = textValue())
        return wrap("text", *text);
    if (const auto *spec = imageValue())
        return wrap("image", spec->toJson());
    QJsonObject map;
    for (auto it = structuredValue()->cbegin(); it != structuredValue()->cend(); ++it)
        map.insert(it.key(), it.value());
    return wrap("structured", map);
}

std::optional<ResultContent> ResultContent::fromJson(const QJsonValue &value, QString *error)
{
    JsonReader r = JsonReader::fromValue(value);
    if (!r.ok())
        return r.result(ResultContent{}, error);
    const QStringList cases{QStringLiteral("text"), QStringLiteral("image"), QStringLiteral("structured")};
    QString found;
    int count = 0;
    for (const QString &name : cases) {
        if (r.object().contains(name)) {
            found = name;
            ++count;
        }
    }
    if (count != 1) {
        r.fail(QStringLiteral("Invalid number of keys found, expected one."));
        return r.result(ResultContent{}, error);
    }
    JsonReader payload(r.object().value(found).toObject(), QStringLiteral("ResultContent.") + found);
    if (!r.object().value(found).isObject())
        payload.fail(QStringLiteral("expected an object"));
    ResultContent result;
    if (found == QLatin1String("text")) {
        result.value = payload.string(QStringLiteral("_0"));
    } else if (found == QLatin1String("image")) {
        ImageSpec spec;
        readNested(payload, QStringLiteral("_0"), spec);
        result.value = spec;
    } else {
        const QJsonObject map = payload.objectValue(QStringLiteral("_0"));
        Structured structured;
        for (auto it = map.begin(); it != map.end() && payload.ok(); ++it) {
            if (!it.value().isString())
                payload.fail(QStringLiteral("\"%1\" is not a string").arg(it.key()));
            structured.insert(it.key(), it.value().toString());
        }
        result.value = structured;
    }
    return payload.result(result, error);
}

QJsonObject DecisionObject::toJson() const
{
    QJsonObject out;
    out.insert(QStringLiteral("id"), StoredJson::encodeUuid(id));
    out.insert(QStringLiteral("sceneID"), sceneID);
    out.insert(QStringLiteral("sceneConfidence"), double(sceneConfidence));
    out.insert(QStringLiteral("intent"), intent);
    out.insert(QStringLiteral("intentConfidence"), double(intentConfidence));
    out.insert(QStringLiteral("needsScreenshot"), needsScreenshot);
    out.insert(QStringLiteral("outputType"), rawValue(outputType));
    StoredJson::putOptional(out, QStringLiteral("templateID"), templateID);
    out.insert(QStringLiteral("style"), style.toJson());
    out.insert(QStringLiteral("replacementStrategy"), replacementStrategy.toJson());
    out.insert(QStringLiteral("safety"), safety.toJson());
    out.insert(QStringLiteral("result"), result.toJson());
    StoredJson::putOptional(out, QStringLiteral("fallback"), fallback);
    return out;
}

std::optional<DecisionObject> DecisionObject::fromJson(const QJsonValue &value, QString *error)
{
    JsonReader r = JsonReader::fromValue(value, QStringLiteral("DecisionObject"));
    DecisionObject d;
    d.id = r.uuid(QStringLiteral("id"));
    d.sceneID = r.string(QStringLiteral("sceneID"));
    d.sceneConfidence = float(r.number(QStringLiteral("sceneConfidence")));
    d.intent = r.string(QStringLiteral("intent"));
    d.intentConfidence = float(r.number(QStringLiteral("intentConfidence")));
    d.needsScreenshot = r.boolean(QStringLiteral("needsScreenshot"));
    d.outputType = readRaw(r, QStringLiteral("outputType"), outputTypes);
    d.templateID = r.optString(QStringLiteral("templateID"));
    readNested(r, QStringLiteral("style"), d.style);
    readNested(r, QStringLiteral("replacementStrategy"), d.replacementStrategy);
    readNested(r, QStringLiteral("safety"), d.safety);
    readNested(r, QStringLiteral("result"), d.result);
    d.fallback = r.optString(QStringLiteral("fallback"));
    return r.result(d, error);
}

} // namespace tessaryn
