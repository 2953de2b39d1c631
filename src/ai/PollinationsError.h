#pragma once

#include <QByteArray>
#include <QString>

#include <exception>

namespace tessaryn {

// The error of every provider operation. The first eleven kinds are the gateway's own; the
// last four carry what the network layer reports (transport failures and time-outs,
// cancellation, unreadable JSON) and a key that would have gone out unencrypted.
// Thrown from the gateway's coroutines; catch it by const reference.
class PollinationsError : public std::exception {
public:
    enum class Kind {
        configurationMissing,
        unsupportedImageInput,
        parseError,
        apiError,
        imageGenerationFailed,
        invalidURL,
        invalidPrompt,
        invalidResponse,
        invalidImageData,
        requestTimedOut,
        allModelsFailed,
        transportError,
        cancelled,
        jsonError,
        insecureTransport,
    };

    static PollinationsError configurationMissing(const QString &text);
    static PollinationsError unsupportedImageInput(const QString &text);
    static PollinationsError parseError(const QString &text);
    static PollinationsError apiError(int status, const QString &text);
    static PollinationsError imageGenerationFailed(int status);
    static PollinationsError invalidURL();
    static PollinationsError invalidPrompt();
    static PollinationsError invalidResponse();
    static PollinationsError invalidImageData();
    static PollinationsError requestTimedOut();
    static PollinationsError allModelsFailed();
    // A failure of the connection; timedOut marks the request and resource time-outs.
    static PollinationsError transportError(const QString &message, bool timedOut = false);
    static PollinationsError cancelled();
    static PollinationsError jsonError(const QString &message);
    // A key was about to travel over plain http to address (scheme, host and port only).
    static PollinationsError insecureTransport(const QString &address);

    Kind kind() const { return m_kind; }
    int status() const { return m_status; }
    const QString &text() const { return m_text; }

    bool isCancellation() const { return m_kind == Kind::cancelled; }
    // The request or resource time-out of the connection (not the 30-second race).
    bool isTransportTimeout() const { return m_kind == Kind::transportError && m_timedOut; }

    // The text shown to the user.
    QString description() const;
    // The text in log lines: the kind with its payload, e.g. apiError(500, "busy"); for
    // errors of the network layer its own message.
    QString debugText() const;

    const char *what() const noexcept override { return m_what.constData(); }

private:
    PollinationsError(Kind kind, int status, QString text, bool timedOut = false);

    Kind m_kind;
    int m_status = 0;
    QString m_text;
    bool m_timedOut = false;
    QByteArray m_what;
};

// Whether the failure is the gateway's cancellation of a request.
bool isGatewayCancellation(const std::exception_ptr &error);

} // namespace tessaryn
