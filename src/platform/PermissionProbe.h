#pragma once

#include <QObject>

#include <QCoroTask>

namespace tessaryn {

// What this desktop grants Tessaryn: accessibility (the AT-SPI bus reachable and switched on),
// screen capture (an X11 display) and the microphone (an audio input exists); and the steps
// that grant or lead to them. Main thread only.
class PermissionProbe : public QObject {
    Q_OBJECT
public:
    enum class Pane { accessibility, screenRecording, microphone };

    using QObject::QObject;

    virtual QCoro::Task<bool> isAccessibilityEnabled() = 0;
    virtual bool isScreenCaptureAvailable() = 0;
    virtual bool isMicrophoneAvailable() = 0;

    // Switches accessibility on for the session; true when the bus took it.
    virtual QCoro::Task<bool> enableAccessibility() = 0;
    // Opens the desktop's settings for that pane where one is known; false otherwise.
    virtual bool openSettings(Pane pane) = 0;
};

} // namespace tessaryn
