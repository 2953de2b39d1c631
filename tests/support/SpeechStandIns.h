#pragma once

// Counters of the stand-ins in SpeechStandIns.cpp. With the real speech recognizer and window
// recorder built in, the stand-ins are left out and the counters never move
// (speechStandInsLinked is false then).
namespace tessaryn::test {
extern int recorderStopCalls;
extern int recognizerCancelCalls;
extern const bool speechStandInsLinked;
} // namespace tessaryn::test
