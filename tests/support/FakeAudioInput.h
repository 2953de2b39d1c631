#pragma once

#include "platform/AudioInput.h"

namespace tessaryn::test {

// A microphone the test feeds: deliver() hands samples over while it is open. Counts how
// often it was opened, and how often open came while it was still open.
class FakeAudioInput : public AudioInput {
    Q_OBJECT
public:
    bool device = true;
    OpenResult openResult = OpenResult::opened;
    int opens = 0;
    int opensWhileOpen = 0;
    int closes = 0;
    // Handed over by close, as a device hands over what it still buffered.
    QByteArray bufferedAtClose;

    bool hasDevice() override { return device; }
    OpenResult open() override;
    void close() override;
    bool isOpen() const override { return m_open; }

    void deliver(const QByteArray &pcm);
    // Delivers the samples in pieces of the given size (the last one may be shorter).
    void deliverInPieces(const QByteArray &pcm, int pieceBytes);
    // The device goes away while open.
    void fail();

private:
    bool m_open = false;
};

} // namespace tessaryn::test
