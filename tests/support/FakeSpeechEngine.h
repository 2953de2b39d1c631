#pragma once

#include "platform/SpeechEngine.h"

#include <QSet>
#include <QStringList>

#include <functional>

#include <optional>
#include <utility>

namespace tessaryn::test {

// A speech engine the test scripts: what the checks answer, what a start returns, and the
// results it reports for any session, when the test says so. Records every call ("start 1",
// "finish 1", "cancel 1") and which sessions have the microphone open.
class FakeSpeechEngine : public SpeechEngine {
    Q_OBJECT
public:
    QString servedLanguage = QStringLiteral("en-US");
    bool available = true;
    bool inputDevice = true;
    StartError startError = StartError::none;
    // When set, finish reports this final result one turn later.
    std::optional<QString> finalOnFinish;

    QString loadedLocale;
    QStringList calls;
    QSet<quint64> openSessions;
    int mostOpenAtOnce = 0;

    void load(const QString &locale) override { loadedLocale = locale; }
    QString language() const override { return servedLanguage; }
    // Runs once inside the next availability check, as events run while a model loads.
    std::function<void()> duringLoad;
    bool isAvailable() override
    {
        if (auto run = std::exchange(duringLoad, {}))
            run();
        return available;
    }
    bool hasInputDevice() override { return inputDevice; }
    StartError start(quint64 session) override;
    void finish(quint64 session) override;
    void cancel(quint64 session) override;

    // Results as the backend reports them, on the main thread.
    void partial(quint64 session, const QString &text) { Q_EMIT transcribed(session, text, false); }
    void final(quint64 session, const QString &text);
    void fail(quint64 session);
};

} // namespace tessaryn::test
