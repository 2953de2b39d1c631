// The typed request: what was typed between two states of a field, and the input decision of
// the text road with its wait for an input method's composition.

#include "engine/InputStateMachine.h"

#include "engine/ContextCapturer.h"
#include "engine/InputStateMachineRoads.h"
#include "engine/MainQueue.h"
#include "model/GraphemeCount.h"
#include "model/KeyPositions.h"
#include "model/TrimmedText.h"
#include "platform/Accessibility.h"
#include "platform/InputMethodProbe.h"

#include <QTextBoundaryFinder>

#include <algorithm>

namespace tessaryn {

using roads::boundaryAtOrAfter;
using roads::boundaryAtOrBefore;
using roads::graphemes;

using namespace std::chrono_literals;

namespace {

constexpr qsizetype diffLimit = 20000;
constexpr qsizetype diffWindowRadius = 1600;
constexpr qsizetype windowDiffLimit = 4000;
constexpr qsizetype compositionTestRadius = 400;
constexpr qsizetype endWindowRadius = 240;
constexpr std::chrono::milliseconds compositionPauses[] = {100ms, 150ms, 200ms, 250ms, 300ms, 350ms, 400ms, 500ms};

// The range of the whole value of a snapshot, in the field's offsets.
TextRange wholeValueRange(const AccessibilityTextSnapshot &snapshot)
{
    return TextRange{snapshot.valueOffset, snapshot.value.size()};
}

} // namespace

QStringList roads::graphemes(const QString &text)
{
    QStringList out;
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    qsizetype start = 0;
    while (finder.toNextBoundary() != -1) {
        const qsizetype end = finder.position();
        out.append(text.mid(start, end - start));
        start = end;
    }
    return out;
}

namespace {

// Whether a grapheme boundary stands at offset whatever the text around it: at either end, or
// between two characters that are always clusters of their own (CR LF aside).
bool certainBoundary(const QString &text, qsizetype offset)
{
    if (offset <= 0 || offset >= text.size())
        return true;
    const char16_t before = text.at(offset - 1).unicode();
    const char16_t after = text.at(offset).unicode();
    return grapheme_detail::standsAlone(before) && grapheme_detail::standsAlone(after)
        && !(before == u'\r' && after == u'\n');
}

} // namespace

// Only the stretch between the certain boundaries nearest to the offset is walked, so that a
// caret at the end of a long field costs a few characters, not the field. (Walked forwards:
// Qt's backward walk splits emoji sequences joined by U+200D.)
std::pair<qsizetype, qsizetype> roads::boundariesAround(const QString &text, qsizetype offset)
{
    if (offset <= 0)
        return {0, 0};
    if (offset >= text.size())
        return {text.size(), offset};
    qsizetype start = offset;
    while (!certainBoundary(text, start))
        --start;
    qsizetype end = offset;
    while (!certainBoundary(text, end))
        ++end;
    if (start == end)
        return {offset, offset};
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text.constData() + start, end - start);
    const qsizetype target = offset - start;
    qsizetype before = 0;
    qsizetype position = 0;
    while (position < target && (position = finder.toNextBoundary()) != -1) {
        if (position <= target)
            before = position;
    }
    if (position == -1)
        position = end - start;
    return {start + before, start + position};
}

// ---- Keystroke buffer ----

void InputStateMachine::handleKeyDown(const KeyEvent &event)
{
    if (!m_state.is(InputState::Kind::listening))
        return;
    if (event.modifiers & (ModifierFlag::control | ModifierFlag::command))
        return;
    switch (event.keyCode) {
    case KeyPositions::returnKey:
    case KeyPositions::keypadEnter:
        m_typedInputBuffer += QLatin1Char('\n');
        return;
    case KeyPositions::tab:
        m_typedInputBuffer += QLatin1Char('\t');
        return;
    case KeyPositions::deleteBackward:
    case KeyPositions::forwardDelete:
        if (!m_typedInputBuffer.isEmpty())
            m_typedInputBuffer.chop(m_typedInputBuffer.size()
                                    - boundaryAtOrBefore(m_typedInputBuffer, m_typedInputBuffer.size() - 1));
        return;
    default:
        break;
    }
    if (event.characters.isEmpty())
        return;
    const QList<uint> scalars = event.characters.toUcs4();
    const auto isControl = [](char32_t c) { return QChar::category(c) == QChar::Other_Control; };
    const auto isFormat = [](char32_t c) { return QChar::category(c) == QChar::Other_Format; };
    // Format characters inside a text with visible characters (the joiners and tags of an
    // emoji sequence) are part of it; alone they are dropped like control characters.
    const bool visible = std::any_of(scalars.begin(), scalars.end(), [&](char32_t c) {
        return !isControl(c) && !isFormat(c) && !(c >= 0xF700 && c <= 0xF8FF);
    });
    QString filtered;
    for (const char32_t scalar : scalars) {
        if (scalar == 0x09 || scalar == 0x0A) {
            filtered += QChar(scalar);
            continue;
        }
        if ((scalar >= 0xF700 && scalar <= 0xF8FF) || isControl(scalar) || (isFormat(scalar) && !visible))
            continue;
        filtered += QString::fromUcs4(&scalar, 1);
    }
    m_typedInputBuffer += filtered;
}

