#pragma once

#include <QMetaType>
#include <QString>

#include <optional>

namespace tessaryn {

// The state of the running interaction. `error` carries the message the HUD shows; two errors
// are equal only when their messages are.
struct InputState {
    enum class Kind { error, idle, listening, listeningVoice, recordingVideo, processing, completed };

    Kind kind = Kind::idle;
    QString message; // only for Kind::error

    static InputState idle() { return {Kind::idle, {}}; }
    static InputState listening() { return {Kind::listening, {}}; }
    static InputState listeningVoice() { return {Kind::listeningVoice, {}}; }
    static InputState recordingVideo() { return {Kind::recordingVideo, {}}; }
    static InputState processing() { return {Kind::processing, {}}; }
    static InputState completed() { return {Kind::completed, {}}; }
    static InputState error(QString text) { return {Kind::error, std::move(text)}; }

    bool is(Kind k) const { return kind == k; }
    // The start guard: idle, completed and error (any message) admit a new interaction.
    bool admitsStart() const
    {
        return kind == Kind::idle || kind == Kind::completed || kind == Kind::error;
    }

    bool operator==(const InputState &other) const
    {
        return kind == other.kind && (kind != Kind::error || message == other.message);
    }
};

// Errors after which the answer was left on the clipboard, not written: the interaction HUD
// shows their message in full, since the user has to paste it by hand.
inline QString windowChangedMessage(bool english)
{
    return english ? QStringLiteral("The window changed: the answer is on the clipboard")
                   : QStringLiteral("窗口已切换：回答已复制到剪贴板");
}
inline QString selectionUnreadableMessage(bool english)
{
    return english ? QStringLiteral("Selection kept: the answer is on the clipboard")
                   : QStringLiteral("已保留选中的文本：回答已复制到剪贴板");
}
inline bool isAnswerOnClipboardError(const InputState &state)
{
    if (!state.is(InputState::Kind::error))
        return false;
    for (const bool english : {true, false}) {
        if (state.message == windowChangedMessage(english) || state.message == selectionUnreadableMessage(english))
            return true;
    }
    return false;
}

// The kind of the running interaction.
enum class InputTrigger { text, voice, voiceDictation, autoReply, video, floatingInput };

// Names as used in log lines and by the views ("idle", "listeningVoice", "error", ...).
inline QString inputStateName(InputState::Kind kind)
{
    switch (kind) {
    case InputState::Kind::error: return QStringLiteral("error");
    case InputState::Kind::idle: return QStringLiteral("idle");
    case InputState::Kind::listening: return QStringLiteral("listening");
    case InputState::Kind::listeningVoice: return QStringLiteral("listeningVoice");
    case InputState::Kind::recordingVideo: return QStringLiteral("recordingVideo");
    case InputState::Kind::processing: return QStringLiteral("processing");
    case InputState::Kind::completed: return QStringLiteral("completed");
    }
    return {};
}

inline QString inputTriggerName(InputTrigger trigger)
{
    switch (trigger) {
    case InputTrigger::text: return QStringLiteral("text");
    case InputTrigger::voice: return QStringLiteral("voice");
    case InputTrigger::voiceDictation: return QStringLiteral("voiceDictation");
    case InputTrigger::autoReply: return QStringLiteral("autoReply");
    case InputTrigger::video: return QStringLiteral("video");
    case InputTrigger::floatingInput: return QStringLiteral("floatingInput");
    }
    return {};
}

} // namespace tessaryn

Q_DECLARE_METATYPE(tessaryn::InputState)
