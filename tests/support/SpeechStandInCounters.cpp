// The stand-ins' counters when the real speech recognizer and window recorder are built in
// (see SpeechStandIns.h).
#include "support/SpeechStandIns.h"

namespace tessaryn::test {
int recorderStopCalls = 0;
int recognizerCancelCalls = 0;
const bool speechStandInsLinked = false;
} // namespace tessaryn::test