// ---- Typed-input resolution ----

std::optional<QString> InputStateMachine::characterDiff(const QString &oldText, const QString &newText,
                                                        qsizetype limit)
{
    if (graphemeCount(oldText, limit + 1) > limit || graphemeCount(newText, limit + 1) > limit)
        return std::nullopt;
    const QStringList a = graphemes(oldText);
    const QStringList b = graphemes(newText);
    const auto same = [](const QString &x, const QString &y) {
        return x == y || x.normalized(QString::NormalizationForm_D) == y.normalized(QString::NormalizationForm_D);
    };
    const qsizetype shorter = qMin(a.size(), b.size());
    qsizetype prefix = 0;
    while (prefix < shorter && same(a[prefix], b[prefix]))
        ++prefix;
    qsizetype suffix = 0;
    while (suffix < shorter - prefix && same(a[a.size() - 1 - suffix], b[b.size() - 1 - suffix]))
        ++suffix;
    QString inserted;
    for (qsizetype i = prefix; i < b.size() - suffix; ++i)
        inserted += b[i];
    return inserted;
}

std::optional<TextRange> InputStateMachine::utf16WindowRange(const QString &text,
                                                             const std::optional<TextRange> &selectedRange,
                                                             qsizetype radius)
{
    const qsizetype n = text.size();
    if (n <= 0 || radius <= 0)
        return std::nullopt;
    qsizetype anchor = n;
    if (selectedRange)
        anchor = qBound<qsizetype>(0, selectedRange->location + qMax<qsizetype>(selectedRange->length, 0), n);
    // Offsets inside a character move outwards, so the window holds whole characters.
    const qsizetype start = boundaryAtOrBefore(text, qMax<qsizetype>(anchor - radius, 0));
    const qsizetype end = boundaryAtOrAfter(text, qMin(anchor + radius, n));
    if (start >= end)
        return std::nullopt;
    return TextRange{start, end - start};
}

std::optional<QString> InputStateMachine::utf16Window(const QString &text,
                                                      const std::optional<TextRange> &selectedRange,
                                                      qsizetype radius)
{
    const auto range = utf16WindowRange(text, selectedRange, radius);
    if (!range)
        return std::nullopt;
    return text.mid(range->location, range->length);
}

namespace {

// A text split into characters, with the UTF-16 offset where each one starts.
struct Characters {
    QStringList chars;
    QList<qsizetype> starts; // one more than chars: the last is the text's length

