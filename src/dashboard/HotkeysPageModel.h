#pragma once

#include "dashboard/DashboardContext.h"
#include "dashboard/HotkeyCards.h"
#include "dashboard/RowListModel.h"
#include "dashboard/SettingsObserver.h"

#include <QQmlEngine>
#include <QSet>

#include <optional>

namespace tessaryn {

// The Hotkeys tab: the global switch, the eight hotkey cards with their recorders and
// switches, the two silence time-outs and Restore Defaults. Every write goes into the live
// settings, is saved, and is copied into the listener in the same step.
class HotkeysPageModel : public SettingsObserver {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("part of the dashboard model")
    Q_PROPERTY(bool hotkeysEnabled READ hotkeysEnabled NOTIFY hotkeysEnabledChanged)
    Q_PROPERTY(QAbstractListModel *cards READ cards CONSTANT)
public:
    // Roles of `cards`, in order.
    static inline const QList<QByteArray> roles = {
        "title", "subtitle", "isEnabled", "keyLabel", "isRecording", "allowModifiersOnly",
        "hasTimeout", "timeoutText", "timeoutToolTip", "hint", "takenText"};

    HotkeysPageModel(const DashboardContext &context, QObject *parent = nullptr);
    ~HotkeysPageModel() override;

    bool hotkeysEnabled() const;
    RowListModel *cards() const { return m_cards; }

    Q_INVOKABLE void setHotkeysEnabled(bool enabled);
    Q_INVOKABLE void setCardEnabled(int row, bool enabled);
    Q_INVOKABLE void setCardHotkey(int row, int keyCode, qint64 modifiers);
    // Parses the typed time-out and stores it within 0.5 to 30 seconds; text that is not a
    // number changes nothing. Returns whether a value was stored.
    Q_INVOKABLE bool commitTimeout(int row, const QString &text);
    Q_INVOKABLE void restoreDefaults();

    // The recorder of each card: a click starts or stops it (stopping stores nothing).
    // Recording also ends, with nothing stored, when the card's switch is turned off and,
    // through stopAllRecording, when the window loses focus, is minimised or hidden.
    Q_INVOKABLE void toggleRecording(int row);
    Q_INVOKABLE void stopAllRecording();
    bool isRecording(int row) const { return m_recording.contains(row); }
    // A key press in the window while the card records: true when the recorder took it.
    // The hotkey is stored on a later turn of the main queue, after the event is handled.
    Q_INVOKABLE bool keyPressed(int row, int x11Keycode, int qtModifiers);

    // Time-outs as the field shows them: at most one fraction digit.
    static QString formatTimeout(double seconds);
    static std::optional<double> parseTimeout(const QString &text);
    static double limitTimeout(double seconds);

Q_SIGNALS:
    void hotkeysEnabledChanged();

protected:
    void refresh() override;

private:
    void rebuildRows();
    void setRecording(int row, bool recording);
    bool validRow(int row) const { return row >= 0 && row < hotkeyCards().size(); }

    DashboardContext m_context;
    HotkeyListenerCopy m_listener;
    RowListModel *m_cards;
    bool m_hotkeysEnabled = true;
    QSet<int> m_recording;
    QHash<int, QString> m_hints;
};

} // namespace tessaryn
