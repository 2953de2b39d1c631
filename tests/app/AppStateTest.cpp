#include "app/AppDelegate.h"
#include "app/AppState.h"
#include "AppFixture.h"

#include "ai/CloneService.h"
#include "ai/PollinationsService.h"
#include "dashboard/DashboardWindowController.h"
#include "engine/ContextCapturer.h"
#include "engine/HotkeyManager.h"
#include "engine/InputStateMachine.h"
#include "overlays/FloatingInputModel.h"
#include "overlays/FloatingInputWindowController.h"
#include "overlays/HotkeyStatusHUDModel.h"
#include "overlays/HotkeyStatusHUDWindowController.h"
#include "platform/CredentialStore.h"
#include "support/LogCapture.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QElapsedTimer>
#include <QMenu>
#include <QMessageBox>
#include <QPointer>
#include <QQmlEngine>
#include <QQuickWindow>
#include <QSystemTrayIcon>
#include <QTimer>
#include <QSettings>
#include <QSignalSpy>
#include <QTest>

using namespace tessaryn;
using namespace tessaryn::test;

TEST(AppState, BuildsWithTheStoredSettingsAndKeys)
{
    AppFixture f;
    f.storeSettings([](AppSettings &s) {
        s.enableCustomPollinations = true;
        s.enableNvidiaLocal = true;
        s.enableOllamaVision = true;
        s.pollinationsBaseURL = QStringLiteral("http://127.0.0.1:8/");
        s.voiceHotkeyEnabled = false;
        s.toggleHotkey = HotkeyConfig(38, ModifierFlag::control | ModifierFlag::shift);
        s.hotkeysEnabled = false;
        s.screenshotMode = QStringLiteral("none");
        s.screenshotQuality = 0.5;
        s.maxScreenshotWidth = 1280;
        s.cloneApiBaseURL = QStringLiteral("  https://scrape.example  ");
    });
    f.storeKeys({{CredentialStore::pollinationsApiKey, QStringLiteral(" user-key \n")},
                 {CredentialStore::defaultPollinationsApiKey, QStringLiteral(" default ")},
                 {CredentialStore::glmApiKey, QStringLiteral("  ")}});
    AppState app(f.platform());

    // Exclusivity kept custom Pollinations only, and was saved.
    EXPECT_TRUE(app.storageManager().settings().enableCustomPollinations);
    EXPECT_FALSE(app.storageManager().settings().enableNvidiaLocal);
    EXPECT_FALSE(app.storageManager().settings().enableOllamaVision);
    EXPECT_FALSE(StorageManager().settings().enableNvidiaLocal);
    // The gateway got the switches and the trimmed keys.
    const PollinationsService &g = app.pollinationsService();
    EXPECT_TRUE(g.pollinationsCustomEnabled);
    EXPECT_FALSE(g.nvidiaEnabled);
    EXPECT_FALSE(g.ollamaEnabled);
    EXPECT_EQ(g.pollinationsBaseURLOverride, QString("http://127.0.0.1:8"));
    EXPECT_EQ(g.pollinationsApiKey, QString("user-key"));
    EXPECT_EQ(g.defaultPollinationsApiKey, QString("default"));
    EXPECT_EQ(g.glmApiKey, std::nullopt);
    // The listener got the hotkeys and switches and drives the state machine.
    HotkeyManager &h = app.hotkeyManager();
    EXPECT_EQ(h.toggleHotkey, HotkeyConfig(38, ModifierFlag::control | ModifierFlag::shift));
    EXPECT_FALSE(h.voiceHotkeyEnabled);
    EXPECT_FALSE(h.hotkeysEnabled);
    EXPECT_FALSE(h.voiceModifiersPressed);
    EXPECT_FALSE(h.voiceDictationModifiersPressed);
    EXPECT_EQ(h.stateMachine.data(), &app.inputStateMachine());
    for (const auto *slot : {&h.onVoiceHotkeyPressed, &h.onVoiceDictationHotkeyPressed,
                             &h.onAutoReplyHotkeyPressed, &h.onToggleAllHotkeysPressed,
                             &h.onVideoHotkeyPressed, &h.onFloatingInputHotkeyPressed})
        EXPECT_TRUE(bool(*slot));
    EXPECT_FALSE(bool(h.onVoiceHotkeyReleased));
    EXPECT_FALSE(bool(h.onVoiceDictationHotkeyReleased));
    // Screenshots as stored; the clone service's address trimmed.
    EXPECT_EQ(app.contextCapturer().screenshotMode, ScreenshotMode::none);
    EXPECT_DOUBLE_EQ(app.contextCapturer().screenshotQuality, 0.5);
    EXPECT_DOUBLE_EQ(app.contextCapturer().maxScreenshotWidth, 1280.0);
    EXPECT_EQ(app.cloneService().firecrawlBaseURL(), "https://scrape.example");
    // Nothing QML before a window is needed.
    QCoreApplication::processEvents();
    EXPECT_FALSE(app.hasQmlEngine());
}

