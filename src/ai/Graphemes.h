#pragma once

#include <QString>

namespace tessaryn {

// Cutting text by user-perceived characters (grapheme clusters), so that a cut never splits
// a surrogate pair, an emoji sequence or a letter from its combining marks. (Counting them:
// graphemeCount in ai/GraphemeCount.h.)
class Graphemes {
public:
    // The first `limit` user-perceived characters (all of the text when it has no more).
    static QString left(const QString &text, qsizetype limit);
};

} // namespace tessaryn
