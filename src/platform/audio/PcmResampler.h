#pragma once

#include <QAudioFormat>
#include <QByteArray>

namespace tessaryn {

// Turns interleaved samples of a device format (8-bit unsigned, 16- or 32-bit signed or float,
// any channel count and rate) into 16 kHz mono signed 16-bit samples, one buffer after the
// other: a frame split across two buffers and the resampling position carry over.
// Downsampling averages the input samples that fall on each output sample (a box filter that
// keeps the upper band from folding into speech); upsampling interpolates linearly.
class PcmResampler {
public:
    static constexpr int outputRate = 16000;

    explicit PcmResampler(const QAudioFormat &input);

    static bool canConvert(const QAudioFormat &input);
    bool isPassThrough() const;

    QByteArray process(const QByteArray &bytes);

private:
    float monoSample(const char *frame) const;
    void push(float sample, QByteArray &out);
    static void append(float sample, QByteArray &out);

    QAudioFormat m_format;
    int m_bytesPerFrame = 0;
    QByteArray m_partial;   // bytes of an incomplete frame
    qint64 m_inputIndex = 0; // input frames seen
    qint64 m_outputIndex = 0; // output samples written
    double m_sum = 0;       // downsampling: the output sample being gathered
    int m_count = 0;
    float m_previous = 0;   // upsampling: the last input sample
};

} // namespace tessaryn