TEST(AppState, BlankCloneAddressGivesTheDefaultAndNothingIsSavedWithoutAConflict)
{
    AppFixture f;
    f.storeSettings([](AppSettings &s) {
        s.cloneApiBaseURL = QStringLiteral(" \n");
        s.enableNvidiaLocal = true;
    });
    const QByteArray before = StorageManager().userDefaults().value(StorageManager::settingsKey).toByteArray();
    f.storeKeys({{CredentialStore::nvidiaApiKey, QStringLiteral(" nk ")}});
    AppState app(f.platform());
    EXPECT_EQ(app.cloneService().firecrawlBaseURL(), CloneService::defaultBaseURL());
    EXPECT_EQ(app.pollinationsService().nvidiaApiKey, QString("nk"));
    EXPECT_EQ(StorageManager().userDefaults().value(StorageManager::settingsKey).toByteArray(), before);
}

TEST(AppState, SettingsChangesAreAnnouncedOnceOneTurnLater)
{
    AppFixture f;
    AppState app(f.platform());
    QCoreApplication::processEvents();
    QSignalSpy changed(&app, &AppState::changed);
    app.storageManager().set(&AppSettings::appLanguage, QStringLiteral("zh"));
    EXPECT_EQ(changed.count(), 0);
    QCoreApplication::processEvents();
    EXPECT_EQ(changed.count(), 1);
    app.storageManager().notifySettingsChanged();
    QCoreApplication::processEvents();
    QCoreApplication::processEvents();
    EXPECT_EQ(changed.count(), 2);
}

TEST(AppState, ToggleAllHotkeysFlipsSavesAndShowsTheNotice)
{
    AppFixture f;
    AppState app(f.platform());
    HotkeyManager &h = app.hotkeyManager();
    h.voiceModifiersPressed = true;
    h.onToggleAllHotkeysPressed();
    EXPECT_TRUE(app.storageManager().settings().hotkeysEnabled) << "runs one turn later";
    QCoreApplication::processEvents();
    EXPECT_FALSE(app.storageManager().settings().hotkeysEnabled);
    EXPECT_FALSE(StorageManager().settings().hotkeysEnabled) << "saved";
    EXPECT_FALSE(h.hotkeysEnabled);
    EXPECT_FALSE(h.voiceModifiersPressed);
    QCoreApplication::processEvents();
    HotkeyStatusHUDWindowController &notice = app.hotkeyStatusHUDController();
    EXPECT_TRUE(notice.isVisible());
    EXPECT_FALSE(notice.model().isEnabled());

    h.onToggleAllHotkeysPressed();
    QCoreApplication::processEvents();
    QCoreApplication::processEvents();
    EXPECT_TRUE(StorageManager().settings().hotkeysEnabled);
    EXPECT_TRUE(h.hotkeysEnabled);
    EXPECT_TRUE(notice.model().isEnabled());
    EXPECT_EQ(notice.model().trigger(), 2);
}

TEST(AppState, FloatingPromptLanguageAndToggle)
{
    struct Case {
        const char *language;
        bool english;
    };
    for (const Case &c : {Case{"en", true}, Case{"EN", false}, Case{"zh", false}, Case{" en", false}}) {
        AppFixture f;
        f.storeSettings([&](AppSettings &s) { s.appLanguage = QString::fromLatin1(c.language); });
        f.windows.active = 7;
        f.windows.existing = {7};
        AppState app(f.platform());
        EXPECT_EQ(app.isEnglishInterface(), c.english) << c.language;
        app.hotkeyManager().onFloatingInputHotkeyPressed();
        QCoreApplication::processEvents();
        QCoreApplication::processEvents();
        FloatingInputWindowController &prompt = app.floatingInputController();
        ASSERT_TRUE(prompt.isVisible()) << c.language;
        EXPECT_EQ(prompt.model().isEnglish(), c.english) << c.language;
        app.hotkeyManager().onFloatingInputHotkeyPressed(); // pressed again: closes
        QCoreApplication::processEvents();
        EXPECT_FALSE(prompt.isVisible());
        EXPECT_EQ(f.windows.active, 7u);
    }
}