    explicit Characters(const QString &text) : chars(graphemes(text))
    {
        qsizetype offset = 0;
        for (const QString &c : chars) {
            starts.append(offset);
            offset += c.size();
        }
        starts.append(offset);
    }
    qsizetype size() const { return chars.size(); }
    // The index of the character that starts at a UTF-16 offset; nothing inside a character.
    std::optional<qsizetype> indexAt(qsizetype offset) const
    {
        const auto it = std::lower_bound(starts.begin(), starts.end(), offset);
        if (it == starts.end() || *it != offset)
            return std::nullopt;
        return qsizetype(it - starts.begin());
    }
};

bool sameCharacter(const QString &x, const QString &y)
{
    return x == y || x.normalized(QString::NormalizationForm_D) == y.normalized(QString::NormalizationForm_D);
}

// Whether a[aFrom, aFrom + n) and b[bFrom, bFrom + n) hold the same characters.
bool sameRun(const Characters &a, qsizetype aFrom, const Characters &b, qsizetype bFrom, qsizetype n)
{
    for (qsizetype i = 0; i < n; ++i) {
        if (!sameCharacter(a.chars[aFrom + i], b.chars[bFrom + i]))
            return false;
    }
    return true;
}

// The text inserted between two states of a field that ends where the caret now stands, as
// typing leaves it: either the old selection (or caret) was replaced by it, or it went in at
// some other place without changing anything else. Nothing when the texts show neither.
std::optional<QString> insertionAtCaret(const QString &oldText, std::optional<TextRange> oldSelection,
                                        const QString &newText, qsizetype newCaret)
{
    const Characters a(oldText);
    const Characters b(newText);
    const auto k = b.indexAt(newCaret);
    if (!k)
        return std::nullopt;
    const auto inserted = [&](qsizetype from) {
        QString text;
        for (qsizetype i = from; i < *k; ++i)
            text += b.chars[i];
        return text;
    };
    const qsizetype after = b.size() - *k; // characters after the caret
    if (oldSelection && oldSelection->location >= 0 && oldSelection->length >= 0) {
        const auto ss = a.indexAt(oldSelection->location);
        const auto se = a.indexAt(oldSelection->end());
        if (ss && se && *ss <= *k && a.size() - *se == after && sameRun(a, 0, b, 0, *ss)
            && sameRun(a, *se, b, *k, after))
            return inserted(*ss);
    }
    const qsizetype added = b.size() - a.size();
    const qsizetype p = *k - added;
    if (added >= 0 && p >= 0 && sameRun(a, 0, b, 0, p) && sameRun(a, p, b, *k, after))
        return inserted(p);
    return std::nullopt;
}

} // namespace

std::optional<QString> InputStateMachine::insertedBetween(const AccessibilityTextSnapshot &initial,
                                                          const AccessibilityTextSnapshot &final)
{
    // Both texts are cut at the same offset of the field, so that text between the start of
    // one window and the start of the other never counts as typed. The inserted text ends at
    // the final caret: a plain common prefix would take a typed word's first letters for
    // text that was there ("tomorrow " typed before "then." is not "omorrow t").
    const auto alignedDiff = [](const QString &a, qsizetype aOffset, std::optional<TextRange> aSelection,
                                const QString &b, qsizetype bOffset, std::optional<TextRange> bSelection,
                                qsizetype limit) -> std::optional<QString> {
        const qsizetype start = qMax(aOffset, bOffset);
        const qsizetype aCut = qMin(start - aOffset, a.size());
        const qsizetype bCut = qMin(start - bOffset, b.size());
        const QString left = a.mid(aCut);
        const QString right = b.mid(bCut);
        if (graphemeCount(left, limit + 1) > limit || graphemeCount(right, limit + 1) > limit)
            return std::nullopt;
        if (bSelection && bSelection->length == 0 && bSelection->location >= bCut) {
            std::optional<TextRange> oldSelection;
            if (aSelection && aSelection->location >= aCut)
                oldSelection = TextRange{aSelection->location - aCut, aSelection->length};
            if (auto anchored = insertionAtCaret(left, oldSelection, right, bSelection->location - bCut))
                return anchored;
        }
        return characterDiff(left, right, limit);
    };
    if (auto whole = alignedDiff(initial.value, initial.valueOffset, initial.selectedRange, final.value,
                                 final.valueOffset, final.selectedRange, diffLimit))
        return whole;
    const auto w1 = utf16WindowRange(initial.value, initial.selectedRange, diffWindowRadius);
    const auto w2 = utf16WindowRange(final.value, final.selectedRange, diffWindowRadius);
    if (!w1 || !w2)
        return std::nullopt;
    const auto within = [](const std::optional<TextRange> &range, const TextRange &window) -> std::optional<TextRange> {
        if (!range)
            return std::nullopt;
        return TextRange{range->location - window.location, range->length};
    };
    return alignedDiff(initial.value.mid(w1->location, w1->length), initial.valueOffset + w1->location,
                       within(initial.selectedRange, *w1), final.value.mid(w2->location, w2->length),
                       final.valueOffset + w2->location, within(final.selectedRange, *w2), windowDiffLimit);
}

bool InputStateMachine::endsAtCaret(const AccessibilityTextSnapshot &snapshot, const QString &text)
{
    const std::optional<TextRange> caret = snapshot.selectedRange;
    if (!caret || caret->length != 0)
        return true; // no bare caret to hold it against
    qsizetype end = qMin(caret->location, snapshot.value.size());
    while (end > 0 && snapshot.value.at(end - 1).isSpace())
        --end;
    const QString wanted = text.trimmed();
    return end >= wanted.size() && QStringView(snapshot.value).mid(end - wanted.size(), wanted.size()) == wanted;
}

