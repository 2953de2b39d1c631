#include "FakeAudioInput.h"

namespace tessaryn::test {

AudioInput::OpenResult FakeAudioInput::open()
{
    ++opens;
    if (m_open) {
        ++opensWhileOpen;
        close();
    }
    if (!device)
        return OpenResult::noDevice;
    if (openResult != OpenResult::opened)
        return openResult;
    m_open = true;
    return OpenResult::opened;
}

void FakeAudioInput::close()
{
    if (!m_open)
        return;
    ++closes;
    if (!bufferedAtClose.isEmpty())
        Q_EMIT samplesReady(std::exchange(bufferedAtClose, {}));
    m_open = false;
}

void FakeAudioInput::deliver(const QByteArray &pcm)
{
    if (m_open)
        Q_EMIT samplesReady(pcm);
}

void FakeAudioInput::deliverInPieces(const QByteArray &pcm, int pieceBytes)
{
    for (qsizetype at = 0; at < pcm.size(); at += pieceBytes)
        deliver(pcm.mid(at, pieceBytes));
}

void FakeAudioInput::fail()
{
    if (!m_open)
        return;
    m_open = false;
    Q_EMIT failed(QStringLiteral("scripted failure"));
}

} // namespace tessaryn::test
