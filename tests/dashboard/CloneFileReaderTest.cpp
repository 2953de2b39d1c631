// Text of the files the Clone page takes: each encoding, PDF pages, RTF runs, HTML, the
// extension in any case, empty, oversized and unreadable files; files that are no regular
// files and documents built to cost without end, in the reader and in its helper process.
#include "dashboard/CloneFileReader.h"
#include "dashboard/CloneFileReading.h"
#include "support/DocumentFiles.h"

#include <QCoroTask>
#include <QDir>
#include <QFile>
#include <QLocalServer>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QTextDocumentFragment>

#include <sys/stat.h>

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

TEST_F(CloneFileReaderTest, OnlyRegularFilesAreOpened)
{
    const QString fifo = dir.filePath(QStringLiteral("pipe.txt"));
    ASSERT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    QDir(dir.path()).mkdir(QStringLiteral("bundle.rtfd"));
    ASSERT_EQ(::mkfifo(QFile::encodeName(dir.filePath(QStringLiteral("bundle.rtfd/TXT.rtf"))).constData(), 0600), 0);
    QLocalServer socket;
    ASSERT_TRUE(socket.listen(dir.filePath(QStringLiteral("socket.html"))));
    QDir(dir.path()).mkdir(QStringLiteral("folder.txt"));
    for (const QString &path : {fifo, dir.filePath(QStringLiteral("bundle.rtfd")), socket.fullServerName(),
                                QStringLiteral("/dev/zero"), dir.filePath(QStringLiteral("folder.txt"))}) {
        EXPECT_EQ(CloneFileReader::extractText(path).failure, Failure::unsupported) << path.toStdString();
    }
}

TEST_F(CloneFileReaderTest, DocumentsBuiltToCostWithoutEndStopAtTheLimits)
{
    // Past the page limit the reader stops with the pages it has.
    const QString many = dir.filePath(QStringLiteral("many.pdf"));
    ASSERT_TRUE(test::writeManyPagesPdf(many, 20000));
    const auto pages = CloneFileReader::extractText(many);
    EXPECT_EQ(pages.failure, Failure::none);
    EXPECT_TRUE(pages.truncated);
    EXPECT_EQ(pages.text.count(QLatin1Char('\n')), CloneFileReader::Limits{}.maxPages);

    // Markup nested without end keeps its text.
    const auto nested = [](const QByteArray &open, const QByteArray &close, int depth) {
        return "<html><body>" + open.repeated(depth) + "deep words" + close.repeated(depth) + "</body></html>";
    };
    struct Case {
        const char *name;
        QByteArray html;
    };
    const QList<Case> cases = {
        {"div.html", nested("<div>", "</div>", 100000)},
        {"span.html", nested("<span>", "</span>", 100000)},
        {"list.html", nested("<ul><li>", "</li></ul>", 100000)},
        {"quote.htm", nested("<blockquote>", "</blockquote>", 100000)},
        {"table.html", nested("<table><tr><td>", "</td></tr></table>", 20000)},
        {"unclosed.html", "<html><body>" + QByteArray("<div><p>").repeated(100000) + "deep words"},
    };
    for (const Case &c : cases) {
        const auto result = CloneFileReader::extractText(write(QString::fromLatin1(c.name), c.html));
        EXPECT_EQ(result.failure, Failure::none) << c.name;
        EXPECT_EQ(result.text.trimmed(), QStringLiteral("deep words")) << c.name;
    }
    const QByteArray rtf = "{\\rtf1 " + QByteArray("{").repeated(1000000) + "deep {\\*\\hidden no} words"
                           + QByteArray("}").repeated(1000000) + " after}";
    EXPECT_EQ(CloneFileReader::rtfToText(rtf), QStringLiteral("deep  words after"));
}

TEST(CloneFileReaderBounds, ShallowMarkupIsLeftAsItIs)
{
    const QString html = QStringLiteral("<ul><li>one<li>two</ul><table><tr><td>a<td>b<tr><td>c</table>"
                                        "<p>x<p>y<br/><!-- note --><script>var a = '<div>';</script>z</p>");
    const QString bounded = CloneFileReader::boundedHtml(html);
    EXPECT_EQ(QTextDocumentFragment::fromHtml(bounded).toPlainText(),
              QTextDocumentFragment::fromHtml(html).toPlainText());
    // Past the depth the tags go and their text stays, with a line break at block edges.
    EXPECT_EQ(CloneFileReader::boundedHtml(QStringLiteral("<div><div><p>a</p><b>b</b></div></div>"), 1),
              QStringLiteral("<div><br>a<br>b<br></div>"));
}

// The application reads through the helper process: no document holds it longer than the time
// limit, and a reading whose page goes away ends at once.
TEST_F(CloneFileReaderTest, TheHelperProcessBoundsAndAbandonsAReading)
{
    CloneFileReading::setProgram(QStringLiteral(TESSARYN_DOCUMENT_TEXT));
    const QString text = write(QStringLiteral("note.txt"), "Grüße from the helper");
    const auto ok = QCoro::waitFor(CloneFileReading::read(text, nullptr));
    EXPECT_EQ(ok.failure, Failure::none);
    EXPECT_EQ(ok.text, QStringLiteral("Grüße from the helper"));

    const QString fifo = dir.filePath(QStringLiteral("pipe.txt"));
    ASSERT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    EXPECT_EQ(QCoro::waitFor(CloneFileReading::read(fifo, nullptr)).failure, Failure::unsupported);
    const auto missing = QCoro::waitFor(CloneFileReading::read(dir.filePath(QStringLiteral("missing.txt")), nullptr));
    EXPECT_EQ(missing.failure, Failure::unreadable);
    EXPECT_EQ(missing.readError, QStringLiteral("No such file or directory")) << "the system's words alone";

    // A page tree too deep for the PDF library: the time limit ends it.
    const QString deep = dir.filePath(QStringLiteral("deep.pdf"));
    ASSERT_TRUE(test::writeDeepPageTreePdf(deep, 100000));
    EXPECT_EQ(QCoro::waitFor(CloneFileReading::read(deep, nullptr, std::chrono::milliseconds(1500))).failure,
              Failure::tooSlow);

    // The page that asked goes away: the reading ends then, long before its time limit.
    auto page = std::make_unique<QObject>();
    std::optional<CloneFileReader::Result> abandoned;
    const auto readDeep = [&]() -> QCoro::Task<> {
        abandoned = co_await CloneFileReading::read(deep, page.get(), std::chrono::minutes(5));
    };
    auto reading = readDeep();
    QTest::qWait(300);
    EXPECT_FALSE(abandoned);
    page.reset();
    ASSERT_TRUE(QTest::qWaitFor([&] { return abandoned.has_value(); }, 5000));
    EXPECT_EQ(abandoned->failure, Failure::abandoned);

    // Quit abandons a reading too, and leaves nothing running.
    abandoned.reset();
    page = std::make_unique<QObject>();
    auto another = readDeep();
    QTimer::singleShot(300, QCoreApplication::instance(), &QCoreApplication::quit);
    QCoreApplication::exec();
    ASSERT_TRUE(QTest::qWaitFor([&] { return abandoned.has_value(); }, 5000));
    EXPECT_EQ(abandoned->failure, Failure::abandoned);
}
