#include "model/StoredJson.h"

#include <QFile>
#include <QJsonDocument>
#include <QJsonParseError>
#include <QRegularExpression>

#include <QHashFunctions>

#include <chrono>
#include <cmath>

namespace tessaryn {

QDateTime StoredJson::referenceDate()
{
    return QDateTime(QDate(2001, 1, 1), QTime(0, 0), Qt::UTC);
}

namespace {
// Seconds from the Unix epoch to 2001-01-01 00:00:00 UTC.
constexpr double referenceFromUnixEpoch = 978307200.0;
// About 3 million years either side of 2001: well inside what QDateTime and qint64
// milliseconds hold.
constexpr double displayableSeconds = 1e14;
} // namespace

StoredDate StoredDate::now()
{
    const auto sinceEpoch = std::chrono::system_clock::now().time_since_epoch();
    return {std::chrono::duration<double>(sinceEpoch).count() - referenceFromUnixEpoch};
}

StoredDate StoredDate::fromDateTime(const QDateTime &date)
{
    return {double(StoredJson::referenceDate().msecsTo(date)) / 1000.0};
}

QDateTime StoredDate::toDateTime() const
{
    if (!(std::abs(secondsSinceReference) <= displayableSeconds))
        return {};
    return StoredJson::referenceDate().addMSecs(qint64(std::llround(secondsSinceReference * 1000.0)));
}

size_t qHash(StoredDate date, size_t seed)
{
    return ::qHash(date.secondsSinceReference, seed);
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

namespace {
// The tag of a number above 2^63 - 1 while it is held as a QJsonValue. It is new in every
// process and only ever written into documents by this file, so no stored or received text
// can pass for it.
const QString &bigUnsignedTag()
{
    static const QString tag = QStringLiteral("tessaryn-u64-")
                               + QUuid::createUuid().toString(QUuid::WithoutBraces)
                               + QLatin1Char(':');
    return tag;
}

std::optional<uint64_t> taggedUnsigned(const QJsonValue &value)
{
    if (!value.isString())
        return std::nullopt;
    const QString text = value.toString();
    if (!text.startsWith(bigUnsignedTag()))
        return std::nullopt;
    bool ok = false;
    const uint64_t number = QStringView(text).mid(bigUnsignedTag().size()).toULongLong(&ok);
    return ok ? std::optional<uint64_t>(number) : std::nullopt;
}

bool isDigit(char c)
{
    return c >= '0' && c <= '9';
}

// Replaces every integer literal of the document between 2^63 and 2^64 - 1 by its tagged text,
// which the JSON parser keeps exactly. Returns the bytes unchanged when there is none.
QByteArray tagBigUnsigned(const QByteArray &in)
{
    QByteArray out;
    qsizetype copied = 0;
    bool changed = false;
    const qsizetype n = in.size();
    for (qsizetype i = 0; i < n;) {
        const char c = in[i];
        if (c == '"') {
            for (++i; i < n && in[i] != '"'; ++i) {
                if (in[i] == '\\')
                    ++i;
            }
            ++i;
            continue;
        }
        if (c != '-' && !isDigit(c)) {
            ++i;
            continue;
        }
        const qsizetype start = i;
        bool plainDigits = true;
        for (; i < n; ++i) {
            const char d = in[i];
            if (isDigit(d))
                continue;
            if (d == '-' || d == '+' || d == '.' || d == 'e' || d == 'E') {
                plainDigits = false;
                continue;
            }
            break;
        }
        // 2^63 has 19 digits; a leading zero is not JSON and stays for the parser to refuse.
        if (!plainDigits || i - start < 19 || in[start] == '0')
            continue;
        bool ok = false;
        const QByteArray token = in.mid(start, i - start);
        const uint64_t value = token.toULongLong(&ok);
        if (!ok || value <= uint64_t(std::numeric_limits<int64_t>::max()))
            continue;
        out.append(QByteArrayView(in).sliced(copied, start - copied));
        out += '"' + bigUnsignedTag().toLatin1() + token + '"';
        copied = i;
        changed = true;
    }
    if (!changed)
        return in;
    out.append(QByteArrayView(in).sliced(copied));
    return out;
}

// Writes tagged numbers as the plain numbers they stand for.
QByteArray untagBigUnsigned(QByteArray bytes)
{
    const QByteArray quotedTag = '"' + bigUnsignedTag().toLatin1();
    for (qsizetype at = bytes.indexOf(quotedTag); at >= 0; at = bytes.indexOf(quotedTag, at)) {
        const qsizetype digits = at + quotedTag.size();
        const qsizetype end = bytes.indexOf('"', digits);
        if (end < 0)
            break;
        bytes.replace(at, end + 1 - at, bytes.mid(digits, end - digits));
    }
    return bytes;
}
} // namespace

QJsonValue StoredJson::unsignedValue(uint64_t value)
{
    if (value <= uint64_t(std::numeric_limits<int64_t>::max()))
        return QJsonValue(qint64(value));
    return QJsonValue(bigUnsignedTag() + QString::number(value));
}

QByteArray StoredJson::compact(const QJsonObject &object)
{
    return untagBigUnsigned(QJsonDocument(object).toJson(QJsonDocument::Compact));
}

QByteArray StoredJson::compact(const QJsonArray &array)
{
    return untagBigUnsigned(QJsonDocument(array).toJson(QJsonDocument::Compact));
}

std::optional<QJsonValue> StoredJson::parse(const QByteArray &bytes, QString *error)
{
    QJsonParseError parseError;
    const QJsonDocument doc = QJsonDocument::fromJson(tagBigUnsigned(bytes), &parseError);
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
    const auto tagged = taggedUnsigned(value);
    if (!tagged && !value.isDouble())
        return std::nullopt;
    uint64_t u = 0;
    if (tagged) {
        u = *tagged;
    } else if (const auto i = exactInteger(value)) {
        if (*i < 0)
            return std::nullopt;
        u = uint64_t(*i);
    } else {
        // A fraction or exponent form: the parser has only a double.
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
    if (const auto tagged = taggedUnsigned(value))
        return double(*tagged);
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
    if (!value.isString() || taggedUnsigned(value))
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

StoredDate JsonReader::date(const QString &key)
{
    if (!present(key, true))
        return {};
    return optDate(key).value_or(StoredDate());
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

std::optional<StoredDate> JsonReader::optDate(const QString &key)
{
    if (!present(key, false))
        return std::nullopt;
    TESSARYN_READ(StoredJson::toNumber(m_object.value(key)), "a date", std::nullopt)
    return StoredDate{*converted};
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
        const auto text = StoredJson::toString(v);
        if (!text) {
            typeError(key, "an array of strings");
            return std::nullopt;
        }
        out.append(*text);
    }
    return out;
}

#undef TESSARYN_READ

} // namespace tessaryn
