#include "app/AppDelegate.h"

#include "ai/SceneRouter.h"
#include "app/AppState.h"
#include "dashboard/DashboardWindowController.h"
#include "engine/HotkeyManager.h"
#include "look/Symbols.h"
#include "model/Log.h"
#include "model/StorageManager.h"
#include "overlays/InputHUDWindowController.h"
#include "platform/FreedMemory.h"
#include "platform/desktop/DesktopColorScheme.h"

#include <QAction>
#include <QApplication>
#include <QCursor>
#include <QIcon>
#include <QMenu>
#include <QMessageBox>
#include <QPixmap>
#include <QQmlEngine>
#include <QQuickWindow>
#include <QKeyEvent>
#include <QSystemTrayIcon>
#include <QTimer>

namespace tessaryn {

namespace {

// The status menu's key equivalents on a window of ours. Seen before the window hands the key
// to its focused item, so they work whatever has the focus inside.
class MenuKeys : public QObject {
public:
    MenuKeys(AppDelegate *delegate, QObject *window) : QObject(window), m_delegate(delegate) {}

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() != QEvent::KeyPress)
            return QObject::eventFilter(watched, event);
        const QKeySequence pressed(static_cast<QKeyEvent *>(event)->keyCombination());
        if (pressed == QKeySequence(QStringLiteral("Ctrl+Q"))) {
            m_delegate->quitApp();
            return true;
        }
        if (pressed == QKeySequence(QStringLiteral("Ctrl+,"))) {
            m_delegate->openDashboard();
            return true;
        }
        return QObject::eventFilter(watched, event);
    }

private:
    AppDelegate *m_delegate;
};

} // namespace

AppDelegate::AppDelegate(AppPlatform platform, QObject *parent)
    : QObject(parent), m_appState(std::make_unique<AppState>(std::move(platform)))
{
    m_appState->inputHUDController().setStatusIconSink(
        [this](const QString &symbol) { setStatusIcon(symbol); });
}

AppDelegate::~AppDelegate()
{
    delete m_about.data();
    m_dashboard.reset();
    m_dashboardEngine.reset();
    m_statusItem.reset();
    m_menu.reset();
}

void AppDelegate::applicationDidFinishLaunching()
{
    setupStatusBar();
    startHotkeyListener();
    m_appState->sceneRouter().updateScenes(m_appState->storageManager().scenes());
    openDashboard();
}

void AppDelegate::applicationWillTerminate()
{
    m_appState->hotkeyManager().stop();
}

void AppDelegate::setupStatusBar()
{
    m_menu = std::make_unique<QMenu>();
    m_problemAction = m_menu->addAction(QString());
    m_problemAction->setEnabled(false);
    m_problemAction->setVisible(false);
    QAction *open = m_menu->addAction(QStringLiteral("Open Dashboard"), this,
                                      &AppDelegate::openDashboard);
    open->setShortcut(QKeySequence(QStringLiteral("Ctrl+,")));
    m_menu->addSeparator();
    m_menu->addAction(QStringLiteral("About Tessaryn"), this, &AppDelegate::openAbout);
    m_menu->addSeparator();
    QAction *quit = m_menu->addAction(QStringLiteral("Quit"), this, &AppDelegate::quitApp);
    quit->setShortcut(QKeySequence(QStringLiteral("Ctrl+Q")));

    if (!QSystemTrayIcon::isSystemTrayAvailable()) {
        Log::line(QStringLiteral("[App] No system tray in this session: the dashboard is the way "
                                 "in, and starting Tessaryn again brings it forward"));
    }
    m_statusItem = std::make_unique<QSystemTrayIcon>();
    m_statusItem->setToolTip(QStringLiteral("Tessaryn"));
    m_statusItem->setContextMenu(m_menu.get());
    // A click on the item opens the menu, like its context click.
    connect(m_statusItem.get(), &QSystemTrayIcon::activated, this,
            [this](QSystemTrayIcon::ActivationReason reason) {
                if (reason == QSystemTrayIcon::Trigger)
                    m_menu->popup(QCursor::pos());
            });
    // The glyph is drawn dark on a light desktop and light on a dark one.
    m_colorScheme = std::make_unique<DesktopColorScheme>();
    connect(m_colorScheme.get(), &DesktopColorScheme::changed, this, &AppDelegate::drawStatusIcon);
    setStatusIcon(QStringLiteral("key.fill"));
    m_statusItem->show();
}

