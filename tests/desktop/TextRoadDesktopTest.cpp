// The text road end to end: hotkeys pressed through XTest reach the engine's listener, the
// request is typed into a real GTK or Qt field, the loopback server answers, and the answer
// is read back from the field in place of the request.
#include "DesktopEngine.h"
#include "DesktopFixture.h"
#include "Typist.h"

#include <QTest>

#include <gtest/gtest.h>

// Xlib last: its macros clash with the test framework.
#include <X11/Xlib.h>
#include <X11/keysym.h>

using namespace tessaryn;
using namespace tessaryn::test;
using Kind = InputState::Kind;

namespace {

void textHotkey(Typist &typist) { typist.chord({XK_Super_L, XK_Alt_L, XK_Shift_L, XK_l}); }

void typeText(Typist &typist, const char *text)
{
    for (const char *c = text; *c; ++c) {
        if (*c == ' ')
            typist.chord({XK_space});
        else if (*c == ',')
            typist.chord({XK_comma});
        else if (*c >= 'A' && *c <= 'Z')
            typist.chord({XK_Shift_L, KeySym(XK_a + (*c - 'A'))});
        else
            typist.chord({KeySym(XK_a + (*c - 'a'))});
    }
}

struct Field {
    DesktopFixture::Kind kind;
    QString widget;
    QStringList arguments(const QString &text) const
    {
        const QString caret = QString::number(text.size());
        if (kind == DesktopFixture::Kind::gtk)
            return {"--view", text, "--focus", "view", "--select", caret, caret};
        return {"--line", text, "--select", caret, caret};
    }
};

const Field gtkView{DesktopFixture::Kind::gtk, "view"};
const Field qtLine{DesktopFixture::Kind::qt, "line"};

} // namespace

