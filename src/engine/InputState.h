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
