// Context capture in installed applications whose accessibility differs from the fixture
// windows': a Qt 5 editor, LibreOffice Writer and a GTK 4 editor.
#include "DesktopFixture.h"
#include "RealApplication.h"
#include "RealDesktop.h"
#include "Typist.h"

#include "engine/ContextCapturer.h"
#include "engine/CursorLocator.h"

#include <QCoroTask>
#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

#include <X11/Xlib.h>
#include <X11/keysym.h>

#include <functional>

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

// LibreOffice Writer with a private profile that opens no tip or first-start dialog, showing
// a document of the paragraphs; nullptr when it does not come up.
std::unique_ptr<RealApplication> startWriter(const QString &name, const QStringList &paragraphs)
{
    const QString folder = sessionFolder("libreoffice");
    QDir().mkpath(folder + "/profile/user");
    if (writeFile(folder + "/profile/user", "registrymodifications.xcu", R"(<?xml version="1.0" encoding="UTF-8"?>
<oor:items xmlns:oor="http://openoffice.org/2001/registry" xmlns:xs="http://www.w3.org/2001/XMLSchema" xmlns:xsi="http://www.w3.org/2001/XMLSchema-instance">
<item oor:path="/org.openoffice.Office.Common/Misc"><prop oor:name="ShowTipOfTheDay" oor:op="fuse"><value>false</value></prop></item>
<item oor:path="/org.openoffice.Office.Common/Misc"><prop oor:name="FirstRun" oor:op="fuse"><value>false</value></prop></item>
<item oor:path="/org.openoffice.Setup/Office"><prop oor:name="ooSetupInstCompleted" oor:op="fuse"><value>true</value></prop></item>
</oor:items>
)").isEmpty())
        return nullptr;
    QByteArray body;
    for (const QString &p : paragraphs)
        body += "<text:p>" + p.toHtmlEscaped().toUtf8() + "</text:p>";
    const QString document = writeFile(folder, name, R"(<?xml version="1.0" encoding="UTF-8"?>
<office:document xmlns:office="urn:oasis:names:tc:opendocument:xmlns:office:1.0" xmlns:text="urn:oasis:names:tc:opendocument:xmlns:text:1.0" office:version="1.2" office:mimetype="application/vnd.oasis.opendocument.text">
<office:body><office:text>)" + body + R"(</office:text></office:body></office:document>
)");
    if (document.isEmpty())
        return nullptr;
    return RealApplication::start(
        "soffice", {"-env:UserInstallation=file://" + folder + "/profile", "--norestore", "--nologo", document}, name);
}

// Firefox with a fresh profile (no first-start pages) showing a page whose focused textarea
// holds the text; nullptr when it does not come up.
std::unique_ptr<RealApplication> startFirefox(const QString &title, const QString &text)
{
    const QString folder = sessionFolder("firefox");
    QDir().mkpath(folder + "/profile");
    if (writeFile(folder + "/profile", "user.js", R"(user_pref("browser.shell.checkDefaultBrowser", false);
user_pref("browser.startup.homepage_override.mstone", "ignore");
user_pref("startup.homepage_welcome_url", "");
user_pref("browser.aboutwelcome.enabled", false);
user_pref("datareporting.policy.dataSubmissionEnabled", false);
user_pref("toolkit.telemetry.reportingpolicy.firstRun", false);
user_pref("app.update.enabled", false);
)").isEmpty())
        return nullptr;
    const QString page = writeFile(folder, "page.html",
                                   "<html><head><title>" + title.toHtmlEscaped().toUtf8()
                                       + "</title></head><body><textarea autofocus rows=5 cols=40>"
                                       + text.toHtmlEscaped().toUtf8() + "</textarea></body></html>");
    if (page.isEmpty())
        return nullptr;
    return RealApplication::start("firefox-esr", {"--no-remote", "--profile", folder + "/profile", "file://" + page},
                                  title, 60000);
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
    auto writer = startWriter("letter.fodt", {"Dear reader, this is the first paragraph.", "And a second one."});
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

// A hotkey press as the hotkey listener sees it: a key grabbed on the root window (the
// application loses keyboard focus to the grab while it is held) is pressed, the focused field
// is read meanwhile, then the key is released. Typing a letter before each press changes the
// text between the reads. Firefox now and then answers such reads for an object without text,
// or none; LibreOffice for its document container: every read here must find the field.
TEST(ApplicationsDesktop, ReadsTheFocusedFieldAtEveryHotkeyPress)
{
    struct Case {
        const char *name;
        std::function<std::unique_ptr<RealApplication>()> start;
        QString text;
    };
    const Case cases[] = {
        {"firefox", [] { return startFirefox("Hotkey Page", "hello firefox"); }, "hello firefox"},
        {"writer", [] { return startWriter("hotkey.fodt", {"Alpha beta gamma delta."}); }, "Alpha beta gamma delta."},
    };
    for (const Case &k : cases) {
        SCOPED_TRACE(k.name);
        auto app = k.start();
        ASSERT_TRUE(app);
        Capture c;
        ASSERT_TRUE(c.desktop.start());
        const auto field = c.desktop.waitForFocusedField(k.text, 20000);
        ASSERT_TRUE(field);

        X11Display grabber;
        Typist typist;
        ASSERT_TRUE(grabber && typist);
        const KeyCode hotkey = XKeysymToKeycode(grabber.get(), XK_F9);
        XGrabKey(grabber.get(), hotkey, AnyModifier, grabber.rootWindow(), False, GrabModeAsync, GrabModeAsync);
        XSync(grabber.get(), False);
        QStringList failures;
        const int presses = 30;
        for (int i = 0; i < presses; ++i) {
            typist.chord({XK_x});
            // The letter has arrived (read through the field found at the start).
            ASSERT_TRUE(waitUntil([&] {
                const auto value = QCoro::waitFor(c.desktop.accessibility.value(*field));
                return value && value->count(u'x') > i && value->contains(k.text.left(5));
            }));
            typist.key(XK_F9, true);
            const auto snapshot = c.capturer.fetchFocusedTextSnapshotBlocking();
            typist.key(XK_F9, false);
            if (!snapshot || !snapshot->value.contains(k.text.left(5)))
                failures << QString::number(i) + (snapshot ? ": " + snapshot->value.left(40) : QStringLiteral(": none"));
        }
        XUngrabKey(grabber.get(), hotkey, AnyModifier, grabber.rootWindow());
        XSync(grabber.get(), False);
        EXPECT_TRUE(failures.isEmpty()) << failures.size() << " of " << presses << " reads failed: "
                                        << failures.join(", ").toStdString();
    }
}

// LibreOffice counts offsets in UTF-16 units although its toolkit counts code points: after an
// emoji the selection is where the user made it. Its screen coordinates start at the window's
// outer frame: the selection's rectangle must cover the selected glyphs (dark pixels on the
// page), not the white margin a title bar's height above them.
TEST(ApplicationsDesktop, LibreOfficeWriterUnitsAndSelectionRectangle)
{
    const QString paragraph = QStringLiteral("Café 🙂 naïve");
    auto writer = startWriter("units.fodt", {paragraph});
    ASSERT_TRUE(writer);
    Capture c;
    ASSERT_TRUE(c.desktop.start());
    const auto field = c.desktop.waitForFocusedField(paragraph, 15000);
    ASSERT_TRUE(field);
    ASSERT_TRUE(DesktopFixture::run("xdotool", {"key", "End", "shift+Left", "shift+Left", "shift+Left", "shift+Left",
                                                "shift+Left"}));
    ASSERT_TRUE(waitUntil([&] {
        return QCoro::waitFor(c.desktop.accessibility.selectedText(*field)).value == QStringLiteral("naïve");
    }));
    EXPECT_EQ(QCoro::waitFor(c.desktop.accessibility.selectedTextRange(*field)).value, (TextRange{8, 5}));
    const auto snapshot = c.capturer.fetchFocusedTextSnapshotBlocking();
    ASSERT_TRUE(snapshot);
    EXPECT_EQ(snapshot->selectedRange, (TextRange{8, 5}));
    EXPECT_EQ(snapshot->value.mid(8, 5), QStringLiteral("naïve"));

    expectCaretOnTheWindow(c);
    const auto selection = QCoro::waitFor(c.locator.caretRect());
    ASSERT_TRUE(selection);
    const auto shot = QCoro::waitFor(c.desktop.screen.captureDisplay());
    ASSERT_TRUE(shot);
    const QImage area = shot->copy(selection->toAlignedRect()).convertToFormat(QImage::Format_RGB32);
    ASSERT_FALSE(area.isNull());
    int dark = 0;
    for (int y = 0; y < area.height(); ++y)
        for (int x = 0; x < area.width(); ++x)
            dark += qGray(area.pixel(x, y)) < 100;
    EXPECT_GT(dark, 10) << "selection " << selection->x() << "," << selection->y() << " " << selection->width()
                        << "x" << selection->height();
}

// A bare caret is a thin rectangle beside the text, not the field's frame: in the middle of a
// word (on the first line), on an empty line (the second) and at the end of the text (the
// third), in GTK 3, Qt, GTK 4 and Firefox, a selection's rectangle where its text is, and the
// caret on an empty last line after a final line break. (Qt's plain text edit reports every
// line at the first line's height.)
TEST(ApplicationsDesktop, BareCaretRectangleInEveryToolkit)
{
    const QString text = QStringLiteral("one two\n\nthree");
    struct Case {
        const char *name;
        std::function<std::unique_ptr<DesktopFixture>()> fixture;
        std::function<std::unique_ptr<RealApplication>()> application;
        bool linesApart = true;
    };
    const Case cases[] = {
        {"gtk 3", [&] { return DesktopFixture::start(DesktopFixture::Kind::gtk, {"--view", text, "--focus", "view"}); }, {}},
        {"qt", [&] { return DesktopFixture::start(DesktopFixture::Kind::qt, {"--edit", text, "--focus", "edit"}); }, {}, false},
        {"gtk 4", {}, [&] {
             const QString file = writeFile(sessionFolder("gnome-text-editor"), "caret.txt", text.toUtf8());
             return RealApplication::start("gnome-text-editor", {"--standalone", file}, "caret.txt");
         }},
        {"firefox", {}, [&] { return startFirefox("Caret Page", text); }},
    };
    for (const Case &k : cases) {
        SCOPED_TRACE(k.name);
        auto fixture = k.fixture ? k.fixture() : nullptr;
        auto application = k.application ? k.application() : nullptr;
        ASSERT_TRUE(fixture || application);
        Capture c;
        ASSERT_TRUE(c.desktop.start());
        const auto field = c.desktop.waitForFocusedField(text, 20000);
        ASSERT_TRUE(field);
        // (Firefox lays its page out after its field is on the bus: until then the field and its
        // characters have no extents.)
        AccessibilityResult<QRectF> frame;
        ASSERT_TRUE(waitUntil([&] {
            frame = QCoro::waitFor(c.desktop.accessibility.frame(*field));
            const auto first = QCoro::waitFor(c.desktop.accessibility.boundsForRange(*field, TextRange{0, 1}));
            return frame.hasValue() && first.hasValue() && first->height() > 0;
        }, 20000));

        const auto caretAt = [&](qsizetype offset, qsizetype length = 0) -> std::optional<QRectF> {
            const TextRange range{offset, length};
            // (Firefox applies the caret's move a moment later: its read-back may still show the
            // old caret, which the backend reports as cannotComplete.)
            const AccessibilityError set = QCoro::waitFor(c.desktop.accessibility.setSelectedTextRange(*field, range));
            if (set != AccessibilityError::success && set != AccessibilityError::cannotComplete)
                return std::nullopt;
            if (!waitUntil([&] {
                    return QCoro::waitFor(c.desktop.accessibility.selectedTextRange(*field)).value == range;
                }))
                return std::nullopt;
            return QCoro::waitFor(c.locator.caretRect());
        };
        const auto midWord = caretAt(2);
        const auto emptyLine = caretAt(8);
        const auto end = caretAt(text.size());
        for (const auto &caret : {midWord, emptyLine, end}) {
            ASSERT_TRUE(caret);
            EXPECT_LE(caret->width(), 2) << caret->x() << "," << caret->y() << " " << caret->width() << "x" << caret->height();
            EXPECT_GT(caret->height(), 4);
            EXPECT_LT(caret->height(), 60);
            EXPECT_TRUE(frame->adjusted(-2, -2, 2, 2).contains(caret->center()))
                << "caret " << caret->x() << "," << caret->y() << " frame " << frame->x() << "," << frame->y() << " "
                << frame->width() << "x" << frame->height();
        }
        // Lines go down; the caret in the word is right of the empty line's.
        if (k.linesApart) {
            EXPECT_LT(midWord->y(), emptyLine->y());
            EXPECT_LT(emptyLine->y(), end->y());
        }
        EXPECT_GT(midWord->x(), emptyLine->x());
        EXPECT_GT(end->x(), emptyLine->x());

        // "two" selected as a user does.
        ASSERT_TRUE(DesktopFixture::run("xdotool", {"key", "ctrl+Home", "Right", "Right", "Right", "Right",
                                                    "shift+Right", "shift+Right", "shift+Right"}));
        ASSERT_TRUE(waitUntil([&] {
            return QCoro::waitFor(c.desktop.accessibility.selectedTextRange(*field)).value == TextRange{4, 3};
        }));
        const auto selected = QCoro::waitFor(c.locator.caretRect());
        ASSERT_TRUE(selected);
        EXPECT_GT(selected->width(), 4);
        // On the word's line (Gecko's range box is a little higher than its character boxes).
        EXPECT_NEAR(selected->center().y(), midWord->center().y(), midWord->height() / 2);

        // A final line break typed at the end: the caret on the empty last line is below the
        // text's last line, where the empty line's caret is across.
        ASSERT_TRUE(DesktopFixture::run("xdotool", {"key", "ctrl+End", "Return"}));
        ASSERT_TRUE(waitUntil([&] {
            return QCoro::waitFor(c.desktop.accessibility.value(*field)).value == text + QLatin1Char('\n')
                && QCoro::waitFor(c.desktop.accessibility.selectedTextRange(*field)).value
                       == TextRange{text.size() + 1, 0};
        }));
        // (Gecko lays the new line out a moment after its text and caret read back.)
        std::optional<QRectF> lastLine;
        ASSERT_TRUE(waitUntil([&] {
            lastLine = QCoro::waitFor(c.locator.caretRect());
            return lastLine.has_value();
        }));
        EXPECT_LE(lastLine->width(), 2) << lastLine->x() << "," << lastLine->y() << " " << lastLine->width() << "x"
                                        << lastLine->height();
        EXPECT_GT(lastLine->height(), 4);
        EXPECT_LT(lastLine->height(), 60);
        EXPECT_TRUE(frame->adjusted(-2, -2, 2, 2).contains(lastLine->center()))
            << "caret " << lastLine->x() << "," << lastLine->y() << " frame " << frame->x() << "," << frame->y();
        if (k.linesApart) {
            EXPECT_GT(lastLine->y(), end->y());
        }
        EXPECT_NEAR(lastLine->x(), emptyLine->x(), 3);
    }
}
