#include "engine/OutputWriter.h"

#include "engine/CancelledError.h"
#include "engine/OutputWriterError.h"
#include "support/WaitFor.h"
#include "support/FakeAccessibility.h"
#include "support/FakeClipboard.h"
#include "support/FakeKeySynthesizer.h"
#include "support/FakeWorkspace.h"
#include "support/ImageBytes.h"

#include <QCoroTask>

#include <gtest/gtest.h>

using namespace tessaryn;
using namespace tessaryn::test;
using Method = ReplacementStrategy::Method;

namespace {

struct Desktop {
    FakeAccessibility accessibility;
    FakeWorkspace workspace;
    FakeClipboard clipboard;
    FakeKeySynthesizer keys;
    OutputWriter writer{accessibility, workspace, clipboard, keys, true, 0.001,
                        OutputWriterTimings{1, 1, 1, 1}};
    Desktop() { workspace.frontmost = FakeWorkspace::editor(); }
};

// Runs the task to its end and gives the exception it failed with.
template <typename T>
std::exception_ptr failureOf(QCoro::Task<T> task)
{
    try {
        test::waitForTask(std::move(task));
    } catch (...) {
        return std::current_exception();
    }
    return {};
}

} // namespace

TEST(OutputWriter, StrategiesTypeTheRightKeys)
{
    const auto del = KeyAction::deleteBackward;
    const auto paste = KeyAction::paste;
    struct Case {
        const char *name;
        ReplacementStrategy strategy;
        qint64 fallbackCount;
        QList<KeyAction> keys;
    };
    const Case cases[] = {
        {"delete three", {Method::deleteChars, 3}, 7, {del, del, del, paste}},
        {"count absent uses the fallback", {Method::deleteChars, std::nullopt}, 2, {del, del, paste}},
        {"count zero pastes at the caret", {Method::deleteChars, 0}, 5, {paste}},
        {"negative count deletes nothing", {Method::deleteChars, -4}, 0, {paste}},
        {"composition", {Method::replaceComposition, std::nullopt}, 3, {KeyAction::escape, paste}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        Desktop d;
        QCoro::waitFor(d.writer.write(QStringLiteral("answer"), c.strategy, c.fallbackCount));
        EXPECT_EQ(d.keys.sent, c.keys);
        EXPECT_EQ(d.clipboard.text(), QStringLiteral("answer")); // kept after the paste
    }
}

// The write over the selection counts when the field changed where the selection was, in
// whatever form the application took the text; only a field that did not take it gets a paste.
TEST(OutputWriter, ReplaceSelectionThroughAccessibilityOrPaste)
{
    const auto replacing = [](QString from, QString to) {
        return [=](const QString &text) { return QString(text).replace(from, to); };
    };
    struct Case {
        const char *name;
        std::function<void(FakeElement &)> application;
        QString text;
        QString after; // the field's text
        bool pasted;
    };
    const Case cases[] = {
        {"accepted", {}, "hello", "say hello now", false},
        {"CRLF taken as LF", [&](FakeElement &e) { e.normalizesInput = replacing("\r\n", "\n"); },
         "one\r\ntwo", "say one\ntwo now", false},
        {"double spaces taken as no-break spaces",
         [&](FakeElement &e) { e.normalizesInput = replacing("  ", QStringLiteral("\u00A0 ")); }, "a  b",
         QStringLiteral("say a\u00A0 b now"), false},
        {"cut to the field's maximum length", [](FakeElement &e) { e.maxLength = 14; }, "hello world",
         "say hello  now", false},
        {"the same text as the selection", [](FakeElement &e) { e.ignoresWrites = true; }, "hi", "say hi now",
         false},
        {"field unchanged after the write", [](FakeElement &e) { e.ignoresWrites = true; }, "hello",
         "say hi now", true},
        {"only the selection removed", [&](FakeElement &e) { e.normalizesInput = replacing("hello", ""); },
         "hello", "say  now", true},
        {"not editable", [](FakeElement &e) { e.editable = false; }, "hello", "say hi now", true},
        {"no focused element", {}, "hello", "say hi now", true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        Desktop d;
        const auto field = d.accessibility.addFocusedTextField(QStringLiteral("say hi now"), TextRange{4, 2});
        if (c.application)
            c.application(d.accessibility.element(field));
        if (QByteArrayView(c.name) == "no focused element")
            d.accessibility.setFocus(std::nullopt);
        QCoro::waitFor(d.writer.write(c.text, {Method::replaceSelection, std::nullopt}, 0));
        EXPECT_EQ(d.accessibility.element(field).value, c.after);
        if (c.pasted) {
            EXPECT_EQ(d.keys.sent, QList<KeyAction>{KeyAction::paste});
            EXPECT_EQ(d.clipboard.text(), c.text);
        } else {
            EXPECT_TRUE(d.keys.sent.isEmpty());
            EXPECT_EQ(d.clipboard.writes, 0);
            // The caret after what the field took, as typing would leave it.
            EXPECT_EQ(d.accessibility.element(field).selection, (TextRange{4 + c.after.size() - 8, 0}));
        }
    }
}

TEST(OutputWriter, Failures)
{
    const auto expectError = [](auto task, OutputWriterError::Case expected, const char *text) {
        try {
            if (auto failure = failureOf(std::move(task)))
                std::rethrow_exception(failure);
            ADD_FAILURE() << "no error";
        } catch (const OutputWriterError &error) {
            EXPECT_EQ(error.errorCase(), expected);
            EXPECT_EQ(error.description(), QString::fromUtf8(text));
        }
    };
    {
        Desktop d;
        d.accessibility.setTrusted(false);
        expectError(d.writer.replaceSelection(QStringLiteral("x")), OutputWriterError::Case::permissionDenied,
                    "Accessibility permission is required");
        EXPECT_TRUE(d.keys.sent.isEmpty());
    }
    {
        Desktop d;
        d.workspace.frontmost.reset();
        expectError(d.writer.replaceSelection(QStringLiteral("x")), OutputWriterError::Case::noFrontmostApp,
                    "No frontmost application found");
    }
    {
        Desktop d;
        d.clipboard.externalCopy(QStringLiteral("before"));
        expectError(d.writer.writeImage(QByteArray("not an image")), OutputWriterError::Case::invalidImageData,
                    "Invalid image data");
        EXPECT_TRUE(d.clipboard.contents.isEmpty());
        EXPECT_TRUE(d.keys.sent.isEmpty());
    }
    EXPECT_EQ(OutputWriterError(OutputWriterError::Case::writeFailed, "disk").description(),
              QStringLiteral("Failed to write output: disk"));
}

// Every format the gateway accepts decodes here, those of the image plugins included.
TEST(OutputWriter, ImageIsPastedFromTheClipboard)
{
    for (const char *format : {"png", "jpeg", "webp", "tiff"}) {
        SCOPED_TRACE(format);
        Desktop d;
        const QByteArray bytes = encodedImage(format);
        ASSERT_FALSE(bytes.isEmpty());
        EXPECT_EQ(QCoro::waitFor(d.writer.writeImage(bytes)), QStringLiteral("图片已复制到剪贴板"));
        EXPECT_EQ(d.clipboard.image.size(), QSize(4, 3));
        EXPECT_EQ(d.keys.sent, QList<KeyAction>{KeyAction::paste});
    }
}

TEST(OutputWriter, CancelDuringDeletesFinishesTheWrite)
{
    // Once the request is being deleted, stopping would leave the field with neither.
    Desktop d;
    CancellationToken token;
    d.keys.onSend = [&](KeyAction) {
        if (d.keys.count(KeyAction::deleteBackward) == 2)
            token.cancel();
    };
    EXPECT_FALSE(failureOf(d.writer.write(QStringLiteral("answer"), {Method::deleteChars, 5}, 0, token)));
    EXPECT_EQ(d.keys.count(KeyAction::deleteBackward), 5);
    EXPECT_EQ(d.keys.count(KeyAction::paste), 1);
}

// xterm pastes the primary selection (Shift+Insert): the text goes there as well, and only
// there where that is how the terminal pastes.
TEST(OutputWriter, PasteIntoXtermAlsoSetsThePrimarySelection)
{
    struct Case {
        QString windowClass, windowInstance;
        bool primary;
    };
    const Case cases[] = {
        {"XTerm", "xterm", true},
        {"UXTerm", "xterm", true},
        {"UXTerm", "uxterm", true},
        {"Xfce4-terminal", "xfce4-terminal", false},
        {"Editor", "editor", false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.windowClass.toStdString());
        Desktop d;
        d.workspace.frontmost->windowClass = c.windowClass;
        d.workspace.frontmost->windowInstance = c.windowInstance;
        QCoro::waitFor(d.writer.paste(QStringLiteral("ls -l")));
        EXPECT_EQ(d.clipboard.text(), QStringLiteral("ls -l"));
        EXPECT_EQ(d.clipboard.primarySelection, c.primary ? std::optional<QString>("ls -l") : std::nullopt);
        EXPECT_EQ(d.keys.sent, QList<KeyAction>{KeyAction::paste});
    }
}

// Where the primary selection stays another program's (the user's selection in the terminal),
// Shift+Insert would paste that: nothing is pasted, the write fails and the answer is left on
// the clipboard.
TEST(OutputWriter, NoPasteIntoXtermWhileAnotherProgramHoldsTheSelection)
{
    Desktop d;
    d.workspace.frontmost->windowClass = QStringLiteral("XTerm");
    d.workspace.frontmost->windowInstance = QStringLiteral("xterm");
    d.clipboard.primaryRefused = true;
    const auto failure = failureOf(d.writer.write(QStringLiteral("ls -l"), {Method::deleteChars, 2}, 0));
    ASSERT_TRUE(failure);
    try {
        std::rethrow_exception(failure);
    } catch (const OutputWriterError &error) {
        EXPECT_EQ(error.errorCase(), OutputWriterError::Case::writeFailed);
        EXPECT_TRUE(error.description().contains(QStringLiteral("the answer is on the clipboard")));
    } catch (...) {
        ADD_FAILURE() << "another failure";
    }
    EXPECT_EQ(d.keys.count(KeyAction::paste), 0);
    EXPECT_EQ(d.clipboard.text(), QStringLiteral("ls -l"));
}

// After a paste the field shows, the user's clipboard comes back, unless another program has
// copied since; a paste the field does not show (ignored, or a field that cannot be read)
// leaves the answer there to be pasted by hand.
TEST(OutputWriter, TheUsersClipboardComesBackAfterAPasteTheFieldShows)
{
    const ClipboardSnapshot mine{{{"text/plain", "mine"}, {"text/html", "<b>mine</b>"}}};
    const struct {
        const char *name;
        bool appPastes;
        bool unreadable;
        bool copiedMeanwhile;
        std::optional<QString> clipboardAfter;
    } cases[] = {
        {"pasted and read back", true, false, false, QStringLiteral("mine")},
        {"the application ignored the paste", false, false, false, QStringLiteral("answer")},
        {"the field cannot be read", true, true, false, QStringLiteral("answer")},
        {"another program copied meanwhile", true, false, true, QStringLiteral("theirs")},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        Desktop d;
        const AccessibleElement field = d.accessibility.addFocusedTextField(QStringLiteral("answer: "));
        if (c.unreadable)
            d.accessibility.element(field).errors.insert(QStringLiteral("value"), AccessibilityError::failure);
        d.clipboard.externalCopy(mine);
        d.keys.onSend = [&](KeyAction action) {
            if (action != KeyAction::paste)
                return;
            if (c.appPastes)
                d.accessibility.element(field).value->append(d.clipboard.text().value_or(QString()));
            if (c.copiedMeanwhile)
                d.clipboard.externalCopy(QStringLiteral("theirs"));
        };
        QCoro::waitFor(d.writer.paste(QStringLiteral("answer")));
        EXPECT_EQ(d.clipboard.text(), c.clipboardAfter);
        if (c.clipboardAfter == QStringLiteral("mine")) {
            EXPECT_EQ(d.clipboard.contents, mine);
        }
    }
}
