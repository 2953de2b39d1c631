#pragma once

// What the files of InputStateMachine share and nothing else uses: the cuts of text by
// characters, the cancellation test and the records the text road passes between its steps.

#include "engine/InputStateMachine.h"

#include <QStringList>

#include <exception>
#include <utility>

namespace tessaryn {

namespace roads {

void log(const QString &text);

// The text split into characters (grapheme clusters).
QStringList graphemes(const QString &text);
// The grapheme boundaries nearest to an offset, at or before it and at or after it.
std::pair<qsizetype, qsizetype> boundariesAround(const QString &text, qsizetype offset);
inline qsizetype boundaryAtOrBefore(const QString &text, qsizetype offset) { return boundariesAround(text, offset).first; }
inline qsizetype boundaryAtOrAfter(const QString &text, qsizetype offset) { return boundariesAround(text, offset).second; }

// A cancelled task or a request the gateway cancelled.
bool isCancellation(const std::exception_ptr &error);

} // namespace roads

// What the input decision yields: the request, its typed count, and, for a request read from
// the field rather than typed, where it stands in the field.
struct InputStateMachine::InputDecision {
    QString text;
    std::optional<qsizetype> typedCount;
    std::optional<TextRange> fieldRange;
    // How the answer may replace the request. asDecided: as typedCount, fieldRange and the
    // selection say. typedByKeys: the request was typed (the keys say so where the field could
    // not show it): typedCount characters before the caret go, a selection stays. atCaret:
    // nothing proves where the request stands: nothing is deleted, only a selection that a
    // read or a copy showed is replaced.
    enum class Placement { asDecided, typedByKeys, atCaret };
    Placement placement = Placement::asDecided;
};

// The input decision, or none; stale when the task stopped being current during the wait.
struct InputStateMachine::DecisionResult {
    std::optional<InputDecision> decision;
    bool stale = false;
};

// What the field showed to the text road: both snapshots and a clipboard copy of the selection.
struct InputStateMachine::FieldReads {
    std::optional<AccessibilityTextSnapshot> initial;
    std::optional<AccessibilityTextSnapshot> final;
    std::optional<QString> clipboardText;
};

// What a text run carries from its decision to the write of its answer.
struct InputStateMachine::TextRun {
    QString requestText;   // the request as read or typed, before the decision
    QString resolvedInput; // what is asked
    InputDecision decision;
    CapturedContext context;
    bool transcriptInserted = false;
    bool inputMethodActive = false;
};

// Where a text run's answer goes: how it replaces the request and, for a request read from
// the field, the range it replaces.
struct InputStateMachine::AnswerPlace {
    ReplacementStrategy strategy;
    std::optional<TextRange> replaceRange;
    bool deleting() const { return strategy.method == ReplacementStrategy::Method::deleteChars; }
};

// An answer as it went into the field.
struct InputStateMachine::WrittenAnswer {
    QString outputText;
    std::optional<QString> imagePath;
};

} // namespace tessaryn
