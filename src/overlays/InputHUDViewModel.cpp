#include "overlays/InputHUDViewModel.h"

#include "look/Symbols.h"
#include "overlays/InteractionSource.h"

namespace tessaryn {

InputHUDViewModel::InputHUDViewModel(InteractionSource &source, QObject *parent)
    : QObject(parent), m_source(source)
{
    connect(&source, &InteractionSource::currentStateChanged, this, &InputHUDViewModel::refresh);
    connect(&source, &InteractionSource::activeTriggerChanged, this, &InputHUDViewModel::refresh);
    connect(&source, &InteractionSource::currentTranscriptChanged, this,
            &InputHUDViewModel::refresh);
    refresh();
}

QString InputHUDViewModel::lookFor(const InputState &state, std::optional<InputTrigger> trigger)
{
    using K = InputState::Kind;
    switch (state.kind) {
    case K::listening: return QString::fromLatin1(glassListening);
    case K::listeningVoice: return QString::fromLatin1(voiceListening);
    case K::recordingVideo: return QString::fromLatin1(videoRecording);
    case K::processing:
        if (trigger == InputTrigger::autoReply)
            return QString::fromLatin1(autoReply);
        if (trigger == InputTrigger::video)
            return QString::fromLatin1(videoProcessing);
        break;
    default: break;
    }
    return QString::fromLatin1(statusCapsule);
}

InputHUDViewModel::Capsule InputHUDViewModel::capsuleFor(const InputState &state)
{
    using K = InputState::Kind;
    switch (state.kind) {
    case K::processing:
        return {QStringLiteral("sparkles"), QStringLiteral("Thinking..."),
                QString::fromLatin1(processingTone)};
    case K::completed:
        return {QStringLiteral("checkmark"), QStringLiteral("Done"), QString::fromLatin1(doneTone)};
    case K::error:
        // An answer left on the clipboard is said in full: the user has to paste it.
        return {QStringLiteral("exclamationmark.triangle.fill"),
                isAnswerOnClipboardError(state) ? state.message : QStringLiteral("Error"),
                QString::fromLatin1(failedTone)};
    default: return {QStringLiteral("command"), QString(), QString::fromLatin1(idleTone)};
    }
}

InputHUDViewModel::CardTitles InputHUDViewModel::cardTitlesFor(const QString &look)
{
    if (look == QLatin1String(videoRecording))
        return {QStringLiteral("Video Capture"), QStringLiteral("Recording...")};
    if (look == QLatin1String(videoProcessing))
        return {QStringLiteral("Video Vision"), QStringLiteral("Analyzing...")};
    if (look == QLatin1String(autoReply))
        return {QStringLiteral("Auto Reply"), QStringLiteral("Composing...")};
    return {};
}

QString InputHUDViewModel::glyph(const QString &symbolName) const
{
    return Symbols::glyph(symbolName);
}

QString InputHUDViewModel::symbol() const
{
    return Symbols::glyph(m_capsule.symbolName);
}

bool InputHUDViewModel::pulsing() const
{
    using K = InputState::Kind;
    return m_animated
           && (m_state.is(K::processing) || m_state.is(K::listening)
               || m_state.is(K::listeningVoice) || m_state.is(K::recordingVideo));
}

QString InputHUDViewModel::iconFamily() const
{
    return Symbols::fontFamily();
}

void InputHUDViewModel::setOpaque(bool opaque)
{
    if (m_opaque == opaque)
        return;
    m_opaque = opaque;
    Q_EMIT changed();
}

void InputHUDViewModel::setAnimated(bool animated)
{
    if (m_animated == animated)
        return;
    m_animated = animated;
    Q_EMIT changed();
}

void InputHUDViewModel::refresh()
{
    const InputState state = m_source.currentState();
    const QString look = lookFor(state, m_source.activeTrigger());
    const Capsule capsule = capsuleFor(state);
    const QString transcript = m_source.currentTranscript();
    if (state == m_state && look == m_look && capsule.label == m_capsule.label
        && transcript == m_transcript && !m_look.isEmpty())
        return;
    m_state = state;
    m_look = look;
    m_capsule = capsule;
    m_card = cardTitlesFor(look);
    m_transcript = transcript;
    Q_EMIT changed();
}

} // namespace tessaryn
