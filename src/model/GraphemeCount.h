#pragma once

#include <QString>
#include <QStringView>
#include <QTextBoundaryFinder>

#include <algorithm>
#include <limits>

namespace tessaryn {

// Counting and cutting text by user-perceived characters (grapheme clusters), so that a cut
// never splits a surrogate pair, an emoji sequence or a letter from its combining marks.
//
// Only the part of the text that can matter is read: a count that stops at N looks at a window
// of about 4N units from the start, not at the whole field, and text made only of characters
// that always stand alone (Latin, CJK ideographs, kana) is counted without the boundary finder.

namespace grapheme_detail {

// A character that is a cluster of its own beside another such: no combining or spacing mark,
// no joiner, no prepended mark, no Hangul jamo, no surrogate (emoji, flags), no script whose
// clusters the finder tailors. CR LF is the one pair among them that stays together.
inline bool standsAlone(char16_t c)
{
    return c < 0x0300 || (c >= 0x3000 && c <= 0x3029) || (c >= 0x3041 && c <= 0x3096)
        || (c >= 0x30A1 && c <= 0x30FA) || (c >= 0x3400 && c <= 0x4DBF) || (c >= 0x4E00 && c <= 0x9FFF);
}

struct Advance {
    qsizetype count = 0;    // clusters passed
    qsizetype position = 0; // where the last of them ends
};

// Units of the window that the finder's view of the text may still change: what a cut through
// a syllable or a sequence at the window's end can touch.
constexpr qsizetype windowMargin = 32;

// Passes at most stopAt clusters from the start of the text.
inline Advance advance(QStringView text, qsizetype stopAt)
{
    const qsizetype size = text.size();
    qsizetype window = stopAt >= size / 4 ? size : std::max<qsizetype>(64, 4 * stopAt);
    for (;; window = std::min(size, window * 2)) {
        const qsizetype end = std::min(size, window);
        const bool whole = end == size;
        Advance at;
        const bool plain = std::all_of(text.begin(), text.begin() + end, [](QChar c) { return standsAlone(c.unicode()); });
        if (plain) {
            // Every unit ends a cluster, except a CR before its LF; the window's own end only
            // where the text ends or no LF follows a CR there.
            for (qsizetype i = 1; i <= end && at.count < stopAt; ++i) {
                const bool joined = i < size && text[i - 1] == u'\r' && text[i] == u'\n';
                if (!joined) {
                    ++at.count;
                    at.position = i;
                }
            }
        } else {
            // The finder reads the window from the text's start, so it sees every run of
            // script as in the whole text; near a window's end its view may differ.
            const qsizetype trusted = whole ? size : end - windowMargin;
            QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text.first(end));
            qsizetype boundary;
            while (at.count < stopAt && (boundary = finder.toNextBoundary()) > 0 && boundary <= trusted) {
                ++at.count;
                at.position = boundary;
            }
        }
        if (whole || at.count >= stopAt)
            return at;
    }
}

} // namespace grapheme_detail

// User-perceived characters of a text, counted up to stopAt at most.
inline qsizetype graphemeCount(QStringView text,
                               qsizetype stopAt = std::numeric_limits<qsizetype>::max())
{
    if (stopAt <= 0)
        return 0;
    return grapheme_detail::advance(text, stopAt).count;
}
inline qsizetype graphemeCount(const QString &text,
                               qsizetype stopAt = std::numeric_limits<qsizetype>::max())
{
    return graphemeCount(QStringView(text), stopAt);
}

// The first `limit` user-perceived characters (all of the text when it has no more).
inline QString graphemeLeft(const QString &text, qsizetype limit)
{
    if (limit <= 0)
        return {};
    if (text.size() <= limit) // every character is at least one UTF-16 unit
        return text;
    return text.left(grapheme_detail::advance(text, limit).position);
}

} // namespace tessaryn
