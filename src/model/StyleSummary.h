#pragma once

#include "model/HistoryEntry.h"

#include <QList>
#include <QString>

#include <cstdint>
#include <optional>

namespace tessaryn {

// A few English lines on how the user writes (length, language, tone, emoji, lists), from the
// inputs of the newest entries. Nothing when no entry with a non-blank input is looked at,
// including for a limit of zero or below.
class StyleSummary {
public:
    static std::optional<QString> compute(const QList<HistoryEntry> &newestFirst, int64_t limit);
};

} // namespace tessaryn
