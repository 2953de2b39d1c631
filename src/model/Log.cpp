#include "model/Log.h"

#include <cstdio>
#include <mutex>

namespace tessaryn {

Q_LOGGING_CATEGORY(lcAccessibilityCalls, "tessaryn.accessibility", QtInfoMsg)

namespace {
std::mutex &logMutex()
{
    static std::mutex m;
    return m;
}
Log::Sink &currentSink()
{
    static Log::Sink sink;
    return sink;
}
} // namespace

void Log::line(const QString &text)
{
    QString single = text;
    single.replace(QLatin1Char('\n'), QLatin1Char(' '));
    std::lock_guard lock(logMutex());
    if (currentSink()) {
        currentSink()(single);
        return;
    }
    const QByteArray bytes = single.toUtf8();
    std::fwrite(bytes.constData(), 1, size_t(bytes.size()), stdout);
    std::fputc('\n', stdout);
    std::fflush(stdout);
}

void Log::tagged(const char *component, const QString &text)
{
    line(QStringLiteral("[%1] %2").arg(QLatin1String(component), text));
}

void Log::debug(const QLoggingCategory &category, const char *component, const QString &text)
{
    if (category.isDebugEnabled())
        tagged(component, text);
}

Log::Sink Log::setSink(Sink sink)
{
    std::lock_guard lock(logMutex());
    Sink previous = std::move(currentSink());
    currentSink() = std::move(sink);
    return previous;
}

} // namespace tessaryn
