#pragma once

#include "platform/PermissionProbe.h"

#include <vector>

namespace tessaryn::test {

// A desktop that grants what its fields say and records the steps asked of it.
class FakePermissionProbe : public PermissionProbe {
public:
    bool accessibility = false;
    bool screen = false;
    bool microphone = false;
    bool accessibilityCanBeEnabled = true;
    bool settingsKnown = true;
    std::vector<QString> steps;
    int reads = 0;

    QCoro::Task<bool> isAccessibilityEnabled() override
    {
        ++reads;
        co_return accessibility;
    }
    bool isScreenCaptureAvailable() override { return screen; }
    bool isMicrophoneAvailable() override { return microphone; }
    QCoro::Task<bool> enableAccessibility() override
    {
        steps.push_back(QStringLiteral("enableAccessibility"));
        if (accessibilityCanBeEnabled)
            accessibility = true;
        co_return accessibilityCanBeEnabled;
    }
    bool openSettings(Pane pane) override
    {
        steps.push_back(pane == Pane::accessibility ? QStringLiteral("open:accessibility")
                        : pane == Pane::microphone ? QStringLiteral("open:microphone")
                                                   : QStringLiteral("open:screenRecording"));
        return settingsKnown;
    }
};

} // namespace tessaryn::test
