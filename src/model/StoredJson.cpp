#include "model/StoredJson.h"

#include <QFile>
#include <QJsonDocument>
#include <QJsonParseError>
#include <QRegularExpression>

#include <cmath>

namespace tessaryn {

QDateTime StoredJson::referenceDate()
{
    return QDateTime(QDate(2001, 1, 1), QTime(0, 0), Qt::UTC);
}

double StoredJson::encodeDate(const QDateTime &date)
{
    return double(referenceDate().msecsTo(date)) / 1000.0;
}

QDateTime StoredJson::decodeDate(double secondsSinceReference)
{
    return referenceDate().addMSecs(qint64(std::llround(secondsSinceReference * 1000.0)));
}

QString StoredJson::encodeUuid(const QUuid &uuid)
{
    return uuid.toString(QUuid::WithoutBraces).toUpper();
}

std::optional<QUuid> StoredJson::decodeUuid(const QString &text)
{
    static const QRegularExpression form(QStringLiteral(
        "^[0-9A-Fa-f]{8}-[0-9A-Fa-f]{4}-[0-9A-Fa-f]{4}-[0-9A-Fa-f]{4}-[0-9A-Fa-f]{12}$"));
    if (!form.match(text).hasMatch())
        return std::nullopt;
    return QUuid::fromString(text);
}

QByteArray StoredJson::compact(const QJsonObject &object)
{
    return QJsonDocument(object).toJson(QJsonDocument::Compact);
}

QByteArray StoredJson::compact(const QJsonArray &array)
{
    return QJsonDocument(array).toJson(QJsonDocument::Compact);
}

std::optional<QJsonValue> StoredJson::parse(const QByteArray &bytes, QString *error)
{
    QJsonParseError parseError;
    const QJsonDocument doc = QJsonDocument::fromJson(bytes, &parseError);
    if (parseError.error != QJsonParseError::NoError) {
        if (error)
            *error = parseError.errorString();
        return std::nullopt;
    }
    if (doc.isObject())
        return QJsonValue(doc.object());
    if (doc.isArray())
        return QJsonValue(doc.array());
    if (error)
        *error = QStringLiteral("empty document");
    return std::nullopt;
}

std::optional<QJsonValue> StoredJson::readFile(const QString &path, QString *error)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        if (error)
            *error = file.errorString();
        return std::nullopt;
    }
    return parse(file.readAll(), error);
}

namespace {
// The exact value of a whole number that fits 64 signed bits. The parser keeps such numbers
// as integers, so reading them through a double would round values beyond 2^53 and reject
// the largest one.
std::optional<int64_t> exactInteger(const QJsonValue &value)
{
    if (!value.isDouble())
        return std::nullopt;
    const qint64 first = value.toInteger(0);
    if (first == 0 && value.toInteger(1) != 0)
        return std::nullopt;
    return first;
}
} // namespace

std::optional<int64_t> StoredJson::toInteger(const QJsonValue &value, int64_t min, int64_t max)
{
    const auto i = exactInteger(value);
    if (!i || *i < min || *i > max)
        return std::nullopt;
    return i;
}

std::optional<uint64_t> StoredJson::toUnsigned(const QJsonValue &value, uint64_t max)
{
    if (!value.isDouble())
        return std::nullopt;
    uint64_t u = 0;
    if (const auto i = exactInteger(value)) {
        if (*i < 0)
            return std::nullopt;
        u = uint64_t(*i);
    } else {
        // Above 2^63 the parser has only a double.
        const double d = value.toDouble();
        if (!std::isfinite(d) || std::trunc(d) != d || d < 0 || d >= 18446744073709551616.0)
            return std::nullopt;
        u = uint64_t(d);
    }
    if (u > max)
        return std::nullopt;
    return u;
}

std::optional<double> StoredJson::toNumber(const QJsonValue &value)
{
    if (!value.isDouble())
        return std::nullopt;
    return value.toDouble();
}

std::optional<bool> StoredJson::toBool(const QJsonValue &value)
{
    if (!value.isBool())
        return std::nullopt;
    return value.toBool();
}

std::optional<QString> StoredJson::toString(const QJsonValue &value)
{
    if (!value.isString())
        return std::nullopt;
    return value.toString();
}

void StoredJson::putOptional(QJsonObject &object, const QString &key,
                             const std::optional<QString> &value)
{
    if (value)
        object.insert(key, *value);
}

JsonReader::JsonReader(QJsonObject object, QString context)
    : m_object(std::move(object)), m_context(std::move(context))
{
}

JsonReader JsonReader::fromValue(const QJsonValue &value, const QString &context)
{
    JsonReader reader(value.toObject(), context);
    if (!value.isObject())
        reader.fail(QStringLiteral("expected an object"));
    return reader;
}

void JsonReader::fail(const QString &message)
{
    if (!m_error.isEmpty())
        return;
    m_error = m_context.isEmpty() ? message : m_context + QStringLiteral(": ") + message;
}

bool JsonReader::contains(const QString &key) const
{
    const auto it = m_object.constFind(key);
    return it != m_object.constEnd() && !it->isNull() && !it->isUndefined();
}

