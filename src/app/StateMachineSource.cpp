#include "app/StateMachineSource.h"

#include "engine/InputStateMachine.h"

namespace tessaryn {

StateMachineSource::StateMachineSource(InputStateMachine &machine, QObject *parent)
    : InteractionSource(parent), m_machine(machine)
{
    connect(&machine, &InputStateMachine::currentStateChanged, this,
            &InteractionSource::currentStateChanged);
    connect(&machine, &InputStateMachine::activeTriggerChanged, this,
            &InteractionSource::activeTriggerChanged);
    connect(&machine, &InputStateMachine::currentTranscriptChanged, this,
            &InteractionSource::currentTranscriptChanged);
}

InputState StateMachineSource::interactionState() const
{
    return m_machine.interactionState();
}

InputState StateMachineSource::currentState() const
{
    return m_machine.currentState();
}

std::optional<InputTrigger> StateMachineSource::activeTrigger() const
{
    return m_machine.activeTrigger();
}

QString StateMachineSource::currentTranscript() const
{
    return m_machine.currentTranscript();
}

void StateMachineSource::resetToIdle()
{
    m_machine.resetToIdle();
}

void StateMachineSource::submitFloatingInput(const QString &text)
{
    m_machine.submitFloatingInput(text);
}

} // namespace tessaryn
