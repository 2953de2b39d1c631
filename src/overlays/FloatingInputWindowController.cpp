#include "overlays/FloatingInputWindowController.h"

#include "overlays/FloatingInputModel.h"
#include "overlays/InteractionSource.h"
#include "platform/WindowActivator.h"

#include <QPointer>
#include <QQuickWindow>
#include <QTimer>

namespace tessaryn {

FloatingInputWindowController::FloatingInputWindowController(
    InteractionSource &stateMachine, std::function<bool()> isEnglishProvider,
    InputHUDWindowController::CaretProvider caret, WindowActivator &activator,
    OverlayWindow::EngineProvider engine, Options options, QObject *parent)
    : QObject(parent),
      m_stateMachine(stateMachine),
      m_isEnglish(std::move(isEnglishProvider)),
      m_caret(std::move(caret)),
      m_activator(activator),
      m_options(std::move(options)),
      m_model(std::make_unique<FloatingInputModel>(m_options.opaque)),
      m_window(std::make_unique<OverlayWindow>(OverlayWindow::Kind::prompt,
                                               QStringLiteral("FloatingPrompt.qml"),
                                               std::move(engine)))
{
    m_window->setOpaque(m_options.opaque);
    m_window->setCornerRadius(16);
    // The panel's shadow falls 6 px down with a 12 px blur.
    m_window->setShadowMargins(QMargins(12, 6, 12, 18));
    connect(m_model.get(), &FloatingInputModel::submitRequested, this,
            &FloatingInputWindowController::submit);
    connect(m_model.get(), &FloatingInputModel::cancelRequested, this,
            &FloatingInputWindowController::cancel);
}

FloatingInputWindowController::~FloatingInputWindowController()
{
    m_window.reset();
}

bool FloatingInputWindowController::isVisible() const
{
    return m_window->isVisible();
}

QCoro::Task<> FloatingInputWindowController::show()
{
    const InputState state = m_stateMachine.interactionState();
    if (!state.admitsStart() || m_opening)
        co_return;
    m_opening = true;
    const quint64 opening = ++m_openingGeneration;
    m_previousWindow = m_activator.activeWindow();
    m_model->setText(QString());
    m_model->setEnglish(m_isEnglish ? m_isEnglish() : true);
    QPointer<FloatingInputWindowController> self(this);
    std::optional<QRectF> caret;
    if (m_caret)
        caret = co_await m_caret();
    if (!self || opening != m_openingGeneration)
        co_return; // gone, or closed again while the caret was looked up
    m_opening = false;
    if (!m_stateMachine.interactionState().admitsStart())
        co_return; // an interaction started meanwhile
    if (!m_window->ensure({{QStringLiteral("model"), QVariant::fromValue<QObject *>(m_model.get())}}))
        co_return;
    const QPoint origin = OverlayPlacement::floatingPromptOrigin(caret, panelSize, m_options.screens());
    m_window->setFrame(QRect(origin, panelSize));
    // On whichever workspace the user is, like the heads-up panels.
    m_activator.showOnAllWorkspaces(m_window->window()->winId());
    m_window->show();
    if (m_window->window()->winId() != 0)
        m_activator.activate(m_window->window()->winId());
    m_model->renewFocusToken();
    Q_EMIT shown();
}

void FloatingInputWindowController::hideAndRestore()
{
    m_window->hide();
    if (m_previousWindow != 0 && m_activator.exists(m_previousWindow))
        m_activator.activate(m_previousWindow);
}

void FloatingInputWindowController::submit()
{
    const QString text = m_model->text();
    m_model->setText(QString());
    hideAndRestore();
    if (text.trimmed().isEmpty())
        return;
    QTimer::singleShot(m_options.handOverDelay, this,
                       [this, text] { m_stateMachine.submitFloatingInput(text); });
}

void FloatingInputWindowController::cancel()
{
    hideAndRestore();
}

void FloatingInputWindowController::toggle()
{
    if (isVisible()) {
        hideAndRestore();
        return;
    }
    if (m_opening) {
        // The second press comes before the first opening found the caret: that opening is
        // dropped, so the panel ends closed. The focus never left the previous window.
        m_opening = false;
        ++m_openingGeneration;
        return;
    }
    show();
}

} // namespace tessaryn
