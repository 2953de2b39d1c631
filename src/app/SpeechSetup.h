#pragma once

#include <memory>

namespace tessaryn {

class SpeechEngine;

// The speech engine of the product (nothing while no recognizer backend is built in).
std::shared_ptr<SpeechEngine> createSpeechEngine();

} // namespace tessaryn
