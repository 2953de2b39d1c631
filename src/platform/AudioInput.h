#pragma once

#include <QByteArray>
#include <QObject>
#include <QString>

namespace tessaryn {

// The microphone: the default input device, delivered as 16 kHz mono signed 16-bit
// little-endian samples whatever format the device records in. Main thread.
class AudioInput : public QObject {
    Q_OBJECT
public:
    static constexpr int sampleRate = 16000;

    enum class OpenResult { opened, noDevice, openFailed };

    using QObject::QObject;

    // Whether an input device exists.
    virtual bool hasDevice() = 0;
    // Opens the default input device (closing one that is still open first) and starts
    // delivering samples through samplesReady.
    virtual OpenResult open() = 0;
    // Closes the device. What it had captured is delivered before this returns, nothing after.
    virtual void close() = 0;
    virtual bool isOpen() const = 0;

Q_SIGNALS:
    void samplesReady(const QByteArray &pcm);
    // The open device stopped delivering (unplugged, the sound server went away); it is closed.
    void failed(const QString &reason);
};

} // namespace tessaryn
