#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QJsonArray>
#include <QJsonObject>
#include <QJsonValue>
#include <QList>
#include <QString>
#include <QUuid>

#include <cstdint>
#include <limits>
#include <optional>

namespace tessaryn {

// An instant in its stored form: seconds since 2001-01-01 00:00:00 UTC, as the double that was
// read or will be written. Keeping that double, rather than a QDateTime (whole milliseconds in
// a bounded range), brings every stored instant back exactly as it was written.
struct StoredDate {
    double secondsSinceReference = 0;

    static StoredDate now();
    static StoredDate fromDateTime(const QDateTime &date);
    // To the nearest millisecond; an invalid QDateTime when the instant is beyond its range.
    QDateTime toDateTime() const;

    bool operator==(const StoredDate &) const = default;
};

size_t qHash(StoredDate date, size_t seed = 0);

// The stored JSON form of every record Tessaryn writes: compact documents, dates as seconds
// since 2001-01-01 00:00:00 UTC, UUIDs as upper-case text, absent optionals left out. Readers
// ignore unknown keys, and a value of the wrong type fails the whole document.
class StoredJson {
public:
    static QDateTime referenceDate();
    static QString encodeUuid(const QUuid &uuid);
    // Accepts the canonical 8-4-4-4-12 form in either case; anything else gives nothing.
    static std::optional<QUuid> decodeUuid(const QString &text);

    // A whole number of 64 unsigned bits as a JSON value. QJsonValue holds integers only up to
    // 2^63 - 1; a larger one is carried as a text tagged for this process, which parse() makes
    // from the number it reads and compact() writes as that number again, so that it is never
    // rounded through a double. toUnsigned() and toNumber() read it; toString() refuses it.
    static QJsonValue unsignedValue(uint64_t value);

    static QByteArray compact(const QJsonObject &object);
    static QByteArray compact(const QJsonArray &array);

    // Parses a whole document. On failure returns nothing and sets *error.
    static std::optional<QJsonValue> parse(const QByteArray &bytes, QString *error = nullptr);

    // Reads and parses a whole file. On failure returns nothing and sets *error.
    static std::optional<QJsonValue> readFile(const QString &path, QString *error = nullptr);

    // Decodes a JSON array with T::fromJson for each element; one bad element fails the whole
    // list, and *error names its position.
    template <typename T>
    static std::optional<QList<T>> decodeArray(const QJsonValue &value, QString *error = nullptr)
    {
        if (!value.isArray()) {
            if (error)
                *error = QStringLiteral("expected an array");
            return std::nullopt;
        }
        const QJsonArray array = value.toArray();
        QList<T> out;
        out.reserve(array.size());
        for (qsizetype i = 0; i < array.size(); ++i) {
            QString elementError;
            auto element = T::fromJson(array.at(i), &elementError);
            if (!element) {
                if (error)
                    *error = QStringLiteral("element %1: %2").arg(i).arg(elementError);
                return std::nullopt;
            }
            out.append(std::move(*element));
        }
        return out;
    }

    template <typename T>
    static QJsonArray encodeArray(const QList<T> &values)
    {
        QJsonArray array;
        for (const T &value : values)
            array.append(value.toJson());
        return array;
    }

    // Strict conversions of one value. An integer takes 1920 and 1920.0 but not 1920.5, a
    // boolean or a string; a boolean takes only true and false; a number takes any JSON number.
    static std::optional<int64_t> toInteger(const QJsonValue &value,
                                            int64_t min = std::numeric_limits<int64_t>::min(),
                                            int64_t max = std::numeric_limits<int64_t>::max());
    static std::optional<uint64_t> toUnsigned(const QJsonValue &value,
                                              uint64_t max = std::numeric_limits<uint64_t>::max());
    static std::optional<double> toNumber(const QJsonValue &value);
    static std::optional<bool> toBool(const QJsonValue &value);
    static std::optional<QString> toString(const QJsonValue &value);

    static void putOptional(QJsonObject &object, const QString &key,
                            const std::optional<QString> &value);
};

// Reads the fields of one JSON object under the stored-form rules. The first failure sticks:
// later reads return defaults and ok() stays false, so a decoder can read every field and
// check once at the end. Required reads fail on a missing key, null or a wrong type; optional
// reads give nothing for a missing key or null and fail on a wrong type.
class JsonReader {
public:
    explicit JsonReader(QJsonObject object, QString context = {});
    static JsonReader fromValue(const QJsonValue &value, const QString &context = {});

    bool ok() const { return m_error.isEmpty(); }
    const QString &error() const { return m_error; }
    void fail(const QString &message);
    const QJsonObject &object() const { return m_object; }

    // The decoded value when every read succeeded; otherwise nothing, with *error set.
    template <typename T>
    std::optional<T> result(T value, QString *error = nullptr) const
    {
        if (!ok()) {
            if (error)
                *error = m_error;
            return std::nullopt;
        }
        return value;
    }

    bool contains(const QString &key) const; // present and not null

    QString string(const QString &key);
    int64_t integer(const QString &key, int64_t min = std::numeric_limits<int64_t>::min(),
                    int64_t max = std::numeric_limits<int64_t>::max());
    uint64_t unsignedInteger(const QString &key,
                             uint64_t max = std::numeric_limits<uint64_t>::max());
    double number(const QString &key);
    bool boolean(const QString &key);
    StoredDate date(const QString &key);
    QUuid uuid(const QString &key);
    QJsonObject objectValue(const QString &key);
    QJsonArray array(const QString &key);
    QStringList stringList(const QString &key);

    std::optional<QString> optString(const QString &key);
    std::optional<int64_t> optInteger(const QString &key,
                                      int64_t min = std::numeric_limits<int64_t>::min(),
                                      int64_t max = std::numeric_limits<int64_t>::max());
    std::optional<uint64_t> optUnsigned(const QString &key,
                                        uint64_t max = std::numeric_limits<uint64_t>::max());
    std::optional<double> optNumber(const QString &key);
    std::optional<bool> optBool(const QString &key);
    std::optional<StoredDate> optDate(const QString &key);
    std::optional<QUuid> optUuid(const QString &key);
    std::optional<QJsonObject> optObject(const QString &key);
    std::optional<QJsonArray> optArray(const QString &key);
    std::optional<QStringList> optStringList(const QString &key);

private:
    bool present(const QString &key, bool required);
    void typeError(const QString &key, const char *expected);

    QJsonObject m_object;
    QString m_context;
    QString m_error;
};

} // namespace tessaryn
