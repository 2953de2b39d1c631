#include "platform/audio/PcmResampler.h"

#include <QtEndian>

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

using namespace tessaryn;

namespace {

QAudioFormat format(int rate, int channels, QAudioFormat::SampleFormat sampleFormat)
{
    QAudioFormat f;
    f.setSampleRate(rate);
    f.setChannelCount(channels);
    f.setSampleFormat(sampleFormat);
    return f;
}

// One second of a 440 Hz tone at half scale, the same in every channel.
QByteArray tone(const QAudioFormat &f)
{
    QByteArray bytes;
    for (int i = 0; i < f.sampleRate(); ++i) {
        const double value = 0.5 * std::sin(2 * M_PI * 440 * i / f.sampleRate());
        for (int c = 0; c < f.channelCount(); ++c) {
            char sample[4];
            switch (f.sampleFormat()) {
            case QAudioFormat::UInt8:
                sample[0] = char(quint8(std::lround(128 + value * 127)));
                break;
            case QAudioFormat::Int16:
                qToLittleEndian(qint16(std::lround(value * 32767)), sample);
                break;
            case QAudioFormat::Int32:
                qToLittleEndian(qint32(std::lround(value * 2147483647.0)), sample);
                break;
            default: {
                const float v = float(value);
                std::memcpy(sample, &v, 4);
            }
            }
            bytes.append(sample, f.bytesPerSample());
        }
    }
    return bytes;
}

QList<qint16> samples(const QByteArray &pcm)
{
    QList<qint16> out;
    for (qsizetype i = 0; i + 1 < pcm.size(); i += 2)
        out.append(qFromLittleEndian<qint16>(pcm.constData() + i));
    return out;
}

} // namespace

// Every device format becomes one second of 16 kHz mono with the tone's pitch and level, fed
// in one piece or in pieces that split frames.
TEST(PcmResampler, ConvertsDeviceFormatsToSixteenKilohertzMono)
{
    struct Row {
        int rate;
        int channels;
        QAudioFormat::SampleFormat sampleFormat;
    };
    const Row rows[] = {
        {16000, 1, QAudioFormat::Int16}, {48000, 2, QAudioFormat::Float}, {44100, 1, QAudioFormat::Int16},
        {8000, 1, QAudioFormat::UInt8},  {22050, 2, QAudioFormat::Int32}, {96000, 6, QAudioFormat::Int16},
    };
    for (const Row &row : rows) {
        const QAudioFormat f = format(row.rate, row.channels, row.sampleFormat);
        SCOPED_TRACE(testing::Message() << row.rate << " Hz, " << row.channels << " channels, format "
                                        << int(row.sampleFormat));
        const QByteArray input = tone(f);

        PcmResampler whole(f);
        const QList<qint16> out = samples(whole.process(input));
        EXPECT_NEAR(out.size(), 16000, 2);

        int crossings = 0;
        int peak = 0;
        for (int i = 1; i < out.size(); ++i) {
            if ((out[i - 1] < 0) != (out[i] < 0))
                ++crossings;
            peak = qMax(peak, qAbs(int(out[i])));
        }
        EXPECT_NEAR(crossings, 880, 4);
        EXPECT_NEAR(peak, 16384, 700);

        PcmResampler pieces(f);
        QByteArray joined;
        for (qsizetype at = 0; at < input.size(); at += 1001)
            joined += pieces.process(input.mid(at, 1001));
        EXPECT_EQ(samples(joined), out);
    }
}
