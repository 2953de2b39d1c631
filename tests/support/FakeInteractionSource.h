#pragma once

#include "overlays/InteractionSource.h"

#include <QStringList>

namespace tessaryn::test {

// A state machine as the heads-up windows see it: tests set the state, trigger and transcript
// and read what the windows called.
class FakeInteractionSource : public InteractionSource {
public:
    InputState state = InputState::idle();
    std::optional<InputTrigger> trigger;
    QString transcript;
    int resets = 0;
    QStringList submitted;

    InputState currentState() const override { return state; }
    std::optional<InputTrigger> activeTrigger() const override { return trigger; }
    QString currentTranscript() const override { return transcript; }
    void resetToIdle() override
    {
        ++resets;
        publish(InputState::idle(), std::nullopt);
    }
    void submitFloatingInput(const QString &text) override { submitted.append(text); }

    void publish(InputState next, std::optional<InputTrigger> nextTrigger)
    {
        trigger = nextTrigger;
        Q_EMIT activeTriggerChanged();
        state = std::move(next);
        Q_EMIT currentStateChanged(state);
    }
    void setTranscript(const QString &text)
    {
        transcript = text;
        Q_EMIT currentTranscriptChanged();
    }
};

} // namespace tessaryn::test
