#include "platform/audio/QtAudioInput.h"

#include "platform/audio/PulseDefaultSource.h"

#include <QAudioDevice>
#include <QAudioSource>
#include <QMediaDevices>

namespace tessaryn {

QtAudioInput::QtAudioInput(QObject *parent)
    : AudioInput(parent)
{
}

QtAudioInput::~QtAudioInput()
{
    close();
}

namespace {

// The sound server's default input when Qt lists it, else the one Qt calls the default.
QAudioDevice defaultInput()
{
    const QList<QAudioDevice> inputs = QMediaDevices::audioInputs();
    if (inputs.size() > 1) {
        const QByteArray name = pulseDefaultSourceName();
        for (const QAudioDevice &device : inputs) {
            if (!name.isEmpty() && device.id() == name)
                return device;
        }
    }
    return QMediaDevices::defaultAudioInput();
}

} // namespace

bool QtAudioInput::hasDevice()
{
    return !QMediaDevices::audioInputs().isEmpty();
}

AudioInput::OpenResult QtAudioInput::open()
{
    close();
    const QAudioDevice device = defaultInput();
    if (device.isNull())
        return OpenResult::noDevice;
    QAudioFormat format;
    format.setSampleRate(sampleRate);
    format.setChannelCount(1);
    format.setSampleFormat(QAudioFormat::Int16);
    if (!device.isFormatSupported(format))
        format = device.preferredFormat();
    if (!PcmResampler::canConvert(format))
        return OpenResult::openFailed;

    m_source = std::make_unique<QAudioSource>(device, format);
    m_resampler.emplace(m_source->format());
    QIODevice *io = m_source->start();
    if (!io || m_source->error() != QAudio::NoError) {
        m_source.reset();
        m_resampler.reset();
        return OpenResult::openFailed;
    }
    m_io = io;
    connect(io, &QIODevice::readyRead, this, &QtAudioInput::readAvailable);
    connect(m_source.get(), &QAudioSource::stateChanged, this, &QtAudioInput::onStateChanged);
    return OpenResult::opened;
}

void QtAudioInput::readAvailable()
{
    if (!m_io || !m_resampler)
        return;
    const QByteArray bytes = m_io->readAll();
    if (bytes.isEmpty())
        return;
    const QByteArray pcm = m_resampler->process(bytes);
    if (!pcm.isEmpty())
        Q_EMIT samplesReady(pcm);
}

void QtAudioInput::onStateChanged()
{
    if (!m_source || m_source->state() != QAudio::StoppedState || m_source->error() == QAudio::NoError)
        return;
    const QAudio::Error error = m_source->error();
    close();
    Q_EMIT failed(error == QAudio::OpenError ? QStringLiteral("The input device could not be opened")
                                           : QStringLiteral("The input device stopped delivering audio"));
}

void QtAudioInput::close()
{
    if (!m_source)
        return;
    readAvailable();
    m_source->disconnect(this);
    if (m_io)
        m_io->disconnect(this);
    // Take the source out first: stopping it announces a state change.
    auto source = std::move(m_source);
    source->stop();
    m_io.clear();
    m_resampler.reset();
}

bool QtAudioInput::isOpen() const
{
    return m_source != nullptr;
}

} // namespace tessaryn
