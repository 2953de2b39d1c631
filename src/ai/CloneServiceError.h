#pragma once

#include <QByteArray>
#include <QString>

#include <exception>

namespace tessaryn {

// The failures of clone-profile learning. Thrown by CloneService (and, for contentTooShort
// and unsupportedFile, by the Clone page); the page turns each kind into its own message.
class CloneServiceError : public std::exception {
public:
    enum class Kind {
        contentTooShort,
        serverError,
        invalidBaseURL,
        unsupportedFile,
        invalidResponse,
        missingLanguageStyle,
        missingSystemPrompt,
        scrapeTimeout,
    };

    static CloneServiceError contentTooShort(int minimum) { return {Kind::contentTooShort, {}, minimum}; }
    static CloneServiceError serverError(const QString &message) { return {Kind::serverError, message, 0}; }
    static CloneServiceError invalidBaseURL() { return {Kind::invalidBaseURL, {}, 0}; }
    static CloneServiceError unsupportedFile() { return {Kind::unsupportedFile, {}, 0}; }
    static CloneServiceError invalidResponse() { return {Kind::invalidResponse, {}, 0}; }
    static CloneServiceError missingLanguageStyle() { return {Kind::missingLanguageStyle, {}, 0}; }
    static CloneServiceError missingSystemPrompt() { return {Kind::missingSystemPrompt, {}, 0}; }
    static CloneServiceError scrapeTimeout() { return {Kind::scrapeTimeout, {}, 0}; }

    Kind kind() const { return m_kind; }
    // The server's message of serverError (possibly empty).
    const QString &message() const { return m_message; }
    // The minimum length of contentTooShort.
    int minimum() const { return m_minimum; }

    // The English text of the error, as the Clone page shows it.
    QString description() const;
    const char *what() const noexcept override { return m_what.constData(); }

    bool operator==(const CloneServiceError &other) const
    {
        return m_kind == other.m_kind && m_message == other.m_message && m_minimum == other.m_minimum;
    }

private:
    CloneServiceError(Kind kind, QString message, int minimum)
        : m_kind(kind), m_message(std::move(message)), m_minimum(minimum),
          m_what(description().toUtf8())
    {
    }

    Kind m_kind;
    QString m_message;
    int m_minimum;
    QByteArray m_what;
};

inline QString CloneServiceError::description() const
{
    switch (m_kind) {
    case Kind::contentTooShort:
        // The page's own limit, whatever minimum the error carries.
        return QStringLiteral("Content must be at least 100 characters.");
    case Kind::serverError:
        return m_message.isEmpty() ? QStringLiteral("Invalid response from server.") : m_message;
    case Kind::invalidBaseURL:
        return QStringLiteral("Set a valid API base URL.");
    case Kind::unsupportedFile:
        return QStringLiteral("Unsupported or unreadable file.");
    case Kind::invalidResponse:
        return QStringLiteral("Invalid response from server.");
    case Kind::missingLanguageStyle:
    case Kind::missingSystemPrompt:
        return QStringLiteral("System prompt not returned by server.");
    case Kind::scrapeTimeout:
        return QStringLiteral("Scrape timed out. Try again or use file/text instead.");
    }
    return {};
}

} // namespace tessaryn
