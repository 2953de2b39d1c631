#pragma once

#include <QByteArray>
#include <QString>

#include <chrono>
#include <optional>

namespace tessaryn {

// What reading one document may cost.
struct CloneReadLimits {
    int maxPages = 2000; // PDF pages read
    int maxDepth = 256; // open HTML elements and RTF groups
    int maxTableDepth = 8; // HTML tables inside tables
    std::chrono::milliseconds timeBudget{15000};
};

// The text of a file chosen on the Clone page, by its extension (compared in lower case):
// "pdf" through Qt Pdf, one newline after each page that has text; "rtf" and "rtfd" through a
// small reader that keeps the text runs and skips control groups; "html" and "htm" through
// Qt's document reader; anything else as text (UTF-16 only with a byte-order mark, else
// UTF-8, else Latin-1; NUL bytes outside UTF-16 make it unsupported). Only regular files are
// opened (a FIFO, device or socket is unsupported); files larger than maxFileSize are refused
// before they are read. What a document may cost is bounded by Limits: past the page count or
// the time budget the reader stops with the text it has, and markup nested deeper than the
// limits is read as its text alone. Safe to call off the main thread; the application runs it
// in its own process (CloneFileReading), where a document that still hangs the PDF library
// costs nothing but that process.
class CloneFileReader {
public:
    static constexpr qint64 maxFileSize = 32 * 1024 * 1024;

    using Limits = CloneReadLimits;

    enum class Failure { none, unsupported, tooLarge, unreadable, tooSlow, abandoned };
    struct Result {
        QString text;
        Failure failure = Failure::none;
        QString readError; // the system's description when unreadable
        bool truncated = false; // stopped at a limit with the text read so far
    };

    static Result extractText(const QString &path, const Limits &limits = {});

    // Decoding of a text file's bytes; nothing when they are not text.
    static std::optional<QString> decodeText(const QByteArray &bytes);
    // The text runs of an RTF document; groups nested deeper than maxDepth keep their text
    // but no formatting of their own.
    static QString rtfToText(const QByteArray &rtf, int maxDepth = Limits{}.maxDepth);
    // The HTML with every tag nested deeper than the limits taken out (their text stays, a
    // block edge becomes a line break), so that Qt's reader never sees deep nesting.
    static QString boundedHtml(const QString &html, int maxDepth = Limits{}.maxDepth,
                               int maxTableDepth = Limits{}.maxTableDepth);
};

} // namespace tessaryn
