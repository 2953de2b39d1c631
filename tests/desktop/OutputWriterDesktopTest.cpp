// The output writer against real windows: synthesized keys through XTest, the clipboard
// through Qt, the window system's view of the active window.
#include "DesktopFixture.h"

#include "engine/OutputWriter.h"
#include "platform/qt/QtClipboard.h"
#include "platform/x11/X11KeySynthesizer.h"
#include "platform/x11/X11Workspace.h"
#include "support/FakeAccessibility.h"

#include <QCoroTask>

#include <gtest/gtest.h>

using namespace tessaryn;
using tessaryn::test::DesktopFixture;

namespace {

struct RealDesktop {
    X11Workspace workspace;
    X11KeySynthesizer keys{&workspace};
    QtClipboard clipboard;
    // No accessible focus: replacing a selection takes the paste road.
    test::FakeAccessibility accessibility;
    OutputWriter writer{accessibility, workspace, clipboard, keys};
};

} // namespace

TEST(OutputWriterDesktop, DeletesTypedTextAndPastes)
{
    for (const auto kind : {DesktopFixture::Kind::gtk, DesktopFixture::Kind::qt}) {
        const QString widget = kind == DesktopFixture::Kind::gtk ? "entry" : "line";
        const QString option = kind == DesktopFixture::Kind::gtk ? "--entry" : "--line";
        // The caret at the end, as after typing.
        auto window = DesktopFixture::start(kind, {option, "Dear Bob, fix typo", "--select", "18", "18"});
        ASSERT_TRUE(window);
        RealDesktop d;
        QCoro::waitFor(d.writer.write(QStringLiteral("the wording ✓"),
                                      {ReplacementStrategy::Method::deleteChars, 8}, 0));
        EXPECT_TRUE(window->waitForState([&](const QJsonObject &s) {
            return s.value(widget).toString() == QStringLiteral("Dear Bob, the wording ✓");
        })) << window->text(widget).toStdString();
    }
}

TEST(OutputWriterDesktop, ReplacesTheSelection)
{
    auto window = DesktopFixture::start(DesktopFixture::Kind::gtk, {"--entry", "keep this word", "--select", "5", "9"});
    ASSERT_TRUE(window);
    RealDesktop d;
    d.accessibility.setFocus(std::nullopt);
    QCoro::waitFor(d.writer.write(QStringLiteral("that"), {ReplacementStrategy::Method::replaceSelection, std::nullopt}, 0));
    EXPECT_TRUE(window->waitForState(
        [](const QJsonObject &s) { return s.value("entry").toString() == QStringLiteral("keep that word"); }))
        << window->text("entry").toStdString();
}