std::optional<QString> InputStateMachine::snapshotSelection(const AccessibilityTextSnapshot &snapshot)
{
    if (!snapshot.selectedRange)
        return std::nullopt;
    const TextRange range = *snapshot.selectedRange;
    if (range.location < 0 || range.length < 1 || range.end() > snapshot.value.size())
        return std::nullopt;
    const qsizetype start = boundaryAtOrBefore(snapshot.value, range.location);
    const qsizetype end = boundaryAtOrAfter(snapshot.value, range.end());
    return snapshot.value.mid(start, end - start);
}

std::optional<QString> InputStateMachine::typedTextBetweenSnapshots(
    const std::optional<AccessibilityTextSnapshot> &initial,
    const std::optional<AccessibilityTextSnapshot> &final)
{
    if (!final)
        return std::nullopt;
    if (initial) {
        const auto inserted = insertedBetween(*initial, *final);
        if (inserted && !inserted->trimmed().isEmpty())
            return inserted;
    }
    if (const auto selection = snapshotSelection(*final); selection && !selection->trimmed().isEmpty())
        return selection->trimmed();
    // The whole field is the request only when both states were read and nothing was typed:
    // without the first one, the field says nothing of what the request is.
    if (initial && !final->value.trimmed().isEmpty())
        return final->value;
    return std::nullopt;
}

bool InputStateMachine::isASCIIOnly(const QString &text)
{
    for (const QChar c : text) {
        if (c.unicode() >= 0x80)
            return false;
    }
    return true;
}

std::optional<InputStateMachine::TypedInput>
InputStateMachine::resolveTypedInput(const std::optional<AccessibilityTextSnapshot> &final,
                                     const std::optional<QString> &selection,
                                     const std::optional<AccessibilityTextSnapshot> &initial)
{
    if (final && initial) {
        const auto inserted = insertedBetween(*initial, *final);
        if (inserted && !inserted->trimmed().isEmpty())
            return TypedInput{*inserted, graphemeCount(*inserted)};
    }
    if (selection && !selection->trimmed().isEmpty())
        return TypedInput{selection->trimmed(), std::nullopt};
    if (final) {
        if (const auto own = snapshotSelection(*final); own && !own->trimmed().isEmpty())
            return TypedInput{own->trimmed(), std::nullopt};
    }
    return std::nullopt;
}

ReplacementStrategy InputStateMachine::replacementStrategyFor(const QString &text,
                                                              const std::optional<QString> &selection,
                                                              std::optional<qsizetype> typedCount)
{
    ReplacementStrategy strategy;
    if (selection && !selection->isEmpty()) {
        strategy.method = ReplacementStrategy::Method::replaceSelection;
        return strategy;
    }
    strategy.method = ReplacementStrategy::Method::deleteChars;
    strategy.deleteCharCount = typedCount ? int64_t(*typedCount) : int64_t(graphemeCount(text));
    return strategy;
}

bool InputStateMachine::shouldLearnInput(const QString &input, bool inputMethodActive)
{
    const QString trimmed = input.trimmed();
    if (trimmed.isEmpty())
        return false;
    return !(inputMethodActive && isASCIIOnly(trimmed));
}

QCoro::Task<bool> InputStateMachine::isInputMethodActive()
{
    co_return co_await m_inputMethodProbe.isInputMethodActive();
}

// ---- The input decision and the composition wait ----

