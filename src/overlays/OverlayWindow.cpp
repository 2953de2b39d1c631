#include "overlays/OverlayWindow.h"

#include "look/LookEngine.h"
#include "model/Log.h"

#include <QBitmap>
#include <QPainter>
#include <QPainterPath>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickWindow>
#include <QRegion>

namespace tessaryn {

OverlayWindow::OverlayWindow(Kind kind, QString qmlFile, EngineProvider engine, QObject *parent)
    : QObject(parent), m_kind(kind), m_qmlFile(std::move(qmlFile)), m_engine(std::move(engine))
{
}

OverlayWindow::~OverlayWindow() = default;

bool OverlayWindow::ensure(const QVariantMap &initialProperties)
{
    if (m_window)
        return true;
    QQmlEngine *engine = m_engine ? m_engine() : nullptr;
    if (!engine)
        return false;
    configureLookEngine(*engine); // the panels draw their shadows with the look's items
    QQmlComponent component(engine, QUrl(QStringLiteral("qrc:/Tessaryn/Overlays/qml/") + m_qmlFile));
    QVariantMap properties = initialProperties;
    const QMargins m = margins();
    properties.insert(QStringLiteral("insets"),
                      QVariantMap{{QStringLiteral("left"), m.left()}, {QStringLiteral("top"), m.top()},
                                  {QStringLiteral("right"), m.right()}, {QStringLiteral("bottom"), m.bottom()}});
    QObject *object = component.createWithInitialProperties(properties);
    auto *window = qobject_cast<QQuickWindow *>(object);
    if (!window) {
        Log::line(QStringLiteral("Failed to load ") + m_qmlFile + QStringLiteral(": ")
                  + component.errorString().trimmed());
        delete object;
        return false;
    }
    m_root.reset(window);
    m_window = window;
    Qt::WindowFlags flags = Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint;
    if (m_kind == Kind::headsUp) {
        // Override-redirect, never focused, with an empty input region: clicks reach the
        // window below.
        flags |= Qt::ToolTip | Qt::WindowDoesNotAcceptFocus | Qt::WindowTransparentForInput
                 | Qt::X11BypassWindowManagerHint;
        window->setProperty("_q_showWithoutActivating", true);
    } else {
        flags |= Qt::Tool;
    }
    window->setFlags(flags);
    window->setColor(m_opaque ? QColor(30, 30, 34) : QColor(Qt::transparent));
    connect(window, &QWindow::widthChanged, this, &OverlayWindow::applyMask);
    connect(window, &QWindow::heightChanged, this, &OverlayWindow::applyMask);
    applyMask();
    return true;
}

bool OverlayWindow::isVisible() const
{
    return m_window && m_window->isVisible();
}

QRect OverlayWindow::frame() const
{
    return m_window ? m_window->geometry().marginsRemoved(margins()) : QRect();
}

void OverlayWindow::setFrame(const QRect &frame)
{
    if (m_window)
        m_window->setGeometry(frame.marginsAdded(margins()));
}

QSize OverlayWindow::size() const
{
    return frame().size();
}

void OverlayWindow::resize(QSize size)
{
    const QMargins m = margins();
    const QSize outer = size.grownBy(m);
    if (m_window && m_window->size() != outer)
        m_window->resize(outer);
}

void OverlayWindow::show()
{
    if (!m_window)
        return;
    if (m_kind == Kind::headsUp) {
        m_window->show();
        m_window->raise();
    } else {
        m_window->show();
        m_window->raise();
        m_window->requestActivate();
    }
}

void OverlayWindow::hide()
{
    if (m_window)
        m_window->hide();
}

void OverlayWindow::applyMask()
{
    if (!m_window || !m_opaque || m_cornerRadius <= 0)
        return;
    const QSize size = m_window->size();
    if (size.isEmpty())
        return;
    QBitmap bitmap(size);
    bitmap.fill(Qt::color0);
    QPainter painter(&bitmap);
    painter.setBrush(Qt::color1);
    painter.setPen(Qt::NoPen);
    const int radius = std::min({m_cornerRadius, size.width() / 2, size.height() / 2});
    painter.drawRoundedRect(QRect(QPoint(0, 0), size), radius, radius);
    painter.end();
    m_window->setMask(QRegion(bitmap));
}

} // namespace tessaryn
