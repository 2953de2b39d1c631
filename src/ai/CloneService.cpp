#include "ai/CloneService.h"

#include "model/GraphemeCount.h"
#include "ai/HtmlText.h"
#include "ai/HttpClient.h"
#include "ai/PollinationsService.h"
#include "ai/ReplyJSON.h"
#include "model/AppSettings.h"
#include "model/StoredJson.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QStringDecoder>

#include <algorithm>
#include <exception>

namespace tessaryn {

namespace {

constexpr int profileMaxTokens = 1400;
constexpr float profileTemperature = 0.4f;

// An address the scraping client can talk to: http or https with a host. Any other "scheme"
// is not one: "localhost:3002" reads as the scheme "localhost" and needs "http://" in front.
bool isWebAddress(const QString &text)
{
    const QUrl url(text, QUrl::StrictMode);
    if (!url.isValid() || url.host().isEmpty())
        return false;
    const QString scheme = url.scheme().toLower();
    return scheme == u"http" || scheme == u"https";
}

// The body as strict UTF-8, or nothing when it is not valid UTF-8.
std::optional<QString> strictUtf8(const QByteArray &bytes)
{
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    QString text = decoder.decode(bytes);
    if (decoder.hasError())
        return std::nullopt;
    return text;
}

} // namespace

QString CloneService::defaultBaseURL()
{
    return AppSettings{}.cloneApiBaseURL;
}

QString CloneService::profilePrompt()
{
    return QStringLiteral(
        "You are a digital twin prompt designer. Analyze the samples and produce a clone profile "
        "that matches the user's voice.\n"
        "Return JSON only with this schema:\n"
        "{\"system_prompt\": \"...\", \"language_style\": \"...\"}\n"
        "\n"
        "Requirements for system_prompt:\n"
        "- Same language as the samples.\n"
        "- Use first-person voice by default.\n"
        "- Include sections: Role & Identity, Communication Guidelines, Topics & Expertise, "
        "Constraints, Safety & NSFW (only if needed).\n"
        "- Avoid saying you're an AI/assistant/clone or offering generic help.\n"
        "- Keep it specific and grounded in the samples.");
}

CloneService::CloneService(PollinationsService &pollinationsService, QString firecrawlBaseURL,
                           std::shared_ptr<HttpClient> session, int minContentLength,
                           int maxContentLength, Timings timings)
    : m_pollinationsService(pollinationsService),
      m_firecrawlBaseURL(std::move(firecrawlBaseURL)),
      m_session(session ? std::move(session) : std::make_shared<HttpClient>(defaultResourceTimeout)),
      m_minContentLength(minContentLength),
      m_maxContentLength(maxContentLength),
      m_timings(timings)
{
}

CloneService::~CloneService() = default;

CloneService::ScrapeAttempt CloneService::primaryAttempt() const
{
    return {false, true, 2000, m_timings.primaryRequestTimeout};
}

CloneService::ScrapeAttempt CloneService::fallbackAttempt() const
{
    return {true, false, 0, m_timings.fallbackRequestTimeout};
}

// --- Learning -------------------------------------------------------------------------------

QCoro::Task<CloneService::Profile> CloneService::learnProfile(Source source,
                                                              CancellationToken cancel)
{
    QString samples = source.value;
    if (source.kind == Source::Kind::profileURL)
        samples = co_await scrapeContent(source.value, cancel);
    samples = collapseWhitespace(samples.trimmed());
    if (graphemeCount(samples, m_minContentLength) < m_minContentLength)
        throw CloneServiceError::contentTooShort(m_minContentLength);
    samples = graphemeLeft(samples, m_maxContentLength);
    co_return co_await generateProfile(samples, cancel);
}

QString CloneService::collapseWhitespace(const QString &text)
{
    return text.simplified();
}

// --- Scraping -------------------------------------------------------------------------------

QCoro::Task<QString> CloneService::scrapeContent(QString link, CancellationToken cancel)
{
    link = link.trimmed();
    if (link.isEmpty())
        throw CloneServiceError::invalidResponse();

    // The primary attempt's failure, whatever it is, only leads to the fallback attempt.
    try {
        const QString collapsed = collapseWhitespace(co_await runAttempt(link, primaryAttempt(), cancel));
        if (!collapsed.isEmpty())
            co_return collapsed;
    } catch (const PollinationsError &error) {
        if (error.isCancellation())
            throw;
    } catch (const CloneServiceError &) {
    }

    QString text;
    try {
        text = co_await runAttempt(link, fallbackAttempt(), cancel);
    } catch (const PollinationsError &error) {
        if (error.isTransportTimeout())
            throw CloneServiceError::scrapeTimeout();
        throw;
    }
    const QString collapsed = collapseWhitespace(text);
    if (collapsed.isEmpty())
        throw CloneServiceError::invalidResponse();
    co_return collapsed;
}

QCoro::Task<QString> CloneService::runAttempt(QString link, ScrapeAttempt attempt,
                                              CancellationToken cancel)
{
    const QUrl base(normalizedBaseURL(), QUrl::StrictMode);
    if (!base.isValid() || base.scheme().isEmpty())
        throw CloneServiceError::invalidBaseURL();
    const std::optional<QUrl> endpoint = appendingPathComponent(base, QStringLiteral("/v0/scrape"));
    if (!endpoint)
        throw CloneServiceError::invalidBaseURL();

    QJsonObject pageOptions;
    pageOptions.insert(QStringLiteral("onlyMainContent"), attempt.onlyMainContent);
    pageOptions.insert(QStringLiteral("includeHtml"), attempt.includeHtml);
    pageOptions.insert(QStringLiteral("waitFor"), attempt.waitFor);
    QJsonObject body;
    body.insert(QStringLiteral("url"), link);
    body.insert(QStringLiteral("pageOptions"), pageOptions);

    HttpRequest request;
    request.url = *endpoint;
    request.method = "POST";
    request.headers = {{"Content-Type", "application/json"}, {"Accept", "application/json"}};
    request.body = StoredJson::compact(body);
    request.timeout = attempt.requestTimeout;
    request.maxBodyBytes = maxScrapeReplyBytes;

    HttpResponse response;
    try {
        response = co_await m_session->send(std::move(request), cancel);
    } catch (const PollinationsError &error) {
        if (error.kind() == PollinationsError::Kind::invalidResponse)
            throw CloneServiceError::invalidResponse();
        throw;
    }
    if (response.status < 200 || response.status > 299) {
        throw CloneServiceError::serverError(
            strictUtf8(response.body).value_or(QStringLiteral("HTTP %1").arg(response.status)));
    }
    co_return parseScrapeResponse(response.body);
}

QString CloneService::normalizedBaseURL() const
{
    const QString text = m_firecrawlBaseURL.trimmed();
    if (text.isEmpty())
        return defaultBaseURL();
    if (isWebAddress(text))
        return text;
    const QString withScheme = QStringLiteral("http://") + text;
    if (isWebAddress(withScheme))
        return withScheme;
    return defaultBaseURL();
}

std::optional<QUrl> CloneService::appendingPathComponent(const QUrl &base, const QString &path)
{
    QString basePath = base.path();
    if (basePath.endsWith(u'/'))
        basePath.chop(1);
    QUrl url = base;
    url.setPath(basePath + path);
    if (!url.isValid())
        return std::nullopt;
    return url;
}

QString CloneService::parseScrapeResponse(const QByteArray &body)
{
    QJsonParseError parseError;
    const QJsonDocument document = QJsonDocument::fromJson(body, &parseError);
    if (parseError.error != QJsonParseError::NoError)
        throw PollinationsError::jsonError(parseError.errorString());
    if (!document.isObject())
        throw CloneServiceError::invalidResponse();
    const QJsonObject object = document.object();

    const QJsonValue success = object.value(QStringLiteral("success"));
    if (success.isBool() && !success.toBool()) {
        std::optional<QString> message = trimmedStringValue(object.value(QStringLiteral("error")));
        if (!message)
            message = trimmedStringValue(object.value(QStringLiteral("message")));
        throw CloneServiceError::serverError(message.value_or(QString()));
    }

    QJsonObject page = object;
    const QJsonValue data = object.value(QStringLiteral("data"));
    if (data.isObject()) {
        page = data.toObject();
    } else if (data.isArray()) {
        // Only a list made of page objects counts as a list of pages.
        const QJsonArray pages = data.toArray();
        const bool allPages = std::all_of(pages.begin(), pages.end(),
                                          [](const QJsonValue &value) { return value.isObject(); });
        if (!pages.isEmpty() && allPages)
            page = pages.first().toObject();
    }

    std::optional<QString> text = scrapedContent(page);
    if (!text)
        throw CloneServiceError::invalidResponse();
    return *text;
}

std::optional<QString> CloneService::scrapedContent(const QJsonObject &page)
{
    QStringList parts;
    const QJsonValue metadata = page.value(QStringLiteral("metadata"));
    if (metadata.isObject()) {
        for (const char *key : {"title", "description"}) {
            if (std::optional<QString> value =
                    trimmedStringValue(metadata.toObject().value(QLatin1String(key))))
                parts.append(*value);
        }
    }
    std::optional<QString> pageText;
    for (const char *key : {"markdown", "content", "text"}) {
        const QJsonValue value = page.value(QLatin1String(key));
        if (trimmedStringValue(value)) {
            pageText = value.toString();
            break;
        }
    }
    if (!pageText) {
        const QJsonValue html = page.value(QStringLiteral("html"));
        if (html.isString())
            pageText = htmlToPlainText(html.toString());
    }
    if (pageText)
        parts.append(*pageText);
    const QString whole = parts.join(u'\n').trimmed();
    if (whole.isEmpty())
        return std::nullopt;
    return whole;
}

QString CloneService::htmlToPlainText(const QString &html)
{
    return HtmlText::toPlainText(html);
}

// --- The profile ----------------------------------------------------------------------------

QCoro::Task<CloneService::Profile> CloneService::generateProfile(QString samples,
                                                                 CancellationToken cancel)
{
    const QString userMessage = QStringLiteral("Samples:\n") + samples;
    const QList<PollinationsModel> models = m_pollinationsService.textModels;
    if (models.isEmpty())
        throw CloneServiceError::invalidResponse();

    std::exception_ptr lastFailure;
    for (const PollinationsModel model : models) {
        try {
            QString reply;
            if (isGLMModel(model)) {
                reply = co_await m_pollinationsService.sendGLMChat(
                    model, profilePrompt(), userMessage, std::nullopt, profileMaxTokens,
                    profileTemperature, true, cancel);
            } else if (model == PollinationsModel::nvidiaNemotron) {
                reply = co_await m_pollinationsService.sendNvidiaChat(
                    model, profilePrompt(), userMessage, std::nullopt, std::nullopt,
                    profileMaxTokens, false, profileTemperature, cancel);
            } else {
                reply = co_await m_pollinationsService.sendPollinationsChat(
                    rawValue(model), false, profilePrompt(), userMessage, std::nullopt,
                    profileMaxTokens, true, profileTemperature, cancel);
            }
            co_return parseProfile(reply);
        } catch (const PollinationsError &error) {
            if (error.isCancellation())
                throw;
            lastFailure = std::current_exception();
        } catch (const CloneServiceError &) {
            lastFailure = std::current_exception();
        }
    }
    std::rethrow_exception(lastFailure);
}

CloneService::Profile CloneService::parseProfile(const QString &reply)
{
    const std::optional<QJsonObject> object = firstJSONObject(reply);
    if (!object)
        throw CloneServiceError::invalidResponse();

    const auto firstString = [](const QJsonObject &from, const char *a, const char *b) {
        std::optional<QString> value = trimmedStringValue(from.value(QLatin1String(a)));
        return value ? value : trimmedStringValue(from.value(QLatin1String(b)));
    };
    const auto topLevelStyle = [&] {
        return firstString(*object, "language_style", "languageStyle").value_or(QString());
    };

    const QJsonValue persona = object->value(QStringLiteral("persona"));
    if (persona.isObject()) {
        const QJsonObject personaObject = persona.toObject();
        if (std::optional<QString> systemPrompt =
                firstString(personaObject, "systemPrompt", "system_prompt")) {
            const QJsonValue styles = personaObject.value(QStringLiteral("styles"));
            std::optional<QString> style;
            if (styles.isObject())
                style = trimmedStringValue(styles.toObject().value(QStringLiteral("language")));
            return {*systemPrompt, style ? *style : topLevelStyle()};
        }
    }

    const std::optional<QString> systemPrompt = firstString(*object, "system_prompt", "systemPrompt");
    if (!systemPrompt)
        throw CloneServiceError::missingSystemPrompt();
    return {*systemPrompt, topLevelStyle()};
}

} // namespace tessaryn
