#pragma once

#include "engine/InputState.h"

#include <QObject>
#include <QString>

#include <optional>

namespace tessaryn {

// What the heads-up windows see of the interaction state machine: its published state,
// trigger and transcript, and the two calls they make. The application adapts the state
// machine to it; tests drive a fake. Main thread.
class InteractionSource : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;

    virtual InputState currentState() const = 0;
    // The state as of the last accepted call, ahead of the published one by the posted
    // blocks still on their way: what a decision to open or start something reads.
    virtual InputState interactionState() const { return currentState(); }
    virtual std::optional<InputTrigger> activeTrigger() const = 0;
    virtual QString currentTranscript() const = 0;

    virtual void resetToIdle() = 0;
    virtual void submitFloatingInput(const QString &text) = 0;

Q_SIGNALS:
    // Sent after the value changed, with the new value.
    void currentStateChanged(const tessaryn::InputState &state);
    void activeTriggerChanged();
    void currentTranscriptChanged();
};

} // namespace tessaryn
