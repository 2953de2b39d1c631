#pragma once

#include <QObject>
#include <QQmlEngine>
#include <QString>

namespace tessaryn {

// What the hotkeys notice shows: on or off, and a counter that restarts its animation at
// every showing. Its texts are English only; the look's palette gives each value its accent.
class HotkeyStatusHUDModel : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("built by the hotkeys notice's window controller")
    Q_PROPERTY(bool isEnabled READ isEnabled NOTIFY isEnabledChanged)
    Q_PROPERTY(int trigger READ trigger NOTIFY triggerChanged)
    Q_PROPERTY(QString text READ text NOTIFY isEnabledChanged)
    Q_PROPERTY(QString symbol READ symbol NOTIFY isEnabledChanged)
    Q_PROPERTY(QString iconFamily READ iconFamily CONSTANT)
    Q_PROPERTY(bool opaque READ opaque CONSTANT)
    Q_PROPERTY(bool animated READ animated CONSTANT)
public:
    explicit HotkeyStatusHUDModel(bool opaque = false, bool animated = true,
                                  QObject *parent = nullptr);

    bool isEnabled() const { return m_isEnabled; }
    void setEnabled(bool enabled);
    int trigger() const { return m_trigger; }
    void bumpTrigger();

    QString text() const;
    QString symbolName() const;
    QString symbol() const;
    QString iconFamily() const;
    bool opaque() const { return m_opaque; }
    bool animated() const { return m_animated; }

Q_SIGNALS:
    void isEnabledChanged();
    void triggerChanged();

private:
    bool m_isEnabled = true;
    int m_trigger = 0;
    bool m_opaque;
    bool m_animated;
};

} // namespace tessaryn
