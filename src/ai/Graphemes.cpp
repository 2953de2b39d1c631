#include "ai/Graphemes.h"

#include <QTextBoundaryFinder>

namespace tessaryn {

QString Graphemes::left(const QString &text, qsizetype limit)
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
