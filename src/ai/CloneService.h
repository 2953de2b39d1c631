#pragma once

#include "ai/CloneServiceError.h"
#include "model/CancellationToken.h"

#include <QByteArray>
#include <QJsonObject>
#include <QString>
#include <QUrl>

#include <QCoroTask>

#include <chrono>
#include <memory>
#include <optional>

namespace tessaryn {

class HttpClient;
class PollinationsService;

// The request time-outs of the two scrape attempts.
struct CloneServiceTimings {
    std::chrono::milliseconds primaryRequestTimeout{60000};
    std::chrono::milliseconds fallbackRequestTimeout{45000};
};

// Learns a clone profile (a system prompt and a language style in the user's voice) from a
// text or from a web page fetched through a scraping service that speaks the Firecrawl v0
// scrape interface. The samples go to the gateway's text models, model after model, and the
// first answer that yields a profile wins. Main thread only. learnProfile() throws
// CloneServiceError, or the gateway's PollinationsError for transport and provider failures.
class CloneService {
public:
    struct Source {
        enum class Kind { profileURL, text };
        Kind kind;
        QString value;
        static Source profileURL(QString link) { return {Kind::profileURL, std::move(link)}; }
        static Source text(QString text) { return {Kind::text, std::move(text)}; }
    };

    struct Profile {
        QString systemPrompt;
        QString languageStyle;
        bool operator==(const Profile &) const = default;
    };

    // One set of scrape options; the primary attempt is tried first, then the fallback.
    struct ScrapeAttempt {
        bool onlyMainContent;
        bool includeHtml;
        int waitFor; // milliseconds, as the scraping interface defines it
        std::chrono::milliseconds requestTimeout;
    };

    using Timings = CloneServiceTimings;

    static constexpr std::chrono::milliseconds defaultResourceTimeout{90000};
    static constexpr int defaultMinContentLength = 100;
    static constexpr int defaultMaxContentLength = 8000;
    // The samples keep 8000 characters (at most 32 KB of UTF-8); a scrape reply of 1 MiB holds
    // them many times over with the page's metadata and HTML. A larger primary reply only
    // leads to the fallback attempt, which asks for the main content without HTML.
    static constexpr qint64 maxScrapeReplyBytes = 1024 * 1024;
    static QString defaultBaseURL(); // the default of the setting cloneApiBaseURL
    static QString profilePrompt();

    // Without a session the service makes its own, with the resource time-out above.
    CloneService(PollinationsService &pollinationsService, QString firecrawlBaseURL,
                 std::shared_ptr<HttpClient> session = {},
                 int minContentLength = defaultMinContentLength,
                 int maxContentLength = defaultMaxContentLength, Timings timings = {});
    ~CloneService();

    QCoro::Task<Profile> learnProfile(Source source, CancellationToken cancel = {});

    ScrapeAttempt primaryAttempt() const;
    ScrapeAttempt fallbackAttempt() const;
    const QString &firecrawlBaseURL() const { return m_firecrawlBaseURL; }

    // Scraping.
    QCoro::Task<QString> scrapeContent(QString link, CancellationToken cancel);
    QString normalizedBaseURL() const;
    static std::optional<QUrl> appendingPathComponent(const QUrl &base, const QString &path);
    static QString parseScrapeResponse(const QByteArray &body);
    static std::optional<QString> scrapedContent(const QJsonObject &page);
    static QString htmlToPlainText(const QString &html);
    static QString collapseWhitespace(const QString &text);

    // The profile.
    QCoro::Task<Profile> generateProfile(QString samples, CancellationToken cancel);
    static Profile parseProfile(const QString &reply);

private:
    QCoro::Task<QString> runAttempt(QString link, ScrapeAttempt attempt, CancellationToken cancel);

    PollinationsService &m_pollinationsService;
    QString m_firecrawlBaseURL;
    std::shared_ptr<HttpClient> m_session;
    int m_minContentLength;
    int m_maxContentLength;
    Timings m_timings;
};

} // namespace tessaryn
