#include "ai/PollinationsError.h"

namespace tessaryn {

PollinationsError::PollinationsError(Kind kind, int status, QString text, bool timedOut)
    : m_kind(kind), m_status(status), m_text(std::move(text)), m_timedOut(timedOut)
{
    m_what = description().toUtf8();
}

PollinationsError PollinationsError::configurationMissing(const QString &text)
{
    return {Kind::configurationMissing, 0, text};
}
PollinationsError PollinationsError::unsupportedImageInput(const QString &text)
{
    return {Kind::unsupportedImageInput, 0, text};
}
PollinationsError PollinationsError::parseError(const QString &text)
{
    return {Kind::parseError, 0, text};
}
PollinationsError PollinationsError::apiError(int status, const QString &text)
{
    return {Kind::apiError, status, text};
}
PollinationsError PollinationsError::imageGenerationFailed(int status)
{
    return {Kind::imageGenerationFailed, status, {}};
}
PollinationsError PollinationsError::invalidURL()
{
    return {Kind::invalidURL, 0, {}};
}
PollinationsError PollinationsError::invalidPrompt()
{
    return {Kind::invalidPrompt, 0, {}};
}
PollinationsError PollinationsError::invalidResponse()
{
    return {Kind::invalidResponse, 0, {}};
}
PollinationsError PollinationsError::invalidImageData()
{
    return {Kind::invalidImageData, 0, {}};
}
PollinationsError PollinationsError::requestTimedOut()
{
    return {Kind::requestTimedOut, 0, {}};
}
PollinationsError PollinationsError::allModelsFailed()
{
    return {Kind::allModelsFailed, 0, {}};
}
PollinationsError PollinationsError::transportError(const QString &message, bool timedOut)
{
    return {Kind::transportError, 0, message, timedOut};
}
PollinationsError PollinationsError::cancelled()
{
    return {Kind::cancelled, 0, {}};
}
PollinationsError PollinationsError::jsonError(const QString &message)
{
    return {Kind::jsonError, 0, message};
}
PollinationsError PollinationsError::insecureTransport(const QString &address)
{
    return {Kind::insecureTransport, 0, address};
}

QString PollinationsError::description() const
{
    switch (m_kind) {
    case Kind::configurationMissing:
    case Kind::unsupportedImageInput:
        return m_text;
    case Kind::parseError:
        return QStringLiteral("Parse error: ") + m_text;
    case Kind::apiError:
        return QStringLiteral("API error (%1): ").arg(m_status) + m_text;
    case Kind::imageGenerationFailed:
        return QStringLiteral("Image generation failed with status %1").arg(m_status);
    case Kind::invalidURL:
        return QStringLiteral("Invalid URL");
    case Kind::invalidPrompt:
        return QStringLiteral("Invalid prompt");
    case Kind::invalidResponse:
        return QStringLiteral("Invalid response from server");
    case Kind::invalidImageData:
        return QStringLiteral("Invalid image data received");
    case Kind::requestTimedOut:
        return QStringLiteral("Request timed out");
    case Kind::allModelsFailed:
        return QStringLiteral("All models failed to process request");
    case Kind::transportError:
        return m_text;
    case Kind::cancelled:
        return QStringLiteral("Request cancelled");
    case Kind::jsonError:
        return QStringLiteral("The reply is not valid JSON: ") + m_text;
    case Kind::insecureTransport:
        return QStringLiteral("Refusing to send an API key over unencrypted http to ") + m_text
            + QStringLiteral("; use https or a local address");
    }
    return {};
}

QString PollinationsError::debugText() const
{
    const auto quoted = [this] { return QLatin1Char('"') + m_text + QLatin1Char('"'); };
    switch (m_kind) {
    case Kind::configurationMissing:
        return QStringLiteral("configurationMissing(") + quoted() + QLatin1Char(')');
    case Kind::unsupportedImageInput:
        return QStringLiteral("unsupportedImageInput(") + quoted() + QLatin1Char(')');
    case Kind::parseError:
        return QStringLiteral("parseError(") + quoted() + QLatin1Char(')');
    case Kind::apiError:
        return QStringLiteral("apiError(%1, ").arg(m_status) + quoted() + QLatin1Char(')');
    case Kind::imageGenerationFailed:
        return QStringLiteral("imageGenerationFailed(%1)").arg(m_status);
    case Kind::invalidURL:
        return QStringLiteral("invalidURL");
    case Kind::invalidPrompt:
        return QStringLiteral("invalidPrompt");
    case Kind::invalidResponse:
        return QStringLiteral("invalidResponse");
    case Kind::invalidImageData:
        return QStringLiteral("invalidImageData");
    case Kind::requestTimedOut:
        return QStringLiteral("requestTimedOut");
    case Kind::allModelsFailed:
        return QStringLiteral("allModelsFailed");
    case Kind::transportError:
    case Kind::cancelled:
    case Kind::jsonError:
    case Kind::insecureTransport:
        return description();
    }
    return {};
}

bool isGatewayCancellation(const std::exception_ptr &error)
{
    try {
        std::rethrow_exception(error);
    } catch (const PollinationsError &e) {
        return e.isCancellation();
    } catch (...) {
    }
    return false;
}

} // namespace tessaryn
