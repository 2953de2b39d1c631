#pragma once

#include <QMargins>
#include <QObject>
#include <QPoint>
#include <QRect>
#include <QPointer>
#include <QQuickWindow>
#include <QSize>
#include <QString>
#include <QVariantMap>

#include <functional>
#include <memory>

class QQmlEngine;
class QQuickWindow;

namespace tessaryn {

// One QML window of the shell, made from a file of the overlays' resources on the shared
// engine the first time it is needed, then kept. Heads-up windows are frameless, stay on top,
// never take the focus and let clicks through; without a compositor they are drawn opaque with
// rounded corners cut by a window mask instead of with black corners. With a compositor the
// window reaches `shadowMargins` beyond the panel's frame on each side, clear, so that the
// panel's soft shadow is drawn whole; the QML lays the panel out inside its `insets`.
class OverlayWindow : public QObject {
    Q_OBJECT
public:
    enum class Kind { headsUp, prompt };
    using EngineProvider = std::function<QQmlEngine *()>;

    OverlayWindow(Kind kind, QString qmlFile, EngineProvider engine, QObject *parent = nullptr);
    ~OverlayWindow() override;

    // Loads the window when it is not there yet; false when the QML could not be loaded.
    bool ensure(const QVariantMap &initialProperties);
    QQuickWindow *window() const { return m_window; }
    bool isVisible() const;

    // Whether the window is drawn opaque (set before ensure(); a heads-up window's QML reads
    // it through its view model).
    void setOpaque(bool opaque) { m_opaque = opaque; }
    bool isOpaque() const { return m_opaque; }
    // Corner radius of the mask that shapes an opaque window.
    void setCornerRadius(int radius) { m_cornerRadius = radius; }
    // Room for the shadow around the panel (set before ensure(); none on an opaque window).
    void setShadowMargins(QMargins margins) { m_shadowMargins = margins; }
    QMargins margins() const { return m_opaque ? QMargins() : m_shadowMargins; }

    // The panel's frame on the screen (the window without its shadow margins).
    QRect frame() const;
    void setFrame(const QRect &frame);
    QSize size() const;
    void resize(QSize size);
    // Shows without activating (heads-up) or shows and asks for the keyboard (prompt).
    void show();
    void hide();

private:
    void applyMask();

    Kind m_kind;
    QString m_qmlFile;
    EngineProvider m_engine;
    QPointer<QQuickWindow> m_window;
    std::unique_ptr<QObject> m_root;
    bool m_opaque = false;
    int m_cornerRadius = 0;
    QMargins m_shadowMargins;
};

} // namespace tessaryn
