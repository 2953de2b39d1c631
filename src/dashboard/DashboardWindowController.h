#pragma once

#include "dashboard/DashboardContext.h"
#include "dashboard/DashboardModel.h"

#include <chrono>
#include <QObject>
#include <QPointer>
#include <QQuickWindow>

class QQmlEngine;


namespace tessaryn {


// Opens the dashboard window: built from QML at its first showing (and again after it was
// closed, so a reopened window starts afresh), then raised and activated.
class DashboardWindowController : public QObject {
    Q_OBJECT
public:
    DashboardWindowController(QQmlEngine &engine, DashboardContext context, QObject *parent = nullptr);
    ~DashboardWindowController() override;

    void show();

    // The open window and its model, or null.
    QQuickWindow *window() const { return m_window; }
    DashboardModel *model() const { return m_model; }

    static constexpr int defaultWidth = 800;
    // How long after a closed window is gone its memory is handed back to the system.
    static constexpr std::chrono::milliseconds releaseDelay{1000};
    static constexpr int defaultHeight = 600;

Q_SIGNALS:
    void windowCreated(QQuickWindow *window);
    void windowClosed();

private:
    QQuickWindow *createWindow();

    QQmlEngine &m_engine;
    DashboardContext m_context;
    QPointer<QQuickWindow> m_window;
    QPointer<DashboardModel> m_model;
};

} // namespace tessaryn