void AppDelegate::setStatusIcon(const QString &symbolName)
{
    if (!m_statusItem)
        return;
    if (symbolName != m_statusSymbol) {
        m_statusSymbol = symbolName;
        drawStatusIcon();
        Q_EMIT statusSymbolChanged(symbolName);
    }
}

void AppDelegate::drawStatusIcon()
{
    if (!m_statusItem || m_statusSymbol.isEmpty())
        return;
    const bool dark = !m_colorScheme || m_colorScheme->isDark();
    const QColor glyph = dark ? QColor(0xEE, 0xEE, 0xF2) : QColor(0x24, 0x24, 0x2A);
    QIcon icon;
    for (int size : {16, 22, 24, 32, 48, 64})
        icon.addPixmap(QPixmap::fromImage(Symbols::render(m_statusSymbol, size, glyph)));
    m_statusItem->setIcon(icon);
}

void AppDelegate::startHotkeyListener()
{
    try {
        m_appState->hotkeyManager().start();
        m_hotkeyProblem.clear();
    } catch (const TessarynError &error) {
        m_hotkeyProblem = error.description();
    } catch (const std::exception &error) {
        m_hotkeyProblem = QString::fromUtf8(error.what());
    }
    if (m_hotkeyProblem.isEmpty())
        return;
    Log::line(QStringLiteral("Failed to start hotkey listener: ") + m_hotkeyProblem);
    if (m_problemAction) {
        m_problemAction->setText(QStringLiteral("Hotkeys are off: ") + m_hotkeyProblem);
        m_problemAction->setVisible(true);
    }
    // Tried again at a later settings change, so a cause that went away does not leave the
    // hotkeys dead for the run.
    connect(m_appState.get(), &AppState::changed, this, &AppDelegate::retryHotkeyListener,
            Qt::UniqueConnection);
}

void AppDelegate::retryHotkeyListener()
{
    if (m_hotkeyProblem.isEmpty())
        return;
    try {
        m_appState->hotkeyManager().start();
    } catch (const std::exception &) {
        return;
    }
    m_hotkeyProblem.clear();
    disconnect(m_appState.get(), &AppState::changed, this, &AppDelegate::retryHotkeyListener);
    if (m_problemAction)
        m_problemAction->setVisible(false);
    Log::line(QStringLiteral("[Hotkey] Hotkey listener started"));
}

void AppDelegate::openDashboard()
{
    if (!m_dashboard) {
        m_dashboardEngine = std::make_unique<QQmlEngine>();
        m_dashboard = std::make_unique<DashboardWindowController>(*m_dashboardEngine,
                                                                  m_appState->dashboardContext());
        // The menu's shortcuts also work in the dashboard: without a tray it is the way in.
        connect(m_dashboard.get(), &DashboardWindowController::windowCreated, this, [this](QQuickWindow *window) {
            window->installEventFilter(new MenuKeys(this, window));
        });
        connect(m_dashboard.get(), &DashboardWindowController::windowClosed, this, [this] {
            QTimer::singleShot(DashboardWindowController::releaseDelay, this,
                               &AppDelegate::releaseClosedDashboard);
        });
    }
    m_dashboard->show();
}

void AppDelegate::releaseClosedDashboard()
{
    // Reopened meanwhile: the open window keeps its engine.
    if (!m_dashboard || m_dashboard->window())
        return;
    m_dashboard.reset();
    m_dashboardEngine.reset();
    returnFreedMemory();
}

void AppDelegate::openAbout()
{
    // A window of its own, not a modal one: the floating prompt, the dashboard and Escape
    // keep working while it is open.
    if (!m_about) {
        m_about = new QMessageBox(QMessageBox::NoIcon, QStringLiteral("About Tessaryn"),
                                  QStringLiteral("<b>Tessaryn</b> %1<br>A writing assistant that works in "
                                                 "every application.")
                                      .arg(QCoreApplication::applicationVersion()),
                                  QMessageBox::Ok);
        m_about->setTextFormat(Qt::RichText);
        m_about->setWindowModality(Qt::NonModal);
        m_about->setAttribute(Qt::WA_DeleteOnClose);
    }
    m_about->show();
    m_about->raise();
    m_about->activateWindow();
}

void AppDelegate::quitApp()
{
    QCoreApplication::quit();
}

} // namespace tessaryn