TEST(AppDelegate, LaunchPutsTheMenuUpAndOpensOneDashboard)
{
    AppFixture f;
    LogCapture log;
    AppDelegate delegate(f.platform());
    delegate.applicationDidFinishLaunching();
    QStringList labels;
    for (QAction *action : delegate.statusMenu()->actions()) {
        if (action->isVisible())
            labels.append(action->isSeparator() ? QStringLiteral("-") : action->text());
    }
    EXPECT_EQ(labels, (QStringList{"Open Dashboard", "-", "About Tessaryn", "-", "Quit"}));
    EXPECT_EQ(delegate.statusSymbol(), "key.fill");
    ASSERT_NE(delegate.dashboard(), nullptr);
    QQuickWindow *window = delegate.dashboard()->window();
    ASSERT_NE(window, nullptr);
    delegate.openDashboard();
    EXPECT_EQ(delegate.dashboard()->window(), window) << "the open window is brought forward";
    EXPECT_TRUE(delegate.hotkeyProblem().isEmpty()) << log.joined().toStdString();
}

TEST(AppDelegate, TheStatusSymbolFollowsTheInteraction)
{
    AppFixture f;
    AppDelegate delegate(f.platform());
    delegate.setupStatusBar();
    QCoreApplication::processEvents();
    QSignalSpy symbols(&delegate, &AppDelegate::statusSymbolChanged);
    delegate.appState().inputStateMachine().currentStateChanged(InputState::error(QStringLiteral("x")));
    QCoreApplication::processEvents();
    ASSERT_EQ(symbols.count(), 1);
    EXPECT_EQ(symbols.at(0).at(0).toString(), "exclamationmark.triangle.fill");
}

TEST(AppDelegate, AListenerThatCannotStartSaysWhyAndStartsOnALaterSettingsChange)
{
    AppFixture f;
    f.keyboard.setStartFailure(QStringLiteral("no XInput 2 on this display"));
    LogCapture log;
    AppDelegate delegate(f.platform());
    delegate.applicationDidFinishLaunching();
    EXPECT_TRUE(log.contains(QStringLiteral(
        "Failed to start hotkey listener: permissionDenied(accessibility): no XInput 2 on this display")))
        << log.joined().toStdString();
    EXPECT_FALSE(delegate.appState().hotkeyManager().isStarted());
    const QAction *problem = delegate.statusMenu()->actions().first();
    EXPECT_TRUE(problem->isVisible());
    EXPECT_TRUE(problem->text().contains(QStringLiteral("no XInput 2")));
    EXPECT_TRUE(delegate.dashboard() && delegate.dashboard()->window()) << "the app runs on";

    // The cause is gone; the next settings change starts the listener.
    f.keyboard.setStartFailure(QString());
    delegate.appState().storageManager().set(&AppSettings::appLanguage, QStringLiteral("zh"));
    QCoreApplication::processEvents();
    EXPECT_TRUE(delegate.appState().hotkeyManager().isStarted());
    EXPECT_FALSE(problem->isVisible());
    EXPECT_TRUE(delegate.hotkeyProblem().isEmpty());
}

// "About Tessaryn" blocks nothing: the call returns at once, the box is no modal window, and
// a second choice brings the same box forward.
TEST(AppDelegate, TheAboutBoxBlocksNoOtherWindow)
{
    AppFixture f;
    AppDelegate delegate(f.platform());
    delegate.applicationDidFinishLaunching();
    QElapsedTimer returned;
    returned.start();
    delegate.openAbout();
    EXPECT_LT(returned.elapsed(), 2000) << "no event loop of its own";
    QMessageBox *box = delegate.aboutBox();
    ASSERT_NE(box, nullptr);
    EXPECT_TRUE(box->isVisible());
    EXPECT_EQ(box->windowModality(), Qt::NonModal);
    EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
    EXPECT_EQ(QGuiApplication::modalWindow(), nullptr);
    delegate.openAbout();
    EXPECT_EQ(delegate.aboutBox(), box);
}

