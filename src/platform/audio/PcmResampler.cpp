#include "platform/audio/PcmResampler.h"

#include <QtEndian>

#include <algorithm>
#include <cmath>
#include <cstring>

namespace tessaryn {

PcmResampler::PcmResampler(const QAudioFormat &input)
    : m_format(input)
    , m_bytesPerFrame(canConvert(input) ? input.bytesPerFrame() : 0)
{
}

bool PcmResampler::canConvert(const QAudioFormat &input)
{
    return input.isValid() && input.sampleRate() > 0 && input.channelCount() > 0
           && input.sampleFormat() != QAudioFormat::Unknown;
}

bool PcmResampler::isPassThrough() const
{
    return m_format.sampleRate() == outputRate && m_format.channelCount() == 1
           && m_format.sampleFormat() == QAudioFormat::Int16;
}

float PcmResampler::monoSample(const char *frame) const
{
    const int channels = m_format.channelCount();
    float sum = 0;
    for (int c = 0; c < channels; ++c) {
        switch (m_format.sampleFormat()) {
        case QAudioFormat::UInt8:
            sum += (quint8(frame[c]) - 128) / 128.0f;
            break;
        case QAudioFormat::Int16:
            sum += qFromLittleEndian<qint16>(frame + 2 * c) / 32768.0f;
            break;
        case QAudioFormat::Int32:
            sum += float(qFromLittleEndian<qint32>(frame + 4 * c) / 2147483648.0);
            break;
        case QAudioFormat::Float: {
            float value;
            std::memcpy(&value, frame + 4 * c, 4);
            sum += value;
            break;
        }
        default:
            break;
        }
    }
    return sum / channels;
}

void PcmResampler::append(float sample, QByteArray &out)
{
    const qint16 value = qint16(std::lround(std::clamp(sample, -1.0f, 1.0f) * 32767.0f));
    char bytes[2];
    qToLittleEndian(value, bytes);
    out.append(bytes, 2);
}

void PcmResampler::push(float sample, QByteArray &out)
{
    const qint64 inRate = m_format.sampleRate();
    const qint64 n = m_inputIndex++;
    if (inRate == outputRate) {
        append(sample, out);
        ++m_outputIndex;
    } else if (inRate > outputRate) {
        // Input frame n falls on output sample floor(n * out / in).
        const qint64 target = n * outputRate / inRate;
        if (target != m_outputIndex && m_count > 0) {
            append(float(m_sum / m_count), out);
            m_outputIndex = target;
            m_sum = 0;
            m_count = 0;
        }
        m_sum += sample;
        ++m_count;
    } else {
        // Output sample j sits at input position j * in / out; those between frames n - 1
        // and n are interpolated.
        if (n == 0)
            m_previous = sample;
        while (m_outputIndex * inRate < n * outputRate) {
            const double position = double(m_outputIndex * inRate - (n - 1) * outputRate) / outputRate;
            append(float(m_previous + (sample - m_previous) * position), out);
            ++m_outputIndex;
        }
        if (n == 0) {
            append(sample, out);
            ++m_outputIndex;
        }
        m_previous = sample;
    }
}

QByteArray PcmResampler::process(const QByteArray &bytes)
{
    if (m_bytesPerFrame <= 0)
        return {};
    if (isPassThrough()) {
        if (m_partial.isEmpty() && bytes.size() % 2 == 0)
            return bytes;
        const QByteArray data = m_partial + bytes;
        const qsizetype whole = data.size() - data.size() % 2;
        m_partial = data.mid(whole);
        return data.left(whole);
    }
    const QByteArray data = m_partial + bytes;
    const qsizetype frames = data.size() / m_bytesPerFrame;
    QByteArray out;
    out.reserve(qsizetype(frames * outputRate / m_format.sampleRate() + 2) * 2);
    const char *p = data.constData();
    for (qsizetype i = 0; i < frames; ++i, p += m_bytesPerFrame)
        push(monoSample(p), out);
    m_partial = data.mid(frames * m_bytesPerFrame);
    return out;
}

} // namespace tessaryn
