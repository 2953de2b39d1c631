// The text road, many times over, in installed applications whose fields are not always read
// on the first try (a browser's text area, a word processor's paragraph): whatever a read
// gives, the request typed is replaced and the text before it stays.
#include "DesktopEngine.h"
#include "DesktopFixture.h"
#include "RealApplication.h"
#include "Typist.h"

#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

// Xlib last: its macros clash with the test framework.
#include <X11/Xlib.h>
#include <X11/keysym.h>

using namespace tessaryn;
using namespace tessaryn::test;
using Kind = InputState::Kind;

namespace {

constexpr int rounds = 10;

QString writeFile(const QString &folder, const QString &name, const QByteArray &body)
{
    QDir().mkpath(folder);
    const QString path = folder + QLatin1Char('/') + name;
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(body) != body.size())
        return {};
    return path;
}

// The focused field's whole text as the bus gives it now; empty when it cannot be read.
QString focusedText(RealDesktop &desktop)
{
    const auto focused = QCoro::waitFor(desktop.accessibility.focusedElement());
    if (!focused.hasValue())
        return {};
    return QCoro::waitFor(desktop.accessibility.value(*focused.value)).value.value_or(QString());
}

// The focused field's text as a user would copy it (select all, copy), the caret put back at
// the end: for when the bus does not name the focused field.
QString copiedText(RealDesktop &desktop)
{
    const quint64 before = desktop.clipboard.changeCount();
    DesktopFixture::run("xdotool", {"key", "--clearmodifiers", "ctrl+a", "ctrl+c"});
    waitUntil([&] { return desktop.clipboard.changeCount() != before; }, 3000);
    const QString text = desktop.clipboard.text().value_or(QString());
    DesktopFixture::run("xdotool", {"key", "--clearmodifiers", "ctrl+End"});
    return text;
}

// Whether the field comes to hold the text, read through the bus or, failing that, copied.
bool fieldHolds(RealDesktop &desktop, const QString &text, QString *seen)
{
    if (waitUntil([&] { return focusedText(desktop) == text; }, 5000))
        return true;
    *seen = copiedText(desktop);
    return *seen == text;
}

// Types " go" as a request after the field's text and commits it, rounds times: after each
// round the field holds what it held before with the answer in place of the request.
void requestRounds(DesktopEngine &engine, const QString &start)
{
    Typist typist;
    ASSERT_TRUE(typist);
    QString expected = start;
    int lost = 0;
    for (int round = 0; round < rounds; ++round) {
        SCOPED_TRACE(round);
        typist.chord({XK_Super_L, XK_Alt_L, XK_Shift_L, XK_l});
        ASSERT_TRUE(engine.waitForState(Kind::listening));
        typist.chord({XK_space});
        typist.chord({XK_g});
        typist.chord({XK_o});
        ASSERT_TRUE(waitUntil([&] { return engine.machine.typedInputBuffer() == QStringLiteral(" go"); }));
        // The application has shown the keys before the commit reads it.
        waitUntil([&] { return focusedText(engine.desktop) == expected + QStringLiteral(" go"); }, 3000);
        typist.chord({XK_Super_L, XK_Alt_L, XK_Shift_L, XK_l});
        ASSERT_TRUE(engine.waitForState(Kind::completed, 15000))
            << inputStateName(engine.machine.currentState().kind).toStdString() << " "
            << engine.machine.lastErrorText().toStdString();
        expected += QStringLiteral("ANSWER");
        QString seen;
        if (!fieldHolds(engine.desktop, expected, &seen)) {
            ++lost;
            ADD_FAILURE() << "field: \"" << seen.toStdString() << "\"";
            expected = seen;
        }
        EXPECT_EQ(engine.history.entries().first().inputText.trimmed(), QStringLiteral("go"));
        ASSERT_TRUE(engine.waitForState(Kind::idle));
    }
    EXPECT_EQ(lost, 0) << "of " << rounds;
}

} // namespace

