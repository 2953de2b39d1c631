#include "model/GraphemeCount.h"

#include <gtest/gtest.h>

using namespace tessaryn;

TEST(Graphemes, CountsAndCutsUserPerceivedCharacters)
{
    const QString family = QString::fromUtf8("👨‍👩‍👧"); // one character, eight UTF-16 units
    const QString text = QStringLiteral("ab") + family + QString::fromUtf8("e\u0301") + "z";
    EXPECT_EQ(graphemeCount(text), 5);
    EXPECT_EQ(graphemeCount(text, 3), 3);
    EXPECT_EQ(graphemeLeft(text, 3), QStringLiteral("ab") + family);
    EXPECT_EQ(graphemeLeft(text, 4), QStringLiteral("ab") + family + QString::fromUtf8("e\u0301"));
    EXPECT_EQ(graphemeLeft(text, 99), text);
    EXPECT_EQ(graphemeLeft(text, 0), QString());
}
