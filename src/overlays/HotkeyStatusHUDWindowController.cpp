#include "overlays/HotkeyStatusHUDWindowController.h"

#include "overlays/HotkeyStatusHUDModel.h"

#include <QCursor>
#include <QQuickWindow>

namespace tessaryn {

HotkeyStatusHUDWindowController::HotkeyStatusHUDWindowController(
    OverlayWindow::EngineProvider engine, Options options, QObject *parent)
    : QObject(parent),
      m_options(std::move(options)),
      m_model(std::make_unique<HotkeyStatusHUDModel>(m_options.opaque, m_options.animated)),
      m_window(std::make_unique<OverlayWindow>(OverlayWindow::Kind::headsUp,
                                               QStringLiteral("HotkeysNotice.qml"),
                                               std::move(engine)))
{
    m_window->setOpaque(m_options.opaque);
    m_window->setCornerRadius(18);
    // Room for the accent shadow (6 px down, 12 px blur) and for the pulse ring, which grows to
    // 138 px across, beyond the 80 px high panel.
    m_window->setShadowMargins(QMargins(12, 30, 12, 30));
    m_hideTimer.setSingleShot(true);
    m_hideTimer.setInterval(m_options.hold);
    connect(&m_hideTimer, &QTimer::timeout, this, &HotkeyStatusHUDWindowController::hide);
}

HotkeyStatusHUDWindowController::~HotkeyStatusHUDWindowController()
{
    m_window.reset();
}

bool HotkeyStatusHUDWindowController::isVisible() const
{
    return m_window->isVisible();
}

void HotkeyStatusHUDWindowController::show(bool enabled)
{
    QMetaObject::invokeMethod(this, [this, enabled] { present(enabled); }, Qt::QueuedConnection);
}

void HotkeyStatusHUDWindowController::present(bool enabled)
{
    if (!m_window->ensure({{QStringLiteral("model"), QVariant::fromValue<QObject *>(m_model.get())}}))
        return;
    ++m_generation;
    m_model->setEnabled(enabled);
    m_model->bumpTrigger();
    const QPoint pointer = m_options.pointer ? m_options.pointer() : QCursor::pos();
    const QPoint origin = OverlayPlacement::noticeOrigin(pointer, panelSize, m_options.screens());
    QQuickWindow *window = m_window->window();
    m_window->setFrame(QRect(origin, panelSize));
    // The fade is on the content: window opacity needs a compositor.
    QMetaObject::invokeMethod(window, "fadeTo", Q_ARG(QVariant, 0.0), Q_ARG(QVariant, 0));
    QMetaObject::invokeMethod(window, "fadeTo", Q_ARG(QVariant, 1.0),
                              Q_ARG(QVariant, int(m_options.fadeIn.count())));
    m_window->show();
    m_hideTimer.start();
    Q_EMIT presented();
}

void HotkeyStatusHUDWindowController::hide()
{
    if (!m_window->window())
        return;
    const quint64 generation = m_generation;
    QMetaObject::invokeMethod(m_window->window(), "fadeTo", Q_ARG(QVariant, 0.0),
                              Q_ARG(QVariant, int(m_options.fadeOut.count())));
    QTimer::singleShot(m_options.fadeOut, this, [this, generation] {
        if (generation != m_generation)
            return; // shown again meanwhile
        m_window->hide();
        Q_EMIT hidden();
    });
}

} // namespace tessaryn
