// tessaryn-document-text FILE: writes the text of a file chosen on the Clone page to standard
// output as UTF-8 and ends with the status CloneFileReading gives its failure. It runs apart
// from the application so that a document the PDF library cannot finish costs only this
// process: it ends by itself after its alarm and when the application goes away.
#include "dashboard/CloneFileReader.h"
#include "dashboard/CloneFileReading.h"

#include <QGuiApplication>

#include <csignal>
#include <cstdio>
#include <sys/prctl.h>
#include <unistd.h>

using namespace tessaryn;

int main(int argc, char **argv)
{
    const pid_t parent = getppid();
    prctl(PR_SET_PDEATHSIG, SIGKILL);
    if (getppid() != parent)
        return CloneFileReading::exitStatus(CloneFileReader::Failure::abandoned);
    // A hard end a little after the application's own time limit, whatever the document does.
    alarm(unsigned(std::chrono::duration_cast<std::chrono::seconds>(CloneFileReading::defaultTimeLimit).count()) + 5);
    if (argc != 2) {
        std::fputs("usage: tessaryn-document-text FILE\n", stderr);
        return 2;
    }
    // Standard error carries only the reading's own error, for the application to show.
    qInstallMessageHandler([](QtMsgType, const QMessageLogContext &, const QString &) {});
    // The HTML reader lays text out with fonts, so it needs a GUI application; no window is
    // ever shown.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication application(argc, argv);
    const CloneFileReader::Result result = CloneFileReader::extractText(QString::fromLocal8Bit(argv[1]));
    if (result.failure == CloneFileReader::Failure::none) {
        const QByteArray text = result.text.toUtf8();
        if (std::fwrite(text.constData(), 1, size_t(text.size()), stdout) != size_t(text.size()))
            return CloneFileReading::exitStatus(CloneFileReader::Failure::abandoned);
        std::fflush(stdout);
    } else if (result.failure == CloneFileReader::Failure::unreadable) {
        std::fputs(result.readError.toUtf8().constData(), stderr);
    }
    return CloneFileReading::exitStatus(result.failure);
}
