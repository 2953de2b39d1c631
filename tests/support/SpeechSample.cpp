#include "SpeechSample.h"

#include <QDir>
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

namespace tessaryn::test {

bool makeDamagedSpeechModel(const QString &folder)
{
    const QString installed = QStringLiteral("/usr/share/pocketsphinx/model/en-us");
    const QDir acoustic(installed + QStringLiteral("/en-us"));
    if (!acoustic.exists() || !QDir().mkpath(folder + QStringLiteral("/acoustic")))
        return false;
    for (const QString &name : acoustic.entryList(QDir::Files)) {
        if (!QFile::copy(acoustic.filePath(name), folder + QStringLiteral("/acoustic/") + name))
            return false;
    }
    QFile means(folder + QStringLiteral("/acoustic/means"));
    if (!means.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return false;
    QByteArray garbage(300, '\0');
    for (qsizetype i = 0; i < garbage.size(); ++i)
        garbage[i] = char((i * 7919 + 13) % 251);
    means.write(garbage);
    means.close();
    return QFile::link(installed + QStringLiteral("/en-us.lm.bin"), folder + QStringLiteral("/words.lm.bin"))
           && QFile::link(installed + QStringLiteral("/cmudict-en-us.dict"), folder + QStringLiteral("/words.dict"));
}

} // namespace tessaryn::test
