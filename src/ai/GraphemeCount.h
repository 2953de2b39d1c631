#pragma once

#include <QString>
#include <QTextBoundaryFinder>

#include <limits>

namespace tessaryn {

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

} // namespace tessaryn
