#include "dashboard/CloneFileReading.h"

#include "model/Log.h"

#include <QCoreApplication>
#include <QCoroProcess>
#include <QDir>
#include <QProcess>

#include <memory>

namespace tessaryn {

namespace {

QString &programOverride()
{
    static QString path;
    return path;
}

} // namespace

QString CloneFileReading::program()
{
    if (!programOverride().isEmpty())
        return programOverride();
    return QDir(QCoreApplication::applicationDirPath()).filePath(QStringLiteral("tessaryn-document-text"));
}

void CloneFileReading::setProgram(const QString &path)
{
    programOverride() = path;
}

int CloneFileReading::exitStatus(CloneFileReader::Failure failure)
{
    using F = CloneFileReader::Failure;
    switch (failure) {
    case F::none: return 0;
    case F::unsupported: return 3;
    case F::tooLarge: return 4;
    case F::unreadable: return 5;
    case F::tooSlow: return 6;
    case F::abandoned: return 7;
    }
    return 5;
}

CloneFileReader::Failure CloneFileReading::failureOf(int exitStatus)
{
    using F = CloneFileReader::Failure;
    for (F failure : {F::none, F::unsupported, F::tooLarge, F::unreadable, F::tooSlow, F::abandoned})
        if (CloneFileReading::exitStatus(failure) == exitStatus)
            return failure;
    return F::unreadable;
}

QCoro::Task<CloneFileReader::Result> CloneFileReading::read(QString path, QPointer<QObject> owner,
                                                            std::chrono::milliseconds timeLimit)
{
    CloneFileReader::Result result;
    auto process = std::make_unique<QProcess>();
    process->setProgram(program());
    process->setArguments({path});
    process->setStandardInputFile(QProcess::nullDevice());
    bool abandoned = false;
    // The connections end with this reading.
    QObject guard;
    const auto abandon = [&] {
        abandoned = true;
        if (process->state() != QProcess::NotRunning)
            process->kill();
    };
    if (owner)
        QObject::connect(owner, &QObject::destroyed, &guard, abandon);
    if (auto *application = QCoreApplication::instance())
        QObject::connect(application, &QCoreApplication::aboutToQuit, &guard, abandon);
    process->start();
    const bool started = co_await qCoro(process.get()).waitForStarted();
    if (!started) {
        Log::line(QStringLiteral("Could not start the document reader ") + process->program() + QStringLiteral(": ")
                  + process->errorString());
        result.failure = CloneFileReader::Failure::unreadable;
        result.readError = process->errorString();
        co_return result;
    }
    const bool finished = co_await qCoro(process.get()).waitForFinished(timeLimit);
    if (!finished && !abandoned) {
        process->kill();
        co_await qCoro(process.get()).waitForFinished(std::chrono::milliseconds(2000));
        result.failure = CloneFileReader::Failure::tooSlow;
        co_return result;
    }
    if (abandoned) {
        result.failure = CloneFileReader::Failure::abandoned;
        co_return result;
    }
    if (process->exitStatus() != QProcess::NormalExit) {
        // It failed inside a document library.
        Log::line(QStringLiteral("The document reader stopped on a file it could not read"));
        result.failure = CloneFileReader::Failure::unsupported;
        co_return result;
    }
    result.failure = failureOf(process->exitCode());
    if (result.failure == CloneFileReader::Failure::none)
        result.text = QString::fromUtf8(process->readAllStandardOutput());
    else if (result.failure == CloneFileReader::Failure::unreadable)
        result.readError = QString::fromUtf8(process->readAllStandardError()).trimmed();
    co_return result;
}

} // namespace tessaryn
