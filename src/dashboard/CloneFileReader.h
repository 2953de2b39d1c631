#pragma once

#include <QByteArray>
#include <QString>

#include <optional>

namespace tessaryn {

// The text of a file chosen on the Clone page, by its extension (compared in lower case):
// "pdf" through Qt Pdf, one newline after each page that has text; "rtf" and "rtfd" through a
// small reader that keeps the text runs and skips control groups; "html" and "htm" through
// Qt's document reader; anything else as text (UTF-16 only with a byte-order mark, else
// UTF-8, else Latin-1; NUL bytes outside UTF-16 make it unsupported). Files larger than
// maxFileSize are refused before they are read. Safe to call off the main thread.
class CloneFileReader {
public:
    static constexpr qint64 maxFileSize = 32 * 1024 * 1024;

    enum class Failure { none, unsupported, tooLarge, unreadable };
    struct Result {
        QString text;
        Failure failure = Failure::none;
        QString readError; // the system's description when unreadable
    };

    static Result extractText(const QString &path);

    // Decoding of a text file's bytes; nothing when they are not text.
    static std::optional<QString> decodeText(const QByteArray &bytes);
    // The text runs of an RTF document.
    static QString rtfToText(const QByteArray &rtf);
};

} // namespace tessaryn
