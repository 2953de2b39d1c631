#pragma once

#include "overlays/InputHUDWindowController.h"
#include "overlays/OverlayWindow.h"

#include <QObject>

#include <chrono>
#include <functional>
#include <memory>

namespace tessaryn {

class FloatingInputModel;
class InteractionSource;
class WindowActivator;

// The floating prompt: a small panel above the caret that takes typing. Return hands its text
// to the state machine 80 ms after the panel closed and the window that was active before got
// the keyboard back; Escape closes it without sending. Opening is refused while an interaction
// captures input or is processed.
class FloatingInputWindowController : public QObject {
    Q_OBJECT
public:
    struct Options {
        std::chrono::milliseconds handOverDelay{80};
        bool opaque = false;
        InputHUDWindowController::ScreensProvider screens = &OverlayPlacement::currentScreens;
    };
    static constexpr QSize panelSize{420, 72};

    FloatingInputWindowController(InteractionSource &stateMachine,
                                  std::function<bool()> isEnglishProvider,
                                  InputHUDWindowController::CaretProvider caret,
                                  WindowActivator &activator, OverlayWindow::EngineProvider engine,
                                  Options options, QObject *parent = nullptr);
    ~FloatingInputWindowController() override;

    FloatingInputModel &model() { return *m_model; }
    OverlayWindow &window() { return *m_window; }
    bool isVisible() const;
    quint64 previousWindow() const { return m_previousWindow; }

    QCoro::Task<> show();
    void submit();
    void cancel();
    // What the floating-prompt hotkey does: closes a visible panel (the text stays) or drops an
    // opening that still waits for the caret, else opens.
    void toggle();

Q_SIGNALS:
    // After the panel was placed, shown and asked for the keyboard.
    void shown();

private:
    void hideAndRestore();

    InteractionSource &m_stateMachine;
    std::function<bool()> m_isEnglish;
    InputHUDWindowController::CaretProvider m_caret;
    WindowActivator &m_activator;
    Options m_options;
    std::unique_ptr<FloatingInputModel> m_model;
    std::unique_ptr<OverlayWindow> m_window;
    quint64 m_previousWindow = 0;
    bool m_opening = false; // an opening waits for the caret
    quint64 m_openingGeneration = 0;
};

} // namespace tessaryn