// A closed dashboard leaves nothing of its QML behind in the idle tray: its engine goes with
// it (the heads-up panels keep theirs), and the next opening builds the window at once.
TEST(AppDelegate, AClosedDashboardTakesItsQmlEngineAlongAndReopensAtOnce)
{
    AppFixture f;
    AppDelegate delegate(f.platform());
    delegate.applicationDidFinishLaunching();
    QPointer<QQuickWindow> window = delegate.dashboard()->window();
    ASSERT_NE(window, nullptr);
    QPointer<QQmlEngine> engine = qmlEngine(window.data());
    ASSERT_NE(engine, nullptr);
    EXPECT_NE(engine.data(), &delegate.appState().qmlEngine());

    window->close();
    EXPECT_TRUE(QTest::qWaitFor([&] { return window.isNull() && engine.isNull(); }, 10000))
        << "window gone: " << window.isNull() << ", engine gone: " << engine.isNull();

    delegate.openDashboard();
    ASSERT_TRUE(delegate.dashboard() && delegate.dashboard()->window());
    QQuickWindow *reopened = delegate.dashboard()->window();
    EXPECT_TRUE(reopened->isVisible());
    ASSERT_NE(delegate.dashboard()->model(), nullptr);

    // Closed and reopened before the release: the open window keeps its engine.
    reopened->close();
    delegate.openDashboard();
    QPointer<QQuickWindow> third = delegate.dashboard()->window();
    ASSERT_NE(third, nullptr);
    QTest::qWait(int((DashboardWindowController::releaseDelay + std::chrono::milliseconds(300)).count()));
    ASSERT_FALSE(third.isNull());
    EXPECT_TRUE(third->isVisible());
    EXPECT_NE(qmlEngine(third.data()), nullptr);
}

// Without a tray the dashboard is the way in: the menu's Ctrl+Q ends the run from it.
TEST(AppDelegate, TheMenusShortcutsWorkInTheDashboard)
{
    AppFixture f;
    AppDelegate delegate(f.platform());
    delegate.applicationDidFinishLaunching();
    QQuickWindow *window = delegate.dashboard()->window();
    ASSERT_NE(window, nullptr);
    ASSERT_TRUE(QTest::qWaitForWindowActive(window));
    QTest::keyClick(window, Qt::Key_Comma, Qt::ControlModifier);
    EXPECT_EQ(delegate.dashboard()->window(), window) << "Ctrl+, brings the same window forward";
    QTimer::singleShot(0, window, [window] { QTest::keyClick(window, Qt::Key_Q, Qt::ControlModifier); });
    QTimer::singleShot(5000, [] { QCoreApplication::exit(7); });
    EXPECT_EQ(QCoreApplication::exec(), 0) << "Ctrl+Q quits";
}

// The tray glyph is dark on a light desktop and light on a dark one, and follows a change.
TEST(AppDelegate, TheTrayGlyphFollowsTheDesktopColourScheme)
{
    AppFixture f;
    const QPalette original = QGuiApplication::palette();
    AppDelegate delegate(f.platform());
    delegate.setupStatusBar();
    const auto glyphLightness = [&] {
        const QImage image = delegate.statusItem()->icon().pixmap(22).toImage().convertToFormat(QImage::Format_ARGB32);
        qint64 sum = 0, count = 0;
        for (int y = 0; y < image.height(); ++y) {
            for (int x = 0; x < image.width(); ++x) {
                const QColor c = QColor::fromRgba(image.pixel(x, y));
                if (c.alpha() > 200) {
                    sum += c.lightness();
                    ++count;
                }
            }
        }
        return count ? int(sum / count) : -1;
    };
    for (const bool darkDesktop : {false, true, false}) {
        SCOPED_TRACE(darkDesktop ? "dark" : "light");
        QPalette palette = original;
        palette.setColor(QPalette::Window, darkDesktop ? QColor(0x20, 0x20, 0x24) : QColor(0xF0, 0xF0, 0xF0));
        QGuiApplication::setPalette(palette);
        QCoreApplication::processEvents();
        const int lightness = glyphLightness();
        ASSERT_GE(lightness, 0) << "the glyph is drawn";
        if (darkDesktop)
            EXPECT_GT(lightness, 180);
        else
            EXPECT_LT(lightness, 90);
    }
    QGuiApplication::setPalette(original);
}
