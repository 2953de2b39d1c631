#include "dashboard/HotkeysPageModel.h"

#include "dashboard/HotkeyChord.h"
#include "engine/HotkeyManager.h"
#include "model/StorageManager.h"

#include <QLocale>

#include <cmath>

namespace tessaryn {

namespace {

QList<TextPair> hotkeysTexts()
{
    return {
        {"title", QStringLiteral("Hotkeys"), QStringLiteral("快捷键")},
        {"restoreDefaults", QStringLiteral("Restore Defaults"), QStringLiteral("恢复默认")},
        {"enabled", QStringLiteral("Enabled"), QStringLiteral("已启用")},
        {"disabled", QStringLiteral("Disabled"), QStringLiteral("已禁用")},
        {"globalTitle", QStringLiteral("Hotkeys Enabled"), QStringLiteral("启用快捷键")},
        {"globalSubtitle", QStringLiteral("Global hotkey lock"), QStringLiteral("全局快捷键锁定")},
        {"textInput", QStringLiteral("Text Input"), QStringLiteral("文本输入")},
        {"textInputSubtitle", QStringLiteral("Toggle to listen/send"), QStringLiteral("切换监听/发送")},
        {"floatingInput", QStringLiteral("Floating Input"), QStringLiteral("悬浮输入框")},
        {"floatingInputSubtitle", QStringLiteral("Show on-screen prompt box"), QStringLiteral("显示屏幕输入框")},
        {"hotkeysToggle", QStringLiteral("Hotkeys Toggle"), QStringLiteral("快捷键开关")},
        {"hotkeysToggleSubtitle", QStringLiteral("Enable/disable all hotkeys"), QStringLiteral("启用/禁用所有快捷键")},
        {"video", QStringLiteral("Video Capture (fixing)"), QStringLiteral("视频录制（fixing）")},
        {"videoSubtitle", QStringLiteral("Record window video"), QStringLiteral("录制窗口视频")},
        {"voiceInput", QStringLiteral("Voice Input"), QStringLiteral("语音输入")},
        {"voiceInputSubtitle", QStringLiteral("Press to start/stop"), QStringLiteral("按下开始/结束")},
        {"voiceDictation", QStringLiteral("Voice Dictation"), QStringLiteral("语音听写")},
        {"voiceDictationSubtitle", QStringLiteral("Insert speech (no AI)"), QStringLiteral("插入语音（无AI）")},
        {"autoReply", QStringLiteral("Auto Reply"), QStringLiteral("自动回复")},
        {"autoReplySubtitle", QStringLiteral("Generate reply instantly"), QStringLiteral("即时生成回复")},
        {"interrupt", QStringLiteral("Interrupt"), QStringLiteral("中断")},
        {"interruptSubtitle", QStringLiteral("Stop AI reply"), QStringLiteral("停止 AI 回复")},
        {"timeout", QStringLiteral("Timeout"), QStringLiteral("超时")},
        {"timeoutPlaceholder", QStringLiteral("2"), QStringLiteral("2")},
        {"timeoutSuffix", QStringLiteral("s"), QStringLiteral("秒")},
        {"timeoutToolTip", QStringLiteral("Auto stop after Xs of silence"), QStringLiteral("静默 X 秒后自动结束")},
        {"needsModifier", QStringLiteral("Hold ⌃, ⌥, ⇧ or ⌘ with this key"), QStringLiteral("请同时按住 ⌃、⌥、⇧ 或 ⌘")},
        {"unknownKey", QStringLiteral("This key cannot be used"), QStringLiteral("此键无法使用")},
        {"taken", QStringLiteral("Taken by another program"), QStringLiteral("已被其他程序占用")},
    };
}

const QString recordingLabel = QStringLiteral("Press keys...");

} // namespace

HotkeysPageModel::HotkeysPageModel(const DashboardContext &context, QObject *parent)
    : SettingsObserver(context.storageManager, hotkeysTexts(), parent),
      m_context(context),
      m_listener(context.hotkeyManager, context.storageManager),
      m_cards(new RowListModel(roles, this))
{
    if (storage())
        m_hotkeysEnabled = storage()->settings().hotkeysEnabled;
    // The cards say which hotkeys the listener could not grab, and stop saying it once a
    // later grab succeeds.
    if (HotkeyManager *listener = m_context.hotkeyManager)
        connect(listener, &HotkeyManager::unavailableHotkeysChanged, this, [this] { rebuildRows(); });
    rebuildRows();
}

HotkeysPageModel::~HotkeysPageModel() = default;

bool HotkeysPageModel::hotkeysEnabled() const
{
    return m_hotkeysEnabled;
}

void HotkeysPageModel::refresh()
{
    SettingsObserver::refresh();
    if (storage() && storage()->settings().hotkeysEnabled != m_hotkeysEnabled) {
        m_hotkeysEnabled = storage()->settings().hotkeysEnabled;
        Q_EMIT hotkeysEnabledChanged();
    }
    rebuildRows();
}

QString HotkeysPageModel::formatTimeout(double seconds)
{
    QString text = QLocale().toString(seconds, 'f', 1);
    const QString zero = QLocale().decimalPoint() + QLatin1Char('0');
    if (text.endsWith(zero))
        text.chop(zero.size());
    return text;
}

std::optional<double> HotkeysPageModel::parseTimeout(const QString &text)
{
    bool ok = false;
    double value = QLocale().toDouble(text.trimmed(), &ok);
    if (!ok)
        value = QLocale::c().toDouble(text.trimmed(), &ok);
    if (!ok || !std::isfinite(value))
        return std::nullopt;
    return value;
}

double HotkeysPageModel::limitTimeout(double seconds)
{
    return std::clamp(seconds, AppSettings::minimumSilenceTimeoutSeconds, AppSettings::maximumSilenceTimeoutSeconds);
}

void HotkeysPageModel::rebuildRows()
{
    const AppSettings &settings = storage() ? storage()->settings() : AppSettings::defaults();
    const QStringList unavailable = m_context.hotkeyManager ? m_context.hotkeyManager->unavailableHotkeys()
                                                            : QStringList();
    QList<RowListModel::Row> rows;
    for (int i = 0; i < hotkeyCards().size(); ++i) {
        const HotkeyCard &card = hotkeyCards().at(i);
        const bool recording = m_recording.contains(i);
        const bool hasTimeout = card.silenceTimeout != nullptr;
        const QString timeoutText = hasTimeout ? formatTimeout(settings.*card.silenceTimeout) : QString();
        QString toolTip = texts().text("timeoutToolTip");
        toolTip.replace(QLatin1Char('X'), timeoutText);
        // Key code 0 is the A key on every card but those that record modifier-only chords.
        const HotkeyConfig &hotkey = settings.*card.hotkey;
        const QString keyLabel = card.allowModifiersOnly ? hotkey.displayString() : hotkey.keyDisplayString();
        const bool taken = unavailable.contains(QLatin1String(card.listenerName));
        rows.append({texts().text(card.titleKey), texts().text(card.subtitleKey), settings.*card.enabled,
                     recording ? recordingLabel : keyLabel, recording, card.allowModifiersOnly, hasTimeout,
                     timeoutText, hasTimeout ? toolTip : QString(), m_hints.value(i),
                     taken ? texts().text("taken") : QString()});
    }
    m_cards->setRows(rows);
}

void HotkeysPageModel::setHotkeysEnabled(bool enabled)
{
    if (!storage())
        return;
    storage()->set(&AppSettings::hotkeysEnabled, enabled);
    storage()->saveSettings();
    m_listener.copyGlobal();
    if (HotkeyManager *listener = m_context.hotkeyManager) {
        listener->voiceModifiersPressed = false;
        listener->voiceDictationModifiersPressed = false;
    }
    if (m_context.showHotkeyStatus)
        m_context.showHotkeyStatus(enabled);
}

void HotkeysPageModel::setCardEnabled(int row, bool enabled)
{
    if (!storage() || !validRow(row))
        return;
    const HotkeyCard &card = hotkeyCards().at(row);
    storage()->set(card.enabled, enabled);
    storage()->saveSettings();
    // A switched-off card takes no clicks: its recording ends here, or it would stay stuck.
    if (!enabled)
        setRecording(row, false);
    m_listener.copyCard(card);
    if (HotkeyManager *listener = m_context.hotkeyManager) {
        if (card.enabled == &AppSettings::voiceHotkeyEnabled)
            listener->voiceModifiersPressed = false;
        else if (card.enabled == &AppSettings::voiceDictationHotkeyEnabled)
            listener->voiceDictationModifiersPressed = false;
    }
}

void HotkeysPageModel::setCardHotkey(int row, int keyCode, qint64 modifiers)
{
    if (!storage() || !validRow(row) || keyCode < 0 || keyCode > 0xFFFF || modifiers < 0)
        return;
    const HotkeyCard &card = hotkeyCards().at(row);
    storage()->set(card.hotkey, HotkeyConfig(uint16_t(keyCode), uint64_t(modifiers)));
    storage()->saveSettings();
    m_listener.copyCard(card);
}

bool HotkeysPageModel::commitTimeout(int row, const QString &text)
{
    if (!storage() || !validRow(row) || !hotkeyCards().at(row).silenceTimeout)
        return false;
    const std::optional<double> value = parseTimeout(text);
    if (!value)
        return false;
    storage()->set(hotkeyCards().at(row).silenceTimeout, limitTimeout(*value));
    storage()->saveSettings();
    return true;
}

void HotkeysPageModel::restoreDefaults()
{
    StorageManager *store = storage();
    if (!store)
        return;
    const AppSettings &d = AppSettings::defaults();
    for (const HotkeyCard &card : hotkeyCards()) {
        store->set(card.hotkey, d.*card.hotkey);
        store->set(card.enabled, d.*card.enabled);
        if (card.silenceTimeout)
            store->set(card.silenceTimeout, d.*card.silenceTimeout);
    }
    store->set(&AppSettings::hotkeysEnabled, d.hotkeysEnabled);
    store->saveSettings();
    m_listener.copyAll();
    if (HotkeyManager *listener = m_context.hotkeyManager) {
        listener->voiceModifiersPressed = false;
        listener->voiceDictationModifiersPressed = false;
    }
    if (m_context.showHotkeyStatus)
        m_context.showHotkeyStatus(d.hotkeysEnabled);
}

void HotkeysPageModel::setRecording(int row, bool recording)
{
    if (recording == m_recording.contains(row))
        return;
    if (recording) {
        m_recording.insert(row);
        m_listener.suspend();
    } else {
        m_recording.remove(row);
        m_listener.resume();
    }
    m_hints.remove(row);
    rebuildRows();
}

void HotkeysPageModel::toggleRecording(int row)
{
    if (!validRow(row))
        return;
    setRecording(row, !m_recording.contains(row));
}

void HotkeysPageModel::stopAllRecording()
{
    const QSet<int> rows = m_recording;
    for (int row : rows)
        setRecording(row, false);
}

bool HotkeysPageModel::keyPressed(int row, int x11Keycode, int qtModifiers)
{
    if (!validRow(row) || !m_recording.contains(row) || x11Keycode < 0)
        return false;
    const HotkeyCard &card = hotkeyCards().at(row);
    const HotkeyChord chord = HotkeyChord::read(uint32_t(x11Keycode), Qt::KeyboardModifiers(qtModifiers),
                                                card.allowModifiersOnly, card.allowBareKey);
    switch (chord.outcome) {
    case HotkeyChord::Outcome::pass:
        return false;
    case HotkeyChord::Outcome::refuse:
        m_hints.insert(row, texts().text(chord.reason == HotkeyChord::Reason::needsModifier ? "needsModifier"
                                                                                             : "unknownKey"));
        rebuildRows();
        return true;
    case HotkeyChord::Outcome::store:
        break;
    }
    // Stored after the key event has been handled, then recording ends.
    const HotkeyConfig hotkey = chord.hotkey;
    QMetaObject::invokeMethod(this, [this, row, hotkey] {
        if (!m_recording.contains(row))
            return;
        setCardHotkey(row, hotkey.keyCode, qint64(hotkey.modifiers));
        setRecording(row, false);
    }, Qt::QueuedConnection);
    return true;
}

} // namespace tessaryn
