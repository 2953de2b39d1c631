#pragma once

#include "platform/AudioInput.h"
#include "platform/audio/PcmResampler.h"

#include <QPointer>

#include <memory>
#include <optional>

class QAudioSource;
class QIODevice;

namespace tessaryn {

// The default input device of the sound server through Qt Multimedia. Records 16 kHz mono
// 16-bit when the device offers it, else in the device's preferred format, converted.
class QtAudioInput : public AudioInput {
    Q_OBJECT
public:
    explicit QtAudioInput(QObject *parent = nullptr);
    ~QtAudioInput() override;

    bool hasDevice() override;
    OpenResult open() override;
    void close() override;
    bool isOpen() const override;

private:
    void readAvailable();
    void onStateChanged();

    std::unique_ptr<QAudioSource> m_source;
    QPointer<QIODevice> m_io;
    std::optional<PcmResampler> m_resampler;
};

} // namespace tessaryn
