// Context capture in installed applications whose accessibility differs from the fixture
// windows': a Qt 5 editor, LibreOffice Writer and a GTK 4 editor.
#include "DesktopFixture.h"
#include "RealApplication.h"
#include "RealDesktop.h"

#include "engine/ContextCapturer.h"
#include "engine/CursorLocator.h"

#include <QCoroTask>
#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

using namespace tessaryn;
using namespace tessaryn::test;

namespace {

QString writeFile(const QString &folder, const QString &name, const QByteArray &body)
{
    const QString path = folder + QLatin1Char('/') + name;
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(body) != body.size())
        return {};
    return path;
}

// The active window's rectangle on the screen.
QRect activeWindowRect(X11Workspace &workspace)
{
    const auto app = workspace.frontmostApplication();
    const auto origin = workspace.activeWindowOrigin();
    if (!app || !origin)
        return {};
    return QRect(*origin, windowSize(app->windowId));
}

struct Capture {
    RealDesktop desktop;
    ContextCapturer capturer{desktop.accessibility, desktop.workspace, desktop.clipboard, desktop.keys,
                             desktop.screen};
    CursorLocator locator{desktop.accessibility};
};

// The caret's rectangle is a line's height and lies on the active window, in screen coordinates.
void expectCaretOnTheWindow(Capture &c)
{
    const auto caret = QCoro::waitFor(c.locator.caretRect());
    ASSERT_TRUE(caret);
    const QRect window = activeWindowRect(c.desktop.workspace);
    ASSERT_FALSE(window.isEmpty());
    EXPECT_GT(caret->height(), 0);
    EXPECT_LT(caret->height(), 80);
    EXPECT_TRUE(QRectF(window).contains(caret->center()))
        << "caret " << caret->x() << "," << caret->y() << " " << caret->width() << "x" << caret->height()
        << " window " << window.x() << "," << window.y() << " " << window.width() << "x" << window.height();
}

} // namespace

// Qt 5 applications find the accessibility bus only through the root window's property.
TEST(ApplicationsDesktop, Qt5EditorJoinsTheAccessibilityBus)
{
    const QString file = writeFile(sessionFolder("kwrite"), "notes.txt", "kwrite sample text");
    ASSERT_FALSE(file.isEmpty());
    auto kwrite = RealApplication::start("kwrite", {file}, "notes.txt");
    ASSERT_TRUE(kwrite);
    Capture c;
    ASSERT_TRUE(c.desktop.start());
    std::optional<AccessibleElement> app;
    ASSERT_TRUE(waitUntil([&] {
        app = QCoro::waitFor(c.desktop.accessibility.applicationForProcess(kwrite->pid())).value;
        return app.has_value();
    }, 10000));
    EXPECT_EQ(QCoro::waitFor(c.desktop.accessibility.title(*app)).value, QStringLiteral("kwrite"));
}