bool JsonReader::present(const QString &key, bool required)
{
    if (!ok())
        return false;
    if (contains(key))
        return true;
    if (required)
        fail(m_object.contains(key) ? QStringLiteral("\"%1\" is null").arg(key)
                                    : QStringLiteral("missing \"%1\"").arg(key));
    return false;
}

void JsonReader::typeError(const QString &key, const char *expected)
{
    fail(QStringLiteral("\"%1\" is not %2").arg(key, QLatin1String(expected)));
}

#define TESSARYN_READ(call, expected, fallback)                                                    \
    auto converted = call;                                                                         \
    if (!converted) {                                                                              \
        typeError(key, expected);                                                                  \
        return fallback;                                                                           \
    }

QString JsonReader::string(const QString &key)
{
    if (!present(key, true))
        return {};
    return optString(key).value_or(QString());
}

int64_t JsonReader::integer(const QString &key, int64_t min, int64_t max)
{
    if (!present(key, true))
        return 0;
    return optInteger(key, min, max).value_or(0);
}

uint64_t JsonReader::unsignedInteger(const QString &key, uint64_t max)
{
    if (!present(key, true))
        return 0;
    return optUnsigned(key, max).value_or(0);
}

double JsonReader::number(const QString &key)
{
    if (!present(key, true))
        return 0;
    return optNumber(key).value_or(0);
}

bool JsonReader::boolean(const QString &key)
{
    if (!present(key, true))
        return false;
    return optBool(key).value_or(false);
}

QDateTime JsonReader::date(const QString &key)
{
    if (!present(key, true))
        return {};
    return optDate(key).value_or(QDateTime());
}

QUuid JsonReader::uuid(const QString &key)
{
    if (!present(key, true))
        return {};
    return optUuid(key).value_or(QUuid());
}

QJsonObject JsonReader::objectValue(const QString &key)
{
    if (!present(key, true))
        return {};
    return optObject(key).value_or(QJsonObject());
}

QJsonArray JsonReader::array(const QString &key)
{
    if (!present(key, true))
        return {};
    return optArray(key).value_or(QJsonArray());
}

QStringList JsonReader::stringList(const QString &key)
{
    if (!present(key, true))
        return {};
    return optStringList(key).value_or(QStringList());
}

std::optional<QString> JsonReader::optString(const QString &key)
{
    if (!present(key, false))
        return std::nullopt;
    TESSARYN_READ(StoredJson::toString(m_object.value(key)), "a string", std::nullopt)
    return converted;
}

std::optional<int64_t> JsonReader::optInteger(const QString &key, int64_t min, int64_t max)
{
    if (!present(key, false))
        return std::nullopt;
    TESSARYN_READ(StoredJson::toInteger(m_object.value(key), min, max), "an integer in range",
                  std::nullopt)
    return converted;
}

std::optional<uint64_t> JsonReader::optUnsigned(const QString &key, uint64_t max)
{
    if (!present(key, false))
        return std::nullopt;
    TESSARYN_READ(StoredJson::toUnsigned(m_object.value(key), max),
                  "an unsigned integer in range", std::nullopt)
    return converted;
}

std::optional<double> JsonReader::optNumber(const QString &key)
{
    if (!present(key, false))
        return std::nullopt;
    TESSARYN_READ(StoredJson::toNumber(m_object.value(key)), "a number", std::nullopt)
    return converted;
}

std::optional<bool> JsonReader::optBool(const QString &key)
{
    if (!present(key, false))
        return std::nullopt;
    TESSARYN_READ(StoredJson::toBool(m_object.value(key)), "a boolean", std::nullopt)
    return converted;
}

std::optional<QDateTime> JsonReader::optDate(const QString &key)
{
    if (!present(key, false))
        return std::nullopt;
    TESSARYN_READ(StoredJson::toNumber(m_object.value(key)), "a date", std::nullopt)
    return StoredJson::decodeDate(*converted);
}

std::optional<QUuid> JsonReader::optUuid(const QString &key)
{
    if (!present(key, false))
        return std::nullopt;
    TESSARYN_READ(StoredJson::toString(m_object.value(key)), "a UUID", std::nullopt)
    const auto uuid = StoredJson::decodeUuid(*converted);
    if (!uuid) {
        typeError(key, "a UUID");
        return std::nullopt;
    }
    return uuid;
}

std::optional<QJsonObject> JsonReader::optObject(const QString &key)
{
    if (!present(key, false))
        return std::nullopt;
    const QJsonValue value = m_object.value(key);
    if (!value.isObject()) {
        typeError(key, "an object");
        return std::nullopt;
    }
    return value.toObject();
}

std::optional<QJsonArray> JsonReader::optArray(const QString &key)
{
    if (!present(key, false))
        return std::nullopt;
    const QJsonValue value = m_object.value(key);
    if (!value.isArray()) {
        typeError(key, "an array");
        return std::nullopt;
    }
    return value.toArray();
}

std::optional<QStringList> JsonReader::optStringList(const QString &key)
{
    const auto values = optArray(key);
    if (!values)
        return std::nullopt;
    QStringList out;
    out.reserve(values->size());
    for (const QJsonValue &v : *values) {
        if (!v.isString()) {
            typeError(key, "an array of strings");
            return std::nullopt;
        }
        out.append(v.toString());
    }
    return out;
}

#undef TESSARYN_READ

} // namespace tessaryn