TEST(TextRoadApplicationsDesktop, FirefoxTextAreaKeepsTheTextRoundAfterRound)
{
    const QString folder = sessionFolder("firefox-roads");
    ASSERT_FALSE(writeFile(folder + "/profile", "user.js", R"(
user_pref("browser.shell.checkDefaultBrowser", false);
user_pref("browser.startup.homepage_override.mstone", "ignore");
user_pref("startup.homepage_welcome_url", "");
user_pref("browser.aboutwelcome.enabled", false);
user_pref("datareporting.policy.dataSubmissionEnabled", false);
user_pref("toolkit.telemetry.reportingpolicy.firstRun", false);
user_pref("browser.sessionstore.resume_from_crash", false);
)").isEmpty());
    const QString page = writeFile(folder, "roads.html", R"(<!DOCTYPE html>
<html><head><meta charset="utf-8"><title>roads page</title></head>
<body><textarea id="t" rows="6" cols="60">Alpha beta gamma delta.</textarea>
<script>const t = document.getElementById("t"); t.focus(); t.setSelectionRange(t.value.length, t.value.length);</script>
</body></html>
)");
    ASSERT_FALSE(page.isEmpty());
    auto firefox = RealApplication::start("firefox-esr", {"--no-remote", "--profile", folder + "/profile", "file://" + page},
                                          "roads page", 60000);
    ASSERT_TRUE(firefox);
    DesktopEngine engine;
    ASSERT_TRUE(engine.start());
    ASSERT_TRUE(engine.desktop.waitForFocusedField(QStringLiteral("Alpha beta gamma delta."), 30000));
    requestRounds(engine, QStringLiteral("Alpha beta gamma delta."));
}

TEST(TextRoadApplicationsDesktop, WriterParagraphKeepsTheTextRoundAfterRound)
{
    const QString folder = sessionFolder("libreoffice-roads");
    ASSERT_FALSE(writeFile(folder + "/profile/user", "registrymodifications.xcu", R"(<?xml version="1.0" encoding="UTF-8"?>
<oor:items xmlns:oor="http://openoffice.org/2001/registry" xmlns:xs="http://www.w3.org/2001/XMLSchema" xmlns:xsi="http://www.w3.org/2001/XMLSchema-instance">
<item oor:path="/org.openoffice.Office.Common/Misc"><prop oor:name="ShowTipOfTheDay" oor:op="fuse"><value>false</value></prop></item>
<item oor:path="/org.openoffice.Office.Common/Misc"><prop oor:name="FirstRun" oor:op="fuse"><value>false</value></prop></item>
<item oor:path="/org.openoffice.Setup/Office"><prop oor:name="ooSetupInstCompleted" oor:op="fuse"><value>true</value></prop></item>
<item oor:path="/org.openoffice.Office.Writer/AutoFunction/Completion"><prop oor:name="Enable" oor:op="fuse"><value>false</value></prop></item>
</oor:items>
)").isEmpty());
    const QString document = writeFile(folder, "roads.fodt", R"(<?xml version="1.0" encoding="UTF-8"?>
<office:document xmlns:office="urn:oasis:names:tc:opendocument:xmlns:office:1.0" xmlns:text="urn:oasis:names:tc:opendocument:xmlns:text:1.0" office:version="1.2" office:mimetype="application/vnd.oasis.opendocument.text">
<office:body><office:text><text:p>Alpha beta gamma delta.</text:p></office:text></office:body></office:document>
)");
    ASSERT_FALSE(document.isEmpty());
    auto writer = RealApplication::start(
        "soffice", {"-env:UserInstallation=file://" + folder + "/profile", "--norestore", "--nologo", document},
        "roads.fodt", 60000);
    ASSERT_TRUE(writer);
    DesktopEngine engine;
    ASSERT_TRUE(engine.start());
    const auto paragraph = engine.desktop.waitForFocusedField(QStringLiteral("Alpha beta gamma delta."), 30000);
    ASSERT_TRUE(paragraph);
    // A freshly opened document may show its paragraph before its view takes keys: End is
    // pressed until the caret is seen at the paragraph's end.
    ASSERT_TRUE(waitUntil([&] {
        DesktopFixture::run("xdotool", {"key", "End"});
        return waitUntil([&] {
            const auto caret = QCoro::waitFor(engine.desktop.accessibility.selectedTextRange(*paragraph));
            return caret.hasValue() && caret.value->location == 23 && caret.value->length == 0;
        }, 1000);
    }, 15000));
    requestRounds(engine, QStringLiteral("Alpha beta gamma delta."));
}
