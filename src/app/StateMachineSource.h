#pragma once

#include "overlays/InteractionSource.h"

namespace tessaryn {

class InputStateMachine;

// The heads-up windows' view of the interaction state machine.
class StateMachineSource : public InteractionSource {
    Q_OBJECT
public:
    explicit StateMachineSource(InputStateMachine &machine, QObject *parent = nullptr);

    InputState currentState() const override;
    InputState interactionState() const override;
    std::optional<InputTrigger> activeTrigger() const override;
    QString currentTranscript() const override;
    void resetToIdle() override;
    void submitFloatingInput(const QString &text) override;

private:
    InputStateMachine &m_machine;
};

} // namespace tessaryn
