#pragma once

#include "dashboard/CloneFileReader.h"

#include <QObject>
#include <QPointer>
#include <QString>

#include <QCoroTask>

#include <chrono>

namespace tessaryn {

// Reads the text of a file chosen on the Clone page in a process of its own, the document
// helper next to the application (tessaryn-document-text), so that no document can cost the
// application more than a bounded wait: the helper stops at CloneFileReader's limits, is
// killed when its time is up, when the object that asked for the reading goes (the page was
// left) and when the application quits, and ends by itself when the application does.
class CloneFileReading {
public:
    static constexpr std::chrono::milliseconds defaultTimeLimit{20000};

    // The helper's file: beside the running program unless set.
    static QString program();
    static void setProgram(const QString &path);

    // The file's text or why there is none (abandoned when `owner` went or the application
    // quit, tooSlow when the helper ran out of time).
    static QCoro::Task<CloneFileReader::Result> read(QString path, QPointer<QObject> owner,
                                                     std::chrono::milliseconds timeLimit = defaultTimeLimit);

    // The helper's side: exit statuses by failure, and the text as UTF-8 on standard output.
    static int exitStatus(CloneFileReader::Failure failure);
    static CloneFileReader::Failure failureOf(int exitStatus);
};

} // namespace tessaryn
