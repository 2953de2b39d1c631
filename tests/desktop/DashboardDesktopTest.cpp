// The dashboard on the real X session: the window opens at its size, its tabs switch pages on
// real clicks, a hotkey recorded by pressing real keys in the window is stored and grabbed by
// the listener at once (pressed in a GTK window it arrives as a hotkey), Done closes the
// window and the next opening builds a fresh one.
#include "DesktopFixture.h"
#include "dashboard/QuickFind.h"

#include "dashboard/DashboardWindowController.h"
#include "engine/HotkeyManager.h"
#include "model/StorageManager.h"
#include "platform/x11/X11GlobalKeyboard.h"
#include "support/FakeWorkspace.h"

#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTest>
#include <QtQml/qqmlextensionplugin.h>

#include <gtest/gtest.h>

Q_IMPORT_QML_PLUGIN(Tessaryn_LookPlugin)
Q_IMPORT_QML_PLUGIN(Tessaryn_DashboardPlugin)
Q_IMPORT_QML_PLUGIN(Tessaryn_OverlaysPlugin)

using namespace tessaryn;
using tessaryn::test::DesktopFixture;

namespace {

QQuickItem *findIn(QQuickWindow *window, const QStringList &path)
{
    return test::findPath(window, path);
}

// A real pointer click in the middle of an item.
bool click(QQuickItem *item)
{
    if (!item)
        return false;
    const QPoint centre = item->mapToGlobal(QPointF(item->width() / 2, item->height() / 2)).toPoint();
    return DesktopFixture::run(QStringLiteral("xdotool"),
                               {"mousemove", "--sync", QString::number(centre.x()), QString::number(centre.y()),
                                "click", "1"});
}

bool key(const QString &chord)
{
    return DesktopFixture::run(QStringLiteral("xdotool"), {"key", "--clearmodifiers", chord});
}

bool waitUntil(const std::function<bool()> &condition, int timeoutMs = 5000)
{
    return QTest::qWaitFor(condition, timeoutMs);
}

} // namespace

TEST(DashboardDesktop, RecordsAHotkeyFromRealKeysAndTheListenerGrabsItAtOnce)
{
    StorageManager storage;
    X11GlobalKeyboard keyboard;
    test::FakeWorkspace workspace;
    HotkeyManager listener(keyboard, workspace);
    ASSERT_NO_THROW(listener.start());
    QList<KeyEvent> hotkeyPresses;
    QObject::connect(&keyboard, &GlobalKeyboard::keyPressed, &keyboard, [&](const KeyEvent &event) {
        if (event.hotkey)
            hotkeyPresses.append(event);
    });

    QQmlEngine engine;
    DashboardContext context;
    context.storageManager = &storage;
    context.hotkeyManager = &listener;
    DashboardWindowController controller(engine, context);
    controller.show();
    QQuickWindow *window = controller.window();
    ASSERT_NE(window, nullptr);
    EXPECT_EQ(window->size(), QSize(800, 600));
    EXPECT_EQ(window->title(), QString());
    ASSERT_TRUE(waitUntil([&] { return window->isExposed() && window->isActive(); }));

    // Every tab shows its page on a real click.
    const QStringList pages = {"generalPage", "hotkeysPage", "clonePage", "providersPage", "historyPage", "permissionsPage"};
    for (int tab = pages.size() - 1; tab >= 0; --tab) {
        ASSERT_TRUE(click(findIn(window, {QStringLiteral("tab%1").arg(tab)}))) << tab;
        ASSERT_TRUE(waitUntil([&] { return controller.model()->selection() == tab; })) << tab;
        EXPECT_NE(findIn(window, {"page", pages.at(tab)}), nullptr) << tab;
    }
    ASSERT_TRUE(click(findIn(window, {"tab1"})));
    ASSERT_TRUE(waitUntil([&] { return findIn(window, {"hotkeysPage", "hotkeyCard2", "recorder"}) != nullptr; }));

    // Record Control+Alt+J on the Hotkeys Toggle card by pressing the keys in the window.
    QQuickItem *recorder = findIn(window, {"hotkeysPage", "hotkeyCard2", "recorder"});
    ASSERT_TRUE(click(recorder));
    ASSERT_TRUE(waitUntil([&] { return controller.model()->hotkeysPage()->isRecording(2); }));
    ASSERT_TRUE(waitUntil([&] { return window->isActive(); }));
    // A bare letter is refused and recording goes on.
    ASSERT_TRUE(key("j"));
    QTest::qWait(0);
    EXPECT_TRUE(waitUntil([&] { return !controller.model()->hotkeysPage()->cards()
                                            ->data(controller.model()->hotkeysPage()->cards()->index(2),
                                                   controller.model()->hotkeysPage()->cards()->role("hint"))
                                            .toString().isEmpty(); }));
    EXPECT_TRUE(controller.model()->hotkeysPage()->isRecording(2));
    ASSERT_TRUE(key("ctrl+alt+j"));
    const HotkeyConfig recorded(38, ModifierFlag::control | ModifierFlag::option);
    ASSERT_TRUE(waitUntil([&] { return storage.settings().toggleAllHotkeysHotkey == recorded; }));
    EXPECT_FALSE(controller.model()->hotkeysPage()->isRecording(2));
    EXPECT_EQ(listener.toggleAllHotkeysHotkey, recorded);
    EXPECT_TRUE(listener.hotkeysEnabled);
    auto *label = findIn(window, {"hotkeysPage", "hotkeyCard2", "recorder", "keyLabel"});
    ASSERT_NE(label, nullptr);
    EXPECT_EQ(label->property("text").toString(), QStringLiteral("⌃⌥J"));

    // Pressed in a GTK window right after, the new chord reaches the listener as a hotkey.
    auto gtk = DesktopFixture::start(DesktopFixture::Kind::gtk, {});
    ASSERT_NE(gtk, nullptr);
    hotkeyPresses.clear();
    ASSERT_TRUE(key("ctrl+alt+j"));
    ASSERT_TRUE(waitUntil([&] {
        for (const KeyEvent &e : hotkeyPresses)
            if (e.keyCode == recorded.keyCode && e.modifiers == recorded.modifiers)
                return true;
        return false;
    })) << hotkeyPresses.size();
    gtk.reset();

    // Done closes the window; the next opening is a fresh window on the Settings tab.
    controller.window()->requestActivate();
    ASSERT_TRUE(waitUntil([&] { return window->isActive(); }));
    QPointer<QQuickWindow> closed = window;
    ASSERT_TRUE(click(findIn(window, {"doneButton"})));
    ASSERT_TRUE(waitUntil([&] { return controller.window() == nullptr; }));
    ASSERT_TRUE(waitUntil([&] { return closed.isNull(); }));
    controller.show();
    ASSERT_NE(controller.window(), nullptr);
    EXPECT_EQ(controller.model()->selection(), 0);
    EXPECT_TRUE(waitUntil([&] { return findIn(controller.window(), {"page", "generalPage"}) != nullptr; }));
    listener.stop();
}

