#include "app/SpeechSetup.h"

#include "platform/audio/QtAudioInput.h"
#include "platform/speech/PocketsphinxSpeechEngine.h"

namespace tessaryn {

std::shared_ptr<SpeechEngine> createSpeechEngine()
{
    return std::make_shared<PocketsphinxSpeechEngine>(std::make_unique<QtAudioInput>());
}

} // namespace tessaryn
