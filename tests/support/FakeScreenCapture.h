#pragma once

#include "platform/ScreenCapture.h"

#include <QHash>
#include <QList>

#include <functional>

namespace tessaryn::test {

// Images as the test sets them: windows by id (a missing id is not on screen) and the display.
class FakeScreenCapture : public ScreenCapture {
public:
    bool available = true;
    QHash<quint64, QImage> windows;
    std::optional<QImage> display;
    bool failWindow = false;
    bool failDisplay = false;
    QList<quint64> windowRequests;
    int displayRequests = 0;
    std::function<void()> onRequest; // called as each capture starts

    bool isAvailable() override { return available; }
    QCoro::Task<std::optional<QImage>> captureWindow(quint64 windowId) override;
    QCoro::Task<std::optional<QImage>> captureDisplay() override;

    static QImage solid(int width, int height, QColor color);
};

} // namespace tessaryn::test
