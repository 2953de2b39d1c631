#pragma once

#include "app/AppPlatform.h"

#include <QMessageBox>
#include <QObject>
#include <QPointer>
#include <QString>

#include <memory>

class QAction;
class QMenu;
class QQmlEngine;
class QSystemTrayIcon;

namespace tessaryn {

class AppState;
class DashboardWindowController;
class DesktopColorScheme;

// The application shell: builds the composition root, puts the status item with its menu
// into the tray, starts the hotkey listener, hands the stored scenes to the router and opens
// the dashboard at every launch; stops the listener at the end.
class AppDelegate : public QObject {
    Q_OBJECT
public:
    explicit AppDelegate(AppPlatform platform, QObject *parent = nullptr);
    ~AppDelegate() override;

    void applicationDidFinishLaunching();
    void applicationWillTerminate();

    void setupStatusBar();
    // The status item's picture for an interaction state's symbol.
    void setStatusIcon(const QString &symbolName);
    void startHotkeyListener();

    void openDashboard();
    void openAbout();
    void quitApp();

    AppState &appState() { return *m_appState; }
    QSystemTrayIcon *statusItem() const { return m_statusItem.get(); }
    QMenu *statusMenu() const { return m_menu.get(); }
    // The dashboard's controller while its window is open or about to be released.
    DashboardWindowController *dashboard() const { return m_dashboard.get(); }
    // The About box while it is open.
    QMessageBox *aboutBox() const { return m_about; }
    const QString &statusSymbol() const { return m_statusSymbol; }
    // Why the hotkeys do not work, empty while they do.
    const QString &hotkeyProblem() const { return m_hotkeyProblem; }

Q_SIGNALS:
    void statusSymbolChanged(const QString &symbolName);

private:
    void retryHotkeyListener();
    void drawStatusIcon();
    void releaseClosedDashboard();

    std::unique_ptr<AppState> m_appState;
    std::unique_ptr<QMenu> m_menu;
    std::unique_ptr<QSystemTrayIcon> m_statusItem;
    // The dashboard runs on a QML engine of its own, which goes with its closed window: the
    // pages' compiled types, their script heap and the loader's cache are not kept for a
    // window opened now and then.
    std::unique_ptr<QQmlEngine> m_dashboardEngine;
    std::unique_ptr<DashboardWindowController> m_dashboard;
    std::unique_ptr<DesktopColorScheme> m_colorScheme;
    QPointer<QMessageBox> m_about;
    QAction *m_problemAction = nullptr;
    QString m_statusSymbol;
    QString m_hotkeyProblem;
};

} // namespace tessaryn
