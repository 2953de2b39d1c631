// Text of the files the Clone page takes: each encoding, PDF pages, RTF runs, HTML, the
// extension in any case, empty, oversized and unreadable files.
#include "dashboard/CloneFileReader.h"
#include "support/DocumentFiles.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace tessaryn;
using Failure = CloneFileReader::Failure;

namespace {

class CloneFileReaderTest : public ::testing::Test {
protected:
    QString write(const QString &name, const QByteArray &bytes)
    {
        const QString path = dir.filePath(name);
        EXPECT_TRUE(test::writeFile(path, bytes));
        return path;
    }

    QString writePdf(const QString &name, const QStringList &pages)
    {
        const QString path = dir.filePath(name);
        test::writePdf(path, pages);
        return path;
    }

    QTemporaryDir dir;
};

QByteArray utf16(const QString &text, bool littleEndian)
{
    QByteArray bytes = littleEndian ? QByteArray("\xFF\xFE") : QByteArray("\xFE\xFF");
    for (QChar c : text) {
        const char hi = char(c.unicode() >> 8), lo = char(c.unicode() & 0xFF);
        bytes.append(littleEndian ? lo : hi);
        bytes.append(littleEndian ? hi : lo);
    }
    return bytes;
}

} // namespace

TEST_F(CloneFileReaderTest, TextFilesAreDecodedByTheMarkThenUtf8ThenLatin1)
{
    const QString text = QStringLiteral("Grüße, 你好 — naïve café");
    struct Case {
        const char *name;
        QByteArray bytes;
        std::optional<QString> expected;
    };
    const QList<Case> cases = {
        {"utf8.txt", text.toUtf8(), text},
        {"utf8bom.md", QByteArray("\xEF\xBB\xBF") + text.toUtf8(), text},
        {"utf16le.txt", utf16(text, true), text},
        {"utf16be.csv", utf16(text, false), text},
        // Not UTF-8 and without a mark: Latin-1, never UTF-16 guesswork.
        {"latin1.txt", QByteArray("caf\xE9 na\xEFve \xC0 la carte"), QStringLiteral("café naïve À la carte")},
        {"upper.JSON", QByteArray("{\"a\": 1}"), QStringLiteral("{\"a\": 1}")},
        // NUL bytes outside UTF-16 are not text.
        {"binary.txt", QByteArray("abc\0def", 7), std::nullopt},
        {"empty.txt", QByteArray(), QString()},
    };
    for (const Case &c : cases) {
        const auto result = CloneFileReader::extractText(write(QString::fromLatin1(c.name), c.bytes));
        if (c.expected) {
            EXPECT_EQ(result.failure, Failure::none) << c.name;
            EXPECT_EQ(result.text, *c.expected) << c.name;
        } else {
            EXPECT_EQ(result.failure, Failure::unsupported) << c.name;
        }
    }
}

TEST_F(CloneFileReaderTest, PdfPagesInOrderEachWithItsNewlineAndEmptyPagesAddNothing)
{
    const auto three = CloneFileReader::extractText(
        writePdf(QStringLiteral("three.PDF"), {QStringLiteral("First page"), QString(), QStringLiteral("Third page")}));
    EXPECT_EQ(three.failure, Failure::none);
    EXPECT_EQ(three.text, QStringLiteral("First page\nThird page\n"));
    const auto blank = CloneFileReader::extractText(writePdf(QStringLiteral("blank.pdf"), {QString()}));
    EXPECT_EQ(blank.failure, Failure::none);
    EXPECT_TRUE(blank.text.isEmpty());
    const auto fake = CloneFileReader::extractText(write(QStringLiteral("fake.pdf"), "this is not a pdf"));
    EXPECT_EQ(fake.failure, Failure::unsupported);
}

TEST_F(CloneFileReaderTest, RichTextKeepsTheRunsAndSkipsControlGroups)
{
    const QByteArray rtf =
        "{\\rtf1\\ansi\\ansicpg1252\\deff0{\\fonttbl{\\f0\\fswiss Helvetica;}}{\\colortbl;\\red255\\green0\\blue0;}"
        "{\\*\\generator Writer;}{\\info{\\title Secret}}"
        "\\f0\\fs24 Hello {\\b bold} world\\par Caf\\'e9 \\u8364? and \\{braces\\}\\tab end"
        "{\\*\\unknowndest hidden}\\line last}";
    EXPECT_EQ(CloneFileReader::rtfToText(rtf),
              QStringLiteral("Hello bold world\nCafé € and {braces}\tend\nlast"));
    const auto file = CloneFileReader::extractText(write(QStringLiteral("note.RTF"), rtf));
    EXPECT_EQ(file.failure, Failure::none);
    EXPECT_TRUE(file.text.startsWith(QStringLiteral("Hello bold")));
    EXPECT_EQ(CloneFileReader::extractText(write(QStringLiteral("plain.rtf"), "not rich text")).failure,
              Failure::unsupported);
    // A rich-text bundle is read from its TXT.rtf.
    QDir(dir.path()).mkdir(QStringLiteral("bundle.rtfd"));
    write(QStringLiteral("bundle.rtfd/TXT.rtf"), "{\\rtf1 inside the bundle}");
    EXPECT_EQ(CloneFileReader::extractText(dir.filePath(QStringLiteral("bundle.rtfd"))).text,
              QStringLiteral("inside the bundle"));
}

TEST_F(CloneFileReaderTest, HtmlIsReadAsADocument)
{
    const QByteArray html = "<html><head><title>T</title><style>p{color:red}</style></head>"
                            "<body><h1>Title</h1><p>One &amp; <b>two</b></p></body></html>";
    const auto result = CloneFileReader::extractText(write(QStringLiteral("page.HTM"), html));
    EXPECT_EQ(result.failure, Failure::none);
    EXPECT_TRUE(result.text.contains(QStringLiteral("Title")));
    EXPECT_TRUE(result.text.contains(QStringLiteral("One & two")));
    EXPECT_FALSE(result.text.contains(QStringLiteral("color")));
}

TEST_F(CloneFileReaderTest, OversizedAndUnreadableFilesAreRefused)
{
    const QString big = dir.filePath(QStringLiteral("big.txt"));
    QFile file(big);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    ASSERT_TRUE(file.resize(CloneFileReader::maxFileSize + 1)); // sparse: no disk used
    file.close();
    EXPECT_EQ(CloneFileReader::extractText(big).failure, Failure::tooLarge);
    const auto missing = CloneFileReader::extractText(dir.filePath(QStringLiteral("missing.txt")));
    EXPECT_EQ(missing.failure, Failure::unreadable);
    EXPECT_FALSE(missing.readError.isEmpty());
}
