#pragma once

#include "overlays/OverlayPlacement.h"
#include "overlays/OverlayWindow.h"

#include <QObject>
#include <QPoint>
#include <QTimer>

#include <chrono>
#include <functional>
#include <memory>

namespace tessaryn {

class HotkeyStatusHUDModel;

// The short notice that hotkeys were switched on or off: near the top of the screen under the
// pointer, fading in over 0.12 s, hidden 1.4 s after the last showing with a 0.18 s fade. Made
// at its first showing and reused; never focused, click-through.
class HotkeyStatusHUDWindowController : public QObject {
    Q_OBJECT
public:
    struct Options {
        std::chrono::milliseconds fadeIn{120};
        std::chrono::milliseconds hold{1400};
        std::chrono::milliseconds fadeOut{180};
        bool opaque = false;
        bool animated = true;
        std::function<QList<ScreenArea>()> screens = &OverlayPlacement::currentScreens;
        std::function<QPoint()> pointer; // the mouse pointer; QCursor::pos() when empty
    };
    static constexpr QSize panelSize{260, 80};

    HotkeyStatusHUDWindowController(OverlayWindow::EngineProvider engine, Options options,
                                    QObject *parent = nullptr);
    ~HotkeyStatusHUDWindowController() override;

    // Shows the value in a later turn of the event loop.
    void show(bool enabled);

    HotkeyStatusHUDModel &model() { return *m_model; }
    OverlayWindow &window() { return *m_window; }
    bool isVisible() const;

Q_SIGNALS:
    void presented();
    void hidden();

private:
    void present(bool enabled);
    void hide();

    Options m_options;
    std::unique_ptr<HotkeyStatusHUDModel> m_model;
    std::unique_ptr<OverlayWindow> m_window;
    QTimer m_hideTimer;
    quint64 m_generation = 0; // a fade-out that a newer showing overtook does not hide
};

} // namespace tessaryn
