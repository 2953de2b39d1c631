#pragma once

#include <QString>
#include <QTextBoundaryFinder>

#include <limits>

namespace tessaryn {

// Counting and cutting text by user-perceived characters (grapheme clusters), so that a cut
// never splits a surrogate pair, an emoji sequence or a letter from its combining marks.

// User-perceived characters of a text, counted up to stopAt at most.
inline qsizetype graphemeCount(const QString &text,
                               qsizetype stopAt = std::numeric_limits<qsizetype>::max())
{
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    qsizetype count = 0;
    while (count < stopAt && finder.toNextBoundary() > 0)
        ++count;
    return count;
}

// The first `limit` user-perceived characters (all of the text when it has no more).
inline QString graphemeLeft(const QString &text, qsizetype limit)
{
    if (limit <= 0)
        return {};
    if (text.size() <= limit) // every character is at least one UTF-16 unit
        return text;
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    qsizetype n = 0;
    qsizetype position = 0;
    while (n < limit && (position = finder.toNextBoundary()) > 0)
        ++n;
    return position > 0 ? text.left(position) : text;
}

} // namespace tessaryn
