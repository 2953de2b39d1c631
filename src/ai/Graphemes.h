#pragma once

#include <QString>

namespace tessaryn {

// Counting and cutting text by user-perceived characters (grapheme clusters), so that a cut
// never splits a surrogate pair, an emoji sequence or a letter from its combining marks.
class Graphemes {
public:
    static qsizetype count(const QString &text);
    // The first `limit` user-perceived characters (all of the text when it has no more).
    static QString left(const QString &text, qsizetype limit);
};

} // namespace tessaryn