// LibreOffice reports focus on a container; the text is in a focused paragraph below it. Its
// application id comes from its desktop entry. One instance serves every check.
TEST(ApplicationsDesktop, LibreOfficeWriterParagraphAndIdentity)
{
    const QString folder = sessionFolder("libreoffice");
    // A private profile that opens no tip or first-start dialog.
    QDir().mkpath(folder + "/profile/user");
    ASSERT_FALSE(writeFile(folder + "/profile/user", "registrymodifications.xcu", R"(<?xml version="1.0" encoding="UTF-8"?>
<oor:items xmlns:oor="http://openoffice.org/2001/registry" xmlns:xs="http://www.w3.org/2001/XMLSchema" xmlns:xsi="http://www.w3.org/2001/XMLSchema-instance">
<item oor:path="/org.openoffice.Office.Common/Misc"><prop oor:name="ShowTipOfTheDay" oor:op="fuse"><value>false</value></prop></item>
<item oor:path="/org.openoffice.Office.Common/Misc"><prop oor:name="FirstRun" oor:op="fuse"><value>false</value></prop></item>
<item oor:path="/org.openoffice.Setup/Office"><prop oor:name="ooSetupInstCompleted" oor:op="fuse"><value>true</value></prop></item>
</oor:items>
)").isEmpty());
    const QString document = writeFile(folder, "letter.fodt", R"(<?xml version="1.0" encoding="UTF-8"?>
<office:document xmlns:office="urn:oasis:names:tc:opendocument:xmlns:office:1.0" xmlns:text="urn:oasis:names:tc:opendocument:xmlns:text:1.0" office:version="1.2" office:mimetype="application/vnd.oasis.opendocument.text">
<office:body><office:text><text:p>Dear reader, this is the first paragraph.</text:p><text:p>And a second one.</text:p></office:text></office:body></office:document>
)");
    ASSERT_FALSE(document.isEmpty());
    auto writer = RealApplication::start(
        "soffice", {"-env:UserInstallation=file://" + folder + "/profile", "--norestore", "--nologo", document},
        "letter.fodt");
    ASSERT_TRUE(writer);
    Capture c;
    ASSERT_TRUE(c.desktop.start());
    const QString paragraph = QStringLiteral("Dear reader, this is the first paragraph.");
    ASSERT_TRUE(c.desktop.waitForFocusedField(paragraph, 15000));

    const auto snapshot = c.capturer.fetchFocusedTextSnapshotBlocking();
    ASSERT_TRUE(snapshot);
    EXPECT_EQ(snapshot->value, paragraph);
    EXPECT_EQ(snapshot->selectedRange, (TextRange{0, 0}));
    expectCaretOnTheWindow(c);

    const CapturedContext context = QCoro::waitFor(c.capturer.captureContext(QString(), false));
    EXPECT_EQ(context.appBundleID, QStringLiteral("libreoffice-writer"));
    ASSERT_TRUE(context.windowTitle);
    EXPECT_TRUE(context.windowTitle->contains("letter.fodt"));
}

// GTK 4 refuses screen coordinates for text: the caret comes from window coordinates placed
// with the window's origin, not from the field's frame.
TEST(ApplicationsDesktop, Gtk4EditorCaretInScreenCoordinates)
{
    const QString file = writeFile(sessionFolder("gnome-text-editor"), "draft.txt", "gtk four text");
    ASSERT_FALSE(file.isEmpty());
    auto editor = RealApplication::start("gnome-text-editor", {"--standalone", file}, "draft.txt");
    ASSERT_TRUE(editor);
    Capture c;
    ASSERT_TRUE(c.desktop.start());
    const auto field = c.desktop.waitForFocusedField("gtk four text", 10000);
    ASSERT_TRUE(field);
    expectCaretOnTheWindow(c);
    const auto atStart = QCoro::waitFor(c.locator.caretRect());
    // After the last character too.
    ASSERT_TRUE(DesktopFixture::run("xdotool", {"key", "ctrl+End"}));
    ASSERT_TRUE(waitUntil([&] {
        return QCoro::waitFor(c.desktop.accessibility.selectedTextRange(*field)).value == TextRange{13, 0};
    }));
    expectCaretOnTheWindow(c);
    const auto atEnd = QCoro::waitFor(c.locator.caretRect());
    ASSERT_TRUE(atStart && atEnd);
    EXPECT_GT(atEnd->x(), atStart->x() + 50);
    EXPECT_NEAR(atEnd->y(), atStart->y(), 2);
    // The field's frame is on the window too.
    const auto frame = QCoro::waitFor(c.desktop.accessibility.frame(*field));
    ASSERT_TRUE(frame);
    EXPECT_TRUE(QRectF(activeWindowRect(c.desktop.workspace)).adjusted(-1, -1, 1, 1).contains(*frame)) << frame->x() << "," << frame->y() << " " << frame->width() << "x" << frame->height();
}
