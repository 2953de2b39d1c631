#pragma once

#include "engine/InputState.h"

#include <QObject>
#include <QQmlEngine>
#include <QString>

#include <optional>

namespace tessaryn {

class InteractionSource;

// What the interaction HUD draws, derived from the state machine at every change: which look
// (the listening orb, the voice orb, a card or the status capsule), the capsule's symbol, label
// and tone, and the card's title and subtitle. The tone names the state; the look's palette
// gives it its colour. Texts are English only, except the message of an answer left on the
// clipboard, which comes in the interface's language.
class InputHUDViewModel : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("built by the interaction HUD's window controller")
    Q_PROPERTY(QString look READ look NOTIFY changed)
    Q_PROPERTY(QString symbol READ symbol NOTIFY changed)
    Q_PROPERTY(QString label READ label NOTIFY changed)
    Q_PROPERTY(QString tone READ tone NOTIFY changed)
    Q_PROPERTY(QString title READ title NOTIFY changed)
    Q_PROPERTY(QString subtitle READ subtitle NOTIFY changed)
    Q_PROPERTY(bool pulsing READ pulsing NOTIFY changed)
    Q_PROPERTY(bool rotating READ rotating NOTIFY changed)
    Q_PROPERTY(QString transcript READ transcript NOTIFY changed)
    Q_PROPERTY(bool opaque READ opaque NOTIFY changed)
    Q_PROPERTY(bool animated READ animated NOTIFY changed)
    Q_PROPERTY(QString iconFamily READ iconFamily CONSTANT)
public:
    // The looks, as QML names them.
    static constexpr const char *glassListening = "glassListening";
    static constexpr const char *voiceListening = "voiceListening";
    static constexpr const char *videoRecording = "videoRecording";
    static constexpr const char *videoProcessing = "videoProcessing";
    static constexpr const char *autoReply = "autoReply";
    static constexpr const char *statusCapsule = "statusCapsule";

    // The capsule's tones, as the palette names them.
    static constexpr const char *processingTone = "processing";
    static constexpr const char *doneTone = "done";
    static constexpr const char *failedTone = "failed";
    static constexpr const char *idleTone = "idle";

    struct Capsule {
        QString symbolName;
        QString label;
        QString tone;
    };
    // A card's two lines; empty for the orbs and the capsule.
    struct CardTitles {
        QString title;
        QString subtitle;
    };

    explicit InputHUDViewModel(InteractionSource &source, QObject *parent = nullptr);

    static QString lookFor(const InputState &state, std::optional<InputTrigger> trigger);
    static Capsule capsuleFor(const InputState &state);
    static CardTitles cardTitlesFor(const QString &look);
    // Texts and glyphs of the cards and orbs, for the QML.
    Q_INVOKABLE QString glyph(const QString &symbolName) const;

    QString look() const { return m_look; }
    QString symbol() const;
    QString label() const { return m_capsule.label; }
    QString tone() const { return m_capsule.tone; }
    QString title() const { return m_card.title; }
    QString subtitle() const { return m_card.subtitle; }
    bool pulsing() const;
    bool rotating() const { return m_state.is(InputState::Kind::processing); }
    QString transcript() const { return m_transcript; }
    bool opaque() const { return m_opaque; }
    bool animated() const { return m_animated; }
    QString iconFamily() const;

    void setOpaque(bool opaque);
    // Tests and screenshots hold the animations still.
    void setAnimated(bool animated);

Q_SIGNALS:
    void changed();

private:
    void refresh();

    InteractionSource &m_source;
    InputState m_state;
    QString m_look;
    Capsule m_capsule;
    CardTitles m_card;
    QString m_transcript;
    bool m_opaque = false;
    bool m_animated = true;
};

} // namespace tessaryn
