#include "FakeSpeechEngine.h"

#include <QMetaObject>

namespace tessaryn::test {

SpeechEngine::StartError FakeSpeechEngine::start(quint64 session)
{
    calls.append(QStringLiteral("start %1").arg(session));
    if (startError != StartError::none)
        return startError;
    openSessions.insert(session);
    mostOpenAtOnce = qMax(mostOpenAtOnce, int(openSessions.size()));
    return StartError::none;
}

void FakeSpeechEngine::finish(quint64 session)
{
    calls.append(QStringLiteral("finish %1").arg(session));
    openSessions.remove(session);
    if (finalOnFinish) {
        QMetaObject::invokeMethod(
            this, [this, session, text = *finalOnFinish] { final(session, text); }, Qt::QueuedConnection);
    }
}

void FakeSpeechEngine::cancel(quint64 session)
{
    calls.append(QStringLiteral("cancel %1").arg(session));
    openSessions.remove(session);
}

void FakeSpeechEngine::final(quint64 session, const QString &text)
{
    openSessions.remove(session);
    Q_EMIT transcribed(session, text, true);
}

void FakeSpeechEngine::fail(quint64 session)
{
    openSessions.remove(session);
    Q_EMIT failed(session, QStringLiteral("scripted failure"));
}

} // namespace tessaryn::test