QCoro::Task<InputStateMachine::DecisionResult>
InputStateMachine::decideInput(FieldReads reads, CapturedContext &context, QString requestText,
                               bool inputMethodActive, QUuid taskID, CancellationToken token)
{
    const QString trimmedRequest = requestText.trimmed();
    const std::optional<AccessibilityTextSnapshot> &final = reads.final;

    // The selection: the context's, else the snapshot's (even when it trims to nothing), else
    // the clipboard copy.
    std::optional<QString> snapshotSel;
    if (final) {
        if (const auto own = snapshotSelection(*final))
            snapshotSel = own->trimmed();
    }
    std::optional<QString> selection = context.selection;
    if ((!selection || selection->isEmpty()) && snapshotSel) {
        selection = snapshotSel;
        context.selection = snapshotSel;
    }
    if ((!selection || selection->isEmpty()) && reads.clipboardText) {
        if (const auto copied = trimmedOrNone(*reads.clipboardText)) {
            selection = copied;
            context.selection = copied;
        }
    }
    std::optional<QString> selectionInUse;
    if (selection)
        selectionInUse = selection->trimmed();

    // A request read whole from the field (nothing typed, nothing selected) stands there.
    std::optional<TextRange> requestFieldRange;
    if (final && requestText == final->value)
        requestFieldRange = wholeValueRange(*final);

    bool compositionLikely = false;
    if (!trimmedRequest.isEmpty() && isASCIIOnly(trimmedRequest)) {
        compositionLikely = inputMethodActive;
        if (!compositionLikely && final) {
            const auto around = utf16Window(final->value, final->selectedRange, compositionTestRadius);
            compositionLikely = around && !isASCIIOnly(*around);
        }
    }

    if (m_trigger == InputTrigger::floatingInput)
        co_return DecisionResult{InputDecision{requestText, std::nullopt, std::nullopt}};

    const std::optional<TypedInput> candidate = resolveTypedInput(final, selectionInUse, reads.initial);
    std::optional<InputDecision> requestAsIs;
    if (!trimmedRequest.isEmpty())
        requestAsIs = InputDecision{requestText, std::nullopt, requestFieldRange};

    if (!compositionLikely) {
        if (candidate)
            co_return DecisionResult{InputDecision{candidate->text, candidate->typedCount, std::nullopt}};
        co_return DecisionResult{requestAsIs};
    }
    if (candidate && !isASCIIOnly(candidate->text))
        co_return DecisionResult{InputDecision{candidate->text, candidate->typedCount, std::nullopt}};
    co_return co_await awaitComposition(std::move(reads), selectionInUse, candidate, requestAsIs, context, taskID,
                                        token);
}

QCoro::Task<InputStateMachine::DecisionResult>
InputStateMachine::awaitComposition(FieldReads reads, std::optional<QString> selection,
                                    std::optional<TypedInput> candidate, std::optional<InputDecision> requestAsIs,
                                    CapturedContext &context, QUuid taskID, CancellationToken token)
{
    // Give the input method time to commit its text.
    std::optional<AccessibilityTextSnapshot> latest = reads.final;
    for (const std::chrono::milliseconds pause : compositionPauses) {
        (void)co_await m_queue->pause(pause, token);
        if (!isCurrentTask(taskID, token))
            co_return DecisionResult{std::nullopt, true};
        std::optional<AccessibilityTextSnapshot> fresh;
        if (m_accessibility.isTrusted()) {
            fresh = co_await m_contextCapturer.fetchFocusedTextSnapshot();
            if (fresh)
                latest = fresh;
        }
        if (!isCurrentTask(taskID, token))
            co_return DecisionResult{std::nullopt, true};
        std::optional<QString> passSelection = selection;
        if (m_accessibility.isTrusted()) {
            std::optional<QString> freshSelection;
            if (const auto read = co_await m_contextCapturer.getSelectedText())
                freshSelection = read->trimmed();
            if ((!selection || selection->isEmpty()) && freshSelection && !freshSelection->isEmpty()) {
                selection = freshSelection;
                context.selection = freshSelection;
            }
            if (freshSelection)
                passSelection = freshSelection;
        }
        const auto r = resolveTypedInput(fresh, passSelection, reads.initial);
        if (r) {
            if (!isASCIIOnly(r->text.trimmed()))
                co_return DecisionResult{InputDecision{r->text, r->typedCount, std::nullopt}};
            if (!candidate)
                candidate = r;
        }
    }

    if (candidate && !isASCIIOnly(candidate->text))
        co_return DecisionResult{InputDecision{candidate->text, candidate->typedCount, std::nullopt}};
    if (latest) {
        if (const auto range = utf16WindowRange(latest->value, latest->selectedRange, endWindowRadius)) {
            const QString w = latest->value.mid(range->location, range->length);
            if (!w.trimmed().isEmpty() && !isASCIIOnly(w.trimmed()))
                co_return DecisionResult{
                    InputDecision{w, std::nullopt, TextRange{latest->valueOffset + range->location, range->length}}};
        }
    }
    if (candidate)
        co_return DecisionResult{InputDecision{candidate->text, candidate->typedCount, std::nullopt}};
    co_return DecisionResult{requestAsIs};
}

} // namespace tessaryn