TEST(TextRoadDesktop, TheAnswerReplacesTheTypedRequest)
{
    const struct {
        const char *name;
        Field field;
        QString before;
        const char *typed;
        QString after;
    } cases[] = {
        {"GTK view, empty", gtkView, "", "hello", "ANSWER"},
        {"GTK view after existing text", gtkView, "Dear Bob,", " thanks", "Dear Bob,ANSWER"},
        {"Qt line, empty", qtLine, "", "hello", "ANSWER"},
        {"Qt line after existing text", qtLine, "Dear Bob,", " thanks", "Dear Bob,ANSWER"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        auto window = DesktopFixture::start(c.field.kind, c.field.arguments(c.before));
        ASSERT_TRUE(window);
        DesktopEngine engine;
        ASSERT_TRUE(engine.start());
        ASSERT_TRUE(engine.desktop.waitForFocusedField(c.before));
        Typist typist;
        ASSERT_TRUE(typist);

        textHotkey(typist);
        ASSERT_TRUE(engine.waitForState(Kind::listening));
        typeText(typist, c.typed);
        const QString typed = c.before + QString::fromLatin1(c.typed);
        ASSERT_TRUE(window->waitForState([&](const QJsonObject &s) { return s.value(c.field.widget).toString() == typed; }))
            << window->text(c.field.widget).toStdString();
        textHotkey(typist);
        EXPECT_TRUE(window->waitForState([&](const QJsonObject &s) { return s.value(c.field.widget).toString() == c.after; },
                                         10000))
            << window->text(c.field.widget).toStdString();
        EXPECT_TRUE(engine.waitForState(Kind::completed)) << inputStateName(engine.machine.currentState().kind).toStdString();
        ASSERT_FALSE(engine.history.entries().isEmpty());
        EXPECT_EQ(engine.history.entries().first().inputText, QString::fromLatin1(c.typed));
        EXPECT_TRUE(engine.waitForState(Kind::idle)); // after the hold
    }
}

// The floating prompt and the quick-ask key right after a text-hotkey press are swallowed
// without effect; later, or from another application, they open the prompt.
TEST(TextRoadDesktop, QuickAskAndFloatingPromptTiming)
{
    auto window = DesktopFixture::start(DesktopFixture::Kind::qt, qtLine.arguments(""));
    ASSERT_TRUE(window);
    DesktopEngine engine;
    int opened = 0;
    engine.hotkeys.onFloatingInputHotkeyPressed = [&] { ++opened; };
    ASSERT_TRUE(engine.start());
    Typist typist;

    engine.fixedClock = 100;
    textHotkey(typist);
    ASSERT_TRUE(engine.waitForState(Kind::listening));
    engine.fixedClock = 100.15;
    typist.chord({XK_grave});
    typist.chord({XK_Super_L, XK_Alt_L, XK_Shift_L, XK_p});
    typist.chord({XK_x}); // a marker: the keys before it have been handled
    ASSERT_TRUE(window->waitForState([](const QJsonObject &s) { return s.value("line").toString() == "x"; }))
        << window->text("line").toStdString();
    EXPECT_EQ(opened, 0);

    engine.fixedClock = 100.25;
    typist.chord({XK_grave}); // from another application: in every state
    EXPECT_TRUE(waitUntil([&] { return opened == 1; }));
    typist.chord({XK_Escape});
    ASSERT_TRUE(engine.waitForState(Kind::idle));
    typist.chord({XK_Super_L, XK_Alt_L, XK_Shift_L, XK_p});
    EXPECT_TRUE(waitUntil([&] { return opened == 2; }));
    typist.chord({XK_Shift_L, XK_grave}); // shift+grave is a character
    EXPECT_TRUE(window->waitForState([](const QJsonObject &s) { return s.value("line").toString() == "x~"; }))
        << window->text("line").toStdString();
    EXPECT_EQ(opened, 2);
}

// A combination another client grabbed first is reported; the other hotkeys still work.
TEST(TextRoadDesktop, AHotkeyHeldElsewhereIsReportedAndTheOthersWork)
{
    Typist other;
    ASSERT_TRUE(other);
    Display *d = other.display();
    const KeyCode g = XKeysymToKeycode(d, XK_g);
    for (unsigned lock : {0u, unsigned(LockMask), unsigned(Mod2Mask), unsigned(LockMask | Mod2Mask)})
        XGrabKey(d, g, Mod4Mask | Mod1Mask | ShiftMask | lock, DefaultRootWindow(d), False, GrabModeAsync,
                 GrabModeAsync);
    XSync(d, False);

    auto window = DesktopFixture::start(DesktopFixture::Kind::gtk, gtkView.arguments(""));
    ASSERT_TRUE(window);
    DesktopEngine engine;
    ASSERT_TRUE(engine.start());
    EXPECT_TRUE(waitUntil([&] { return engine.hotkeys.unavailableHotkeys() == QStringList{"Window Video"}; }))
        << engine.hotkeys.unavailableHotkeys().join(", ").toStdString();
    Typist typist;
    textHotkey(typist);
    EXPECT_TRUE(engine.waitForState(Kind::listening));
    typist.chord({XK_Escape});
    EXPECT_TRUE(engine.waitForState(Kind::idle));
    XUngrabKey(d, AnyKey, AnyModifier, DefaultRootWindow(d));
    XSync(d, False);
}

// The focus moves to another window while the model answers: nothing is deleted or pasted
// there (its selection stays), the request stays where it was typed, and the answer is on the
// clipboard.
TEST(TextRoadDesktop, AnAnswerIsNotWrittenIntoAWindowTheFocusMovedTo)
{
    auto bystander = DesktopFixture::start(DesktopFixture::Kind::qt, {"--line", "bystander text", "--select", "0", "14"});
    ASSERT_TRUE(bystander);
    auto window = DesktopFixture::start(DesktopFixture::Kind::gtk, gtkView.arguments("Fix this"));
    ASSERT_TRUE(window);
    DesktopEngine engine;
    for (const char *path : {DesktopEngine::chatPath, "/nvidia/v1/chat/completions", "/api/paas/v4/chat/completions"})
        engine.server.on("POST", path, Reply::stall());
    ASSERT_TRUE(engine.start());
    ASSERT_TRUE(engine.desktop.waitForFocusedField("Fix this"));
    Typist typist;
    ASSERT_TRUE(typist);

    textHotkey(typist);
    ASSERT_TRUE(engine.waitForState(Kind::listening));
    typeText(typist, " please");
    ASSERT_TRUE(window->waitForState([](const QJsonObject &s) { return s.value("view").toString() == "Fix this please"; }));
    textHotkey(typist);
    ASSERT_TRUE(waitUntil([&] { return !engine.server.requests().empty(); }, 10000));
    ASSERT_TRUE(bystander->activate());
    engine.server.releaseStalls();
    ASSERT_TRUE(engine.waitForState(Kind::error, 10000)) << inputStateName(engine.machine.currentState().kind).toStdString();
    EXPECT_EQ(engine.machine.lastErrorText(), QStringLiteral("The window changed: the answer is on the clipboard"));
    EXPECT_EQ(engine.desktop.clipboard.text(), QStringLiteral("released"));
    QTest::qWait(300); // nothing typed late either
    EXPECT_EQ(bystander->text("line"), QStringLiteral("bystander text"));
    EXPECT_EQ(window->text("view"), QStringLiteral("Fix this please"));
    ASSERT_FALSE(engine.history.entries().isEmpty());
    EXPECT_EQ(engine.history.entries().first().outputText, QStringLiteral("released"));
}
