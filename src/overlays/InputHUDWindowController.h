#pragma once

#include "engine/InputState.h"
#include "overlays/OverlayPlacement.h"
#include "overlays/OverlayWindow.h"

#include <QObject>
#include <QRectF>
#include <QSize>
#include <QString>

#include <QCoroTask>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>

namespace tessaryn {

class InputHUDViewModel;
class InteractionSource;

// The interaction HUD: a small click-through panel just above the caret that follows the
// state machine. For every delivered state it sizes the panel, shows it at the caret or hides
// it, hands the state's symbol to the status item, and 2.0 s after `completed` or `error`
// returns the state machine to idle when it is still there. The panel is made at its first
// showing and reused.
class InputHUDWindowController : public QObject {
    Q_OBJECT
public:
    using CaretProvider = std::function<QCoro::Task<std::optional<QRectF>>()>;
    using ScreensProvider = std::function<QList<ScreenArea>()>;
    using StatusIconSink = std::function<void(const QString &symbolName)>;

    struct Options {
        std::chrono::milliseconds resetDelay{2000};
        bool opaque = false; // no compositor: draw the panel opaque
        ScreensProvider screens = &OverlayPlacement::currentScreens;
    };

    InputHUDWindowController(InteractionSource &stateMachine, CaretProvider caret,
                             OverlayWindow::EngineProvider engine, Options options,
                             QObject *parent = nullptr);
    ~InputHUDWindowController() override;

    void setStatusIconSink(StatusIconSink sink) { m_statusIcon = std::move(sink); }

    // The panel size for a state (the voice look grows while it shows a transcript).
    static QSize contentSize(const InputState &state, std::optional<InputTrigger> trigger,
                             bool hasTranscript = false);
    // How far the panel's bottom edge sits above the caret's bottom edge.
    static int caretOffset(const InputState &state);
    // The status item's symbol for a state.
    static QString statusSymbol(const InputState &state);

    InputHUDViewModel &viewModel() { return *m_viewModel; }
    OverlayWindow &window() { return *m_window; }
    bool isPanelVisible() const;

Q_SIGNALS:
    // After the panel was placed and shown for a state.
    void panelShown();

private:
    void setup();
    void update(const InputState &state);
    void resize(const InputState &state);
    QCoro::Task<> showAtCaret();
    bool ensureWindow();

    InteractionSource &m_stateMachine;
    CaretProvider m_caret;
    Options m_options;
    StatusIconSink m_statusIcon;
    std::unique_ptr<InputHUDViewModel> m_viewModel;
    std::unique_ptr<OverlayWindow> m_window;
    QSize m_size{200, 60};
    quint64 m_generation = 0;
};

} // namespace tessaryn
