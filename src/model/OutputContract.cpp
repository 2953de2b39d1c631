#include "model/OutputContract.h"

#include "model/StoredJson.h"

namespace tessaryn {

QJsonObject OutputContract::toJson() const
{
    QJsonObject out;
    if (requiredFields)
        out.insert(QStringLiteral("requiredFields"), QJsonArray::fromStringList(*requiredFields));
    if (prohibitedTerms)
        out.insert(QStringLiteral("prohibitedTerms"), QJsonArray::fromStringList(*prohibitedTerms));
    if (lengthRange) {
        out.insert(QStringLiteral("lengthMin"), qint64(lengthRange->lower));
        out.insert(QStringLiteral("lengthMax"), qint64(lengthRange->upper));
    }
    StoredJson::putOptional(out, QStringLiteral("tone"), tone);
    StoredJson::putOptional(out, QStringLiteral("format"), format);
    return out;
}

std::optional<OutputContract> OutputContract::fromJson(const QJsonValue &value, QString *error)
{
    JsonReader r = JsonReader::fromValue(value, QStringLiteral("OutputContract"));
    OutputContract contract;
    contract.requiredFields = r.optStringList(QStringLiteral("requiredFields"));
    contract.prohibitedTerms = r.optStringList(QStringLiteral("prohibitedTerms"));
    // The maximum is only looked at when there is a minimum; one bound alone is no range.
    if (const auto lower = r.optInteger(QStringLiteral("lengthMin"))) {
        if (const auto upper = r.optInteger(QStringLiteral("lengthMax"))) {
            if (*upper < *lower)
                r.fail(QStringLiteral("Cannot form a length range with lengthMax %1 below lengthMin %2")
                           .arg(*upper)
                           .arg(*lower));
            else
                contract.lengthRange = LengthRange{*lower, *upper};
        }
    }
    contract.tone = r.optString(QStringLiteral("tone"));
    contract.format = r.optString(QStringLiteral("format"));
    return r.result(std::move(contract), error);
}

} // namespace tessaryn
