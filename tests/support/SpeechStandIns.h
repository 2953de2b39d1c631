#pragma once

// Counters of the stand-ins in SpeechStandIns.cpp.
namespace tessaryn::test {
extern int recorderStopCalls;
extern int recognizerCancelCalls;
} // namespace tessaryn::test
