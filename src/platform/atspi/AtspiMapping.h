#pragma once

#include "platform/AccessibilityError.h"

#include <QString>
#include <QStringView>

#include <optional>

// Pure conversions at the AT-SPI boundary: text offsets between the application's unit and
// UTF-16, toolkit quirks, and D-Bus errors to accessibility error codes.
namespace tessaryn::atspi {

// How an application's toolkit counts text offsets and what it adds to the text it returns.
struct TextUnits {
    bool utf16 = false;        // offsets are UTF-16 units (else code points)
    bool padsAstral = false;   // returned text carries U+FEFF after astral characters
    bool insertLengthUtf16 = false; // InsertText's length counts UTF-16 units (else UTF-8 bytes)
};

// GTK, Chromium and terminals count code points; Qt, LibreOffice and Gecko count UTF-16 units,
// and Gecko pads its text with U+FEFF. Qt cuts (or pads) inserted text to the given length in
// UTF-16 units; the others take it in bytes.
TextUnits unitsForToolkit(const QString &toolkitName);

// The UTF-16 offset of the code point at index codePoints of text. Offsets past the end of the
// text continue one unit per code point.
qsizetype utf16FromCodePoints(QStringView text, qsizetype codePoints);
// The code point index of the UTF-16 offset (an offset inside a surrogate pair counts the
// whole character as before it).
qsizetype codePointsFromUtf16(QStringView text, qsizetype utf16);

// What a text read says of the application's unit: the text it returned for a range of
// `requested` units, read wholly inside its text. True when the units are UTF-16, false when
// they are code points, nothing when the text cannot tell (no character outside the BMP).
std::optional<bool> unitsAreUtf16(qsizetype requested, QStringView text);

// Removes the U+FEFF padding some toolkits insert.
QString withoutPadding(QString text);

// The accessibility error for a failed D-Bus call, by the error's name.
AccessibilityError errorForDBusError(const QString &errorName);
// Whether the error means the application did not answer in time.
bool isTimeout(const QString &errorName);

} // namespace tessaryn::atspi
