#pragma once

#include <QList>
#include <QString>

#include <optional>

namespace tessaryn {

// The fixed vocabulary of intents, in display order.
enum class IntentType {
    rewrite,
    polish,
    expand,
    continue_,
    summarize,
    translate,
    reply,
    draw,
    image,
    extract,
    code,
    explain,
};

QString rawValue(IntentType intent);
// Exact, case-sensitive match of a raw value; anything else gives nothing.
std::optional<IntentType> intentTypeFromRawValue(const QString &text);
// The Chinese display name shown by the history page.
QString displayName(IntentType intent);
const QList<IntentType> &allIntentTypes();

} // namespace tessaryn