// While a keycap records, the listener is silenced. Leaving the window (another window takes
// the focus, or the dashboard is minimised) ends the recording with nothing stored, and the
// global hotkeys work again in the other applications.
TEST(DashboardDesktop, ARecordingEndsWhenTheWindowIsLeftAndTheHotkeysComeBack)
{
    StorageManager storage;
    X11GlobalKeyboard keyboard;
    test::FakeWorkspace workspace;
    HotkeyManager listener(keyboard, workspace);
    ASSERT_NO_THROW(listener.start());
    int toggleAllPresses = 0;
    QObject::connect(&keyboard, &GlobalKeyboard::keyPressed, &keyboard, [&](const KeyEvent &event) {
        if (event.hotkey && event.keyCode == storage.settings().toggleAllHotkeysHotkey.keyCode)
            ++toggleAllPresses;
    });

    QQmlEngine engine;
    DashboardContext context;
    context.storageManager = &storage;
    context.hotkeyManager = &listener;
    DashboardWindowController controller(engine, context);
    controller.show();
    QQuickWindow *window = controller.window();
    ASSERT_NE(window, nullptr);
    ASSERT_TRUE(waitUntil([&] { return window->isExposed() && window->isActive(); }));
    ASSERT_TRUE(click(findIn(window, {"tab1"})));
    ASSERT_TRUE(waitUntil([&] { return findIn(window, {"hotkeysPage", "hotkeyCard0", "recorder"}) != nullptr; }));
    HotkeysPageModel *page = controller.model()->hotkeysPage();
    const auto label = [&] {
        QQuickItem *item = findIn(window, {"hotkeysPage", "hotkeyCard0", "recorder", "keyLabel"});
        return item ? item->property("text").toString() : QString();
    };
    const QString stored = storage.settings().toggleHotkey.displayString();
    const auto startRecording = [&] {
        // (The pointer is moved off first: xdotool's synchronous move waits for a movement.)
        if (!DesktopFixture::run(QStringLiteral("xdotool"), {"mousemove", "--sync", "2", "2"})
            || !click(findIn(window, {"hotkeysPage", "hotkeyCard0", "recorder"})))
            return false;
        return waitUntil([&] { return page->isRecording(0) && !listener.hotkeysEnabled; });
    };

    // Another window takes the focus.
    ASSERT_TRUE(startRecording());
    EXPECT_EQ(label(), QStringLiteral("Press keys..."));
    auto gtk = DesktopFixture::start(DesktopFixture::Kind::gtk, {});
    ASSERT_NE(gtk, nullptr);
    ASSERT_TRUE(waitUntil([&] { return !page->isRecording(0); }));
    EXPECT_TRUE(listener.hotkeysEnabled);
    EXPECT_TRUE(listener.toggleHotkeyEnabled);
    EXPECT_TRUE(listener.quickAskHotkeyEnabled);
    EXPECT_TRUE(waitUntil([&] { return label() == stored; })) << label().toStdString();
    // The toggle-all chord pressed in the other window is grabbed by the listener again (the
    // listener regrabs within a quarter second: pressed until it is).
    for (int attempt = 0; attempt < 10 && toggleAllPresses == 0; ++attempt) {
        ASSERT_TRUE(key("super+alt+shift+k"));
        waitUntil([&] { return toggleAllPresses > 0; }, 500);
    }
    EXPECT_GT(toggleAllPresses, 0);
    gtk.reset();

    // The dashboard is minimised.
    window->requestActivate();
    ASSERT_TRUE(waitUntil([&] { return window->isActive(); }));
    ASSERT_TRUE(startRecording());
    window->showMinimized();
    ASSERT_TRUE(waitUntil([&] { return !page->isRecording(0); }));
    EXPECT_TRUE(listener.hotkeysEnabled);
    EXPECT_EQ(storage.settings().toggleHotkey, AppSettings::defaults().toggleHotkey);
    listener.stop();
}
