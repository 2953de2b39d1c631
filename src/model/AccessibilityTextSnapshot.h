#pragma once

#include <QString>

#include <optional>

namespace tessaryn {

// A range of text in UTF-16 code units.
struct TextRange {
    qsizetype location = 0;
    qsizetype length = 0;
    qsizetype end() const { return location + length; }
    bool operator==(const TextRange &) const = default;
};

// The text state of the focused element: its text (or a window of it) and the selection,
// relative to the start of that text.
struct AccessibilityTextSnapshot {
    QString value;
    std::optional<TextRange> selectedRange;
    // Where value starts in the element's whole text (0 unless value is a window of it).
    qsizetype valueOffset = 0;
    bool operator==(const AccessibilityTextSnapshot &) const = default;
};

} // namespace tessaryn
