// The output writer against real windows: synthesized keys through XTest, the clipboard
// through Qt, the window system's view of the active window and the accessibility bus.
#include "DesktopFixture.h"
#include "RealDesktop.h"

#include "engine/OutputWriter.h"
#include "support/FakeAccessibility.h"

#include <QCoroTask>
#include <QJsonArray>
#include <QFile>
#include <QJsonDocument>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace tessaryn;
using tessaryn::test::DesktopFixture;
using tessaryn::test::waitUntil;

namespace {

// The writer on the real desktop, writing through the accessibility backend, or through a
// fake without any accessible focus (every replacement then takes the paste road).
struct Writer {
    enum class Road { accessibility, paste };
    test::RealDesktop desktop;
    test::FakeAccessibility noFocus;
    OutputWriter writer;
    explicit Writer(Road road)
        : writer(road == Road::accessibility ? static_cast<Accessibility &>(desktop.accessibility) : noFocus,
                 desktop.workspace, desktop.clipboard, desktop.keys)
    {
        noFocus.setFocus(std::nullopt);
    }
};

} // namespace

TEST(OutputWriterDesktop, DeletesTypedTextAndPastes)
{
    for (const auto kind : {DesktopFixture::Kind::gtk, DesktopFixture::Kind::qt}) {
        const QString widget = kind == DesktopFixture::Kind::gtk ? "entry" : "line";
        const QString option = kind == DesktopFixture::Kind::gtk ? "--entry" : "--line";
        SCOPED_TRACE(widget.toStdString());
        // The caret at the end, as after typing.
        auto window = DesktopFixture::start(kind, {option, "Dear Bob, fix typo", "--select", "18", "18"});
        ASSERT_TRUE(window);
        Writer w(Writer::Road::accessibility);
        ASSERT_TRUE(w.desktop.start());
        QCoro::waitFor(w.writer.write(QStringLiteral("the wording ✓"),
                                      {ReplacementStrategy::Method::deleteChars, 8}, 0));
        EXPECT_TRUE(window->waitForState([&](const QJsonObject &s) {
            return s.value(widget).toString() == QStringLiteral("Dear Bob, the wording ✓");
        })) << window->text(widget).toStdString();
    }
}

// A selection is replaced in place through accessibility, leaving the user's clipboard alone;
// without an accessible field the text is pasted instead. An application that takes the text
// in another form than it was given (line ends, a maximum length) still gets it only once.
TEST(OutputWriterDesktop, ReplacesTheSelection)
{
    struct Case {
        const char *name;
        DesktopFixture::Kind kind;
        Writer::Road road;
        QStringList arguments; // the field's text is the second
        QString widget;
        QString text;
        QString after;
        int caret; // after the write, in the fixture's unit (-1: wherever the application puts it)
    };
    const auto gtk = DesktopFixture::Kind::gtk;
    const auto qt = DesktopFixture::Kind::qt;
    const auto a11y = Writer::Road::accessibility;
    const QString word = QStringLiteral("thät");
    const Case cases[] = {
        {"GTK entry", gtk, a11y, {"--entry", "keep 🙂 this word", "--select", "7", "11"}, "entry", word,
         "keep 🙂 thät word", 11},
        {"GTK view", gtk, a11y, {"--view", "first line\nkeep this word", "--focus", "view", "--select", "16", "20"},
         "view", word, "first line\nkeep thät word", 20},
        {"Qt line", qt, a11y, {"--line", "keep 🙂 this word", "--select", "8", "12"}, "line", word,
         "keep 🙂 thät word", 12},
        {"Qt edit turns CRLF into LF", qt, a11y, {"--edit", "keep this word", "--focus", "edit", "--select", "5", "9"},
         "edit", "one\r\ntwo", "keep one\ntwo word", 12},
        {"Qt line cuts to its maximum length", qt, a11y,
         {"--line", "keep this word", "--max-length", "16", "--select", "5", "9"}, "line", "thät thät",
         "keep thät thät w", -1},
        {"pasted", gtk, Writer::Road::paste, {"--entry", "keep this word", "--select", "5", "9"}, "entry", word,
         "keep thät word", 9},
    };
    const QString users = QStringLiteral("the user's clipboard");
    for (const Case &k : cases) {
        SCOPED_TRACE(k.name);
        auto window = DesktopFixture::start(k.kind, k.arguments);
        ASSERT_TRUE(window);
        Writer w(k.road);
        if (k.road == a11y) {
            ASSERT_TRUE(w.desktop.start());
            ASSERT_TRUE(w.desktop.waitForFocusedField(k.arguments.at(1)));
        }
        w.desktop.clipboard.setText(users);
        ASSERT_TRUE(waitUntil([&] { return w.desktop.clipboard.text() == users; }));

        QCoro::waitFor(w.writer.write(k.text, {ReplacementStrategy::Method::replaceSelection, std::nullopt}, 0));
        EXPECT_TRUE(window->waitForState([&](const QJsonObject &s) { return s.value(k.widget).toString() == k.after; }))
            << window->text(k.widget).toStdString();
        EXPECT_EQ(w.desktop.clipboard.text(), k.road == Writer::Road::paste ? k.text : users);
        if (k.caret >= 0) {
            const QJsonArray caret{k.caret, k.caret};
            EXPECT_TRUE(window->waitForState([&](const QJsonObject &s) { return s.value(k.widget + "Selection") == caret; }))
                << QJsonDocument(window->state()).toJson().toStdString();
        }
    }
}

