#pragma once

#include <QByteArray>

namespace tessaryn {

// The name of the sound server's default input (PulseAudio, or PipeWire's PulseAudio
// service), asked directly: Qt Multimedia 6.4 does not mark which of its inputs is the
// server's default and takes the first one instead. Empty when the server does not answer
// within timeoutMs.
QByteArray pulseDefaultSourceName(int timeoutMs = 250);

} // namespace tessaryn
