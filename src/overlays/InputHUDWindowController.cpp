#include "overlays/InputHUDWindowController.h"

#include "overlays/InputHUDViewModel.h"
#include "overlays/InteractionSource.h"

#include <QPointer>
#include <QQuickWindow>
#include <QTimer>

namespace tessaryn {

InputHUDWindowController::InputHUDWindowController(InteractionSource &stateMachine,
                                                   CaretProvider caret,
                                                   OverlayWindow::EngineProvider engine,
                                                   Options options, QObject *parent)
    : QObject(parent),
      m_stateMachine(stateMachine),
      m_caret(std::move(caret)),
      m_options(std::move(options)),
      m_viewModel(std::make_unique<InputHUDViewModel>(stateMachine)),
      m_window(std::make_unique<OverlayWindow>(OverlayWindow::Kind::headsUp,
                                               QStringLiteral("InputHud.qml"), std::move(engine)))
{
    m_viewModel->setOpaque(m_options.opaque);
    m_window->setOpaque(m_options.opaque);
    m_window->setCornerRadius(20);
    // The capsule's and the cards' shadows fall 5 px down with a 10 px blur.
    m_window->setShadowMargins(QMargins(10, 6, 10, 16));
    // Set up one turn later, then follow the state, starting with the current one.
    QMetaObject::invokeMethod(this, &InputHUDWindowController::setup, Qt::QueuedConnection);
}

InputHUDWindowController::~InputHUDWindowController()
{
    // The window goes before its view model.
    m_window.reset();
}

void InputHUDWindowController::setup()
{
    connect(&m_stateMachine, &InteractionSource::currentStateChanged, this,
            &InputHUDWindowController::update, Qt::QueuedConnection);
    connect(&m_stateMachine, &InteractionSource::currentTranscriptChanged, this, [this] {
        if (m_stateMachine.currentState().is(InputState::Kind::listeningVoice))
            resize(m_stateMachine.currentState());
    });
    update(m_stateMachine.currentState());
}

QSize InputHUDWindowController::contentSize(const InputState &state,
                                            std::optional<InputTrigger> trigger,
                                            bool hasTranscript)
{
    using K = InputState::Kind;
    switch (state.kind) {
    case K::listening: return {60, 60};
    case K::listeningVoice: return hasTranscript ? QSize(210, 112) : QSize(210, 80);
    case K::recordingVideo: return {220, 70};
    case K::processing:
        if (trigger == InputTrigger::autoReply || trigger == InputTrigger::video)
            return {220, 70};
        return {200, 60};
    default: return {200, 60};
    }
}

int InputHUDWindowController::caretOffset(const InputState &state)
{
    return state.is(InputState::Kind::listening) ? 28 : 20;
}

QString InputHUDWindowController::statusSymbol(const InputState &state)
{
    using K = InputState::Kind;
    switch (state.kind) {
    case K::idle: return QStringLiteral("key.fill");
    case K::listening: return QStringLiteral("text.cursor");
    case K::listeningVoice: return QStringLiteral("waveform");
    case K::recordingVideo: return QStringLiteral("video.fill");
    case K::processing: return QStringLiteral("brain.head.profile");
    case K::completed: return QStringLiteral("checkmark.circle.fill");
    case K::error: return QStringLiteral("exclamationmark.triangle.fill");
    }
    return QStringLiteral("key.fill");
}

bool InputHUDWindowController::isPanelVisible() const
{
    return m_window->isVisible();
}

bool InputHUDWindowController::ensureWindow()
{
    if (!m_window->ensure({{QStringLiteral("model"), QVariant::fromValue<QObject *>(m_viewModel.get())}}))
        return false;
    m_window->resize(m_size);
    return true;
}

void InputHUDWindowController::resize(const InputState &state)
{
    const QSize size = contentSize(state, m_stateMachine.activeTrigger(),
                                   !m_stateMachine.currentTranscript().isEmpty());
    if (size == m_size)
        return;
    const QSize old = m_size;
    m_size = size;
    if (!m_window->window())
        return;
    if (m_window->isVisible()) {
        // Keep the bottom-left corner where it is.
        const QPoint origin = m_window->frame().topLeft();
        m_window->setFrame(QRect(QPoint(origin.x(), origin.y() + old.height() - size.height()), size));
    } else {
        m_window->resize(size);
    }
}

void InputHUDWindowController::update(const InputState &state)
{
    using K = InputState::Kind;
    resize(state);
    switch (state.kind) {
    case K::listening:
    case K::listeningVoice:
    case K::recordingVideo: showAtCaret(); break;
    case K::processing:
        if (!m_window->isVisible())
            showAtCaret();
        break;
    case K::idle:
        ++m_generation; // a caret look-up still under way shows nothing
        m_window->hide();
        break;
    case K::completed:
    case K::error: {
        if (m_statusIcon)
            m_statusIcon(statusSymbol(state));
        QTimer::singleShot(m_options.resetDelay, this, [this] {
            const InputState now = m_stateMachine.currentState();
            if (now.is(K::completed) || now.is(K::error))
                m_stateMachine.resetToIdle();
        });
        return;
    }
    }
    if (m_statusIcon)
        m_statusIcon(statusSymbol(state));
}

QCoro::Task<> InputHUDWindowController::showAtCaret()
{
    const quint64 generation = ++m_generation;
    QPointer<InputHUDWindowController> self(this);
    std::optional<QRectF> caret;
    if (m_caret)
        caret = co_await m_caret();
    if (!self || generation != m_generation)
        co_return;
    if (!ensureWindow())
        co_return;
    const InputState state = m_stateMachine.currentState();
    const QPoint origin = OverlayPlacement::hudOrigin(caret, m_size, caretOffset(state),
                                                      m_options.screens());
    m_window->setFrame(QRect(origin, m_size));
    m_window->show();
    Q_EMIT panelShown();
}

} // namespace tessaryn