// xterm and uxterm bind no clipboard chord: Ctrl+Shift+C and Ctrl+Shift+V would reach the
// program there as ^C and ^V. Copy sends nothing; the paste is Shift+Insert of the primary
// selection. The program in the terminal records every byte it gets (raw mode).
TEST(OutputWriterDesktop, PastesIntoXtermWithoutControlCharacters)
{
    for (const QString &terminal : {QStringLiteral("xterm"), QStringLiteral("uxterm")}) {
        SCOPED_TRACE(terminal.toStdString());
        QTemporaryDir dir;
        ASSERT_TRUE(dir.isValid());
        const QString ready = dir.filePath("ready"), received = dir.filePath("received");
        QProcess xterm;
        xterm.start(terminal, {"-e", "sh", "-c",
                               QStringLiteral("stty raw -echo && touch '%1' && exec cat > '%2'").arg(ready, received)});
        ASSERT_TRUE(xterm.waitForStarted());
        Writer w(Writer::Road::paste);
        EXPECT_TRUE(waitUntil([&] {
            const auto app = w.desktop.workspace.frontmostApplication();
            return QFile::exists(ready) && app && app->windowClass.contains("xterm", Qt::CaseInsensitive);
        }, 10000));

        w.desktop.keys.send(KeyAction::copy);
        const QString text = QStringLiteral("ls thät");
        QCoro::waitFor(w.writer.paste(text));
        const auto bytes = [&] {
            QFile file(received);
            return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
        };
        EXPECT_TRUE(waitUntil([&] { return bytes() == text.toUtf8(); })) << bytes().toHex(' ').toStdString();
        xterm.kill();
        xterm.waitForFinished();
    }
}

// The user has selected a word in the terminal (xterm owns the primary selection since then):
// the answer still takes it over, and the terminal receives the answer, never the user's word.
TEST(OutputWriterDesktop, PastesTheAnswerIntoXtermOverTheUsersSelection)
{
    for (const QString &terminal : {QStringLiteral("xterm"), QStringLiteral("uxterm")}) {
        SCOPED_TRACE(terminal.toStdString());
        QTemporaryDir dir;
        ASSERT_TRUE(dir.isValid());
        const QString ready = dir.filePath("ready"), received = dir.filePath("received");
        QProcess xterm;
        xterm.start(terminal, {"-geometry", "60x5", "-e", "sh", "-c",
                               QStringLiteral("printf 'pick these words\\n'; stty raw -echo && touch '%1' && exec cat > '%2'")
                                   .arg(ready, received)});
        ASSERT_TRUE(xterm.waitForStarted());
        Writer w(Writer::Road::paste);
        std::optional<FrontmostApplication> app;
        ASSERT_TRUE(waitUntil([&] {
            app = w.desktop.workspace.frontmostApplication();
            return QFile::exists(ready) && app && app->pastesFromPrimarySelection();
        }, 10000));

        // A double click of the pointer on the second word selects it (xterm ignores clicks
        // sent to its window); a terminal just come up may take the first click for itself.
        ASSERT_TRUE(DesktopFixture::run("xdotool", {"mousemove", "--window", QString::number(app->windowId), "47", "8"}));
        bool selected = false;
        for (int attempt = 0; attempt < 3 && !selected; ++attempt) {
            ASSERT_TRUE(DesktopFixture::run("xdotool", {"click", "--repeat", "2", "--delay", "80", "1"}));
            selected = waitUntil([&] { return w.desktop.clipboard.primarySelectionText(app->windowId) == "these"; }, 1000);
        }
        ASSERT_TRUE(selected);

        const QString answer = QStringLiteral("echo ànswer");
        QCoro::waitFor(w.writer.paste(answer));
        const auto bytes = [&] {
            QFile file(received);
            return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
        };
        EXPECT_TRUE(waitUntil([&] { return bytes() == answer.toUtf8(); })) << bytes().toStdString();
        EXPECT_EQ(w.desktop.clipboard.text(), answer);
        xterm.kill();
        xterm.waitForFinished();
    }
}
