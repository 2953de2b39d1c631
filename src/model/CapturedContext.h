#pragma once

#include <QByteArray>
#include <QString>

#include <optional>

namespace tessaryn {

// The context of one request, as read from the frontmost application.
struct CapturedContext {
    QString inputBuffer;
    std::optional<QString> appBundleID;
    std::optional<QString> appName;
    std::optional<QString> windowTitle;
    std::optional<QByteArray> screenshotData; // JPEG
    std::optional<QString> selection;
};

} // namespace tessaryn
