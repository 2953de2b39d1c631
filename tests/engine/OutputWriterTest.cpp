#include "engine/OutputWriter.h"

#include "engine/CancelledError.h"
#include "engine/OutputWriterError.h"
#include "support/WaitFor.h"
#include "support/FakeAccessibility.h"
#include "support/FakeClipboard.h"
#include "support/FakeKeySynthesizer.h"
#include "support/FakeWorkspace.h"

#include <QBuffer>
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

QByteArray pngBytes()
{
    QImage image(4, 3, QImage::Format_RGB32);
    image.fill(Qt::red);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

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

TEST(OutputWriter, ReplaceSelectionThroughAccessibilityOrPaste)
{
    struct Case {
        const char *name;
        bool focused;
        bool ignoresWrites; // reports success, keeps its text
        bool editable;
        bool pasted;
    };
    const Case cases[] = {
        {"accepted", true, false, true, false},
        {"field unchanged after the write", true, true, true, true},
        {"not editable", true, false, false, true},
        {"no focused element", false, false, true, true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        Desktop d;
        const auto field = d.accessibility.addFocusedTextField(QStringLiteral("say hi now"), TextRange{4, 2});
        d.accessibility.element(field).ignoresWrites = c.ignoresWrites;
        d.accessibility.element(field).editable = c.editable;
        if (!c.focused)
            d.accessibility.setFocus(std::nullopt);
        QCoro::waitFor(d.writer.write(QStringLiteral("hello"), {Method::replaceSelection, std::nullopt}, 0));
        if (c.pasted) {
            EXPECT_EQ(d.keys.sent, QList<KeyAction>{KeyAction::paste});
            EXPECT_EQ(d.clipboard.text(), QStringLiteral("hello"));
        } else {
            EXPECT_TRUE(d.keys.sent.isEmpty());
            EXPECT_EQ(d.clipboard.writes, 0);
            EXPECT_EQ(d.accessibility.element(field).value, QStringLiteral("say hello now"));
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

TEST(OutputWriter, ImageIsPastedFromTheClipboard)
{
    Desktop d;
    EXPECT_EQ(QCoro::waitFor(d.writer.writeImage(pngBytes())), QStringLiteral("图片已复制到剪贴板"));
    EXPECT_EQ(d.clipboard.image.size(), QSize(4, 3));
    EXPECT_EQ(d.keys.sent, QList<KeyAction>{KeyAction::paste});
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
