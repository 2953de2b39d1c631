#include "SpeechSample.h"

#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

namespace tessaryn::test {

namespace {

bool runTool(const QString &program, const QStringList &arguments, QString *why)
{
    QProcess process;
    process.start(program, arguments);
    if (!process.waitForStarted(5000) || !process.waitForFinished(20000)
        || process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0) {
        if (why)
            *why = program + QStringLiteral(" failed: ") + process.errorString() + QLatin1Char(' ')
                   + QString::fromLocal8Bit(process.readAllStandardError());
        process.kill();
        process.waitForFinished(1000);
        return false;
    }
    return true;
}

} // namespace

std::optional<QByteArray> helloWorldSamples(QString *why)
{
    QTemporaryDir dir;
    const QString spoken = dir.filePath(QStringLiteral("spoken.wav"));
    const QString samples = dir.filePath(QStringLiteral("samples.raw"));
    if (!runTool(QStringLiteral("espeak-ng"),
                 {"-v", "en-us+m3", "-s", "160", "-w", spoken, "hello world"}, why))
        return std::nullopt;
    if (!runTool(QStringLiteral("sox"),
                 {"-D", spoken, "-r", "16000", "-c", "1", "-b", "16", "-e", "signed-integer", "-t", "raw",
                  samples, "pad", "0.3", "0.3"},
                 why))
        return std::nullopt;
    QFile file(samples);
    if (!file.open(QIODevice::ReadOnly)) {
        if (why)
            *why = QStringLiteral("no samples written");
        return std::nullopt;
    }
    return file.readAll();
}

} // namespace tessaryn::test
