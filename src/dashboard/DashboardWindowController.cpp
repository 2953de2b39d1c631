#include "dashboard/DashboardWindowController.h"

#include "dashboard/DashboardModel.h"
#include "look/LookEngine.h"
#include "model/Log.h"
#include "platform/FreedMemory.h"

#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickWindow>
#include <QScreen>
#include <QTimer>

namespace tessaryn {

DashboardWindowController::DashboardWindowController(QQmlEngine &engine, DashboardContext context,
                                                     QObject *parent)
    : QObject(parent), m_engine(engine), m_context(std::move(context))
{
    configureLookEngine(m_engine);
}

DashboardWindowController::~DashboardWindowController()
{
    // The window hides in QWindow's destructor, after its QQuickWindow part is gone: the
    // close handler must not run on it then.
    if (QQuickWindow *window = m_window.data()) {
        disconnect(window, nullptr, this, nullptr);
        m_window = nullptr;
        delete window;
    }
}

void DashboardWindowController::show()
{
    if (!m_window) {
        m_window = createWindow();
        if (!m_window)
            return;
        Q_EMIT windowCreated(m_window);
    }
    m_window->show();
    m_window->raise();
    m_window->requestActivate();
}

QQuickWindow *DashboardWindowController::createWindow()
{
    QQmlComponent component(&m_engine, QUrl(QStringLiteral("qrc:/Tessaryn/Dashboard/qml/DashboardWindow.qml")));
    if (!component.isReady()) {
        Log::tagged("Dashboard", QStringLiteral("Failed to create the dashboard window: ") + component.errorString());
        return nullptr;
    }
    auto *model = new DashboardModel(m_context, this);
    QObject *object = component.createWithInitialProperties({{QStringLiteral("model"), QVariant::fromValue(model)}});
    auto *window = qobject_cast<QQuickWindow *>(object);
    if (!window) {
        Log::tagged("Dashboard", QStringLiteral("Failed to create the dashboard window: ") + component.errorString());
        delete object;
        delete model;
        return nullptr;
    }
    m_model = model;
    model->setParent(window); // goes with the window, after the items that bind to it
    window->resize(defaultWidth, defaultHeight);
    window->setTitle(QString());
    if (QScreen *screen = window->screen()) {
        const QRect area = screen->availableGeometry();
        window->setPosition(area.center() - QPoint(defaultWidth / 2, defaultHeight / 2));
    }
    // Once a closed window is gone, what it held goes back to the system: the dashboard is
    // opened now and then, Tessaryn runs all day.
    // (The window's items, its scene on the render thread and the engine's deferred deletions
    // are freed over the turns that follow: the release waits a moment.)
    connect(window, &QObject::destroyed, this, [this] {
        QTimer::singleShot(releaseDelay, this, [this] {
            m_engine.collectGarbage();
            returnFreedMemory();
        });
    });
    // A closed window is forgotten; the next show() builds a fresh one.
    connect(window, &QWindow::visibleChanged, this, [this, window](bool visible) {
        if (!visible && window == m_window) {
            m_window = nullptr;
            window->deleteLater();
            m_model = nullptr;
            Q_EMIT windowClosed();
        }
    });
    return window;
}

} // namespace tessaryn
