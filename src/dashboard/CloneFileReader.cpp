#include "dashboard/CloneFileReader.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QPdfDocument>
#include <QPdfSelection>
#include <QSet>
#include <QStringDecoder>
#include <QTextDocumentFragment>

#include <algorithm>
#include <vector>

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace tessaryn {

using namespace Qt::StringLiterals;

namespace {

// Windows code page 1252 for the bytes 0x80 to 0x9F (RTF's usual \ansicpg); the rest is Latin-1.
QChar cp1252(unsigned char byte)
{
    static const char16_t high[32] = {
        0x20AC, 0xFFFD, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
        0x2039, 0x0152, 0xFFFD, 0x017D, 0xFFFD, 0xFFFD, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
        0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0xFFFD, 0x017E, 0x0178};
    if (byte >= 0x80 && byte < 0xA0)
        return QChar(high[byte - 0x80]);
    return QChar(byte);
}

// Groups whose content is not document text.
const QSet<QByteArray> &skippedDestinations()
{
    static const QSet<QByteArray> names = {
        "fonttbl", "colortbl", "stylesheet", "info", "pict", "header", "headerl", "headerr",
        "headerf", "footer", "footerl", "footerr", "footerf", "object", "themedata",
        "colorschememapping", "latentstyles", "datastore", "xmlnstbl", "listtable",
        "listoverridetable", "rsidtbl", "generator", "filetbl", "revtbl", "fldinst",
        "pgdsctbl", "nonshppict", "shppict", "bkmkstart", "bkmkend", "private", "xe", "tc",
        "listtext", "pntext", "pntxta", "pntxtb", "fldtype", "datafield", "userprops",
        "docvar", "mmathPr", "wgrffmtfilter", "blipuid", "template", "operator", "author",
        "company", "title", "subject", "keywords", "comment", "doccomm", "creatim", "revtim",
        "printim", "buptim"};
    return names;
}

QString controlWordText(const QByteArray &word)
{
    static const QHash<QByteArray, QString> words = {
        {"par", QStringLiteral("\n")},      {"line", QStringLiteral("\n")},
        {"sect", QStringLiteral("\n")},     {"page", QStringLiteral("\n")},
        {"row", QStringLiteral("\n")},      {"tab", QStringLiteral("\t")},
        {"cell", QStringLiteral("\t")},     {"emdash", QString(QChar(0x2014))},
        {"endash", QString(QChar(0x2013))}, {"bullet", QString(QChar(0x2022))},
        {"lquote", QString(QChar(0x2018))}, {"rquote", QString(QChar(0x2019))},
        {"ldblquote", QString(QChar(0x201C))}, {"rdblquote", QString(QChar(0x201D))},
        {"emspace", QStringLiteral(" ")},   {"enspace", QStringLiteral(" ")},
        {"qmspace", QStringLiteral(" ")},
    };
    return words.value(word);
}

bool isAsciiLetter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool isDigit(char c) { return c >= '0' && c <= '9'; }

int hexValue(char c)
{
    if (isDigit(c))
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

bool hasNul(const QByteArray &bytes) { return bytes.contains('\0'); }

std::optional<QString> strictDecode(QStringConverter::Encoding encoding, const QByteArray &bytes)
{
    QStringDecoder decoder(encoding, QStringConverter::Flag::Stateless);
    QString text = decoder.decode(bytes);
    if (decoder.hasError())
        return std::nullopt;
    return text;
}

} // namespace

QString CloneFileReader::rtfToText(const QByteArray &rtf, int maxDepth)
{
    struct State {
        bool skip = false;
        int uc = 1;
    };
    std::vector<State> stack{State{}};
    // Groups past maxDepth share the deepest state; only whether one of them is a skipped
    // destination is kept, as the overflow level where skipping began.
    int overflow = 0;
    int overflowSkipFrom = 0; // 0: no skipped destination among the overflowing groups
    QString out;
    int fallbackToSkip = 0; // characters after \uN still to skip
    bool groupStart = false; // the last token opened a group
    const qsizetype n = rtf.size();
    auto skipping = [&] {
        return stack.back().skip || (overflowSkipFrom > 0 && overflow >= overflowSkipFrom);
    };
    auto skipGroup = [&] {
        if (overflow == 0)
            stack.back().skip = true;
        else if (overflowSkipFrom == 0)
            overflowSkipFrom = overflow;
    };
    auto emitText = [&](const QString &text) {
        if (skipping())
            return;
        out += text;
    };
    auto emitChar = [&](QChar c) {
        if (fallbackToSkip > 0) {
            --fallbackToSkip;
            return;
        }
        if (!skipping())
            out += c;
    };
    for (qsizetype i = 0; i < n; ++i) {
        const char c = rtf.at(i);
        if (c == '{') {
            if (overflow > 0 || int(stack.size()) > maxDepth)
                ++overflow;
            else
                stack.push_back(stack.back());
            groupStart = true;
            fallbackToSkip = 0;
            continue;
        }
        if (c == '}') {
            if (overflow > 0) {
                if (overflow == overflowSkipFrom)
                    overflowSkipFrom = 0;
                --overflow;
            } else if (stack.size() > 1) {
                stack.pop_back();
            }
            groupStart = false;
            fallbackToSkip = 0;
            continue;
        }
        const bool atGroupStart = groupStart;
        groupStart = false;
        if (c == '\r' || c == '\n')
            continue;
        if (c != '\\') {
            emitChar(cp1252(static_cast<unsigned char>(c)));
            continue;
        }
        if (i + 1 >= n)
            break;
        const char next = rtf.at(i + 1);
        if (!isAsciiLetter(next)) {
            ++i;
            switch (next) {
            case '\\': case '{': case '}':
                emitChar(QChar::fromLatin1(next));
                break;
            case '~':
                emitChar(QChar(0x00A0));
                break;
            case '_':
                emitChar(QChar(0x2011));
                break;
            case '*':
                if (atGroupStart)
                    skipGroup();
                break;
            case '\'':
                if (i + 2 < n) {
                    const int hi = hexValue(rtf.at(i + 1));
                    const int lo = hexValue(rtf.at(i + 2));
                    if (hi >= 0 && lo >= 0) {
                        emitChar(cp1252(static_cast<unsigned char>(hi * 16 + lo)));
                        i += 2;
                    }
                }
                break;
            case '\r': case '\n':
                if (fallbackToSkip == 0)
                    emitText(QStringLiteral("\n"));
                break;
            default:
                break; // \- and other symbols carry no text
            }
            continue;
        }
        // A control word with an optional signed number and an optional space delimiter.
        qsizetype j = i + 1;
        while (j < n && isAsciiLetter(rtf.at(j)))
            ++j;
        const QByteArray word = rtf.mid(i + 1, j - i - 1);
        bool hasNumber = false;
        long long number = 0;
        bool negative = false;
        if (j < n && rtf.at(j) == '-' && j + 1 < n && isDigit(rtf.at(j + 1))) {
            negative = true;
            ++j;
        }
        while (j < n && isDigit(rtf.at(j))) {
            hasNumber = true;
            number = number * 10 + (rtf.at(j) - '0');
            if (number > 1'000'000'000)
                number = 1'000'000'000;
            ++j;
        }
        if (negative)
            number = -number;
        if (j < n && rtf.at(j) == ' ')
            ++j;
        i = j - 1;

        if (word == "bin" && hasNumber) {
            i += std::max<long long>(0, number);
            continue;
        }
        if (atGroupStart && skippedDestinations().contains(word)) {
            skipGroup();
            continue;
        }
        if (word == "uc" && hasNumber) {
            stack.back().uc = int(std::clamp<long long>(number, 0, 10));
            continue;
        }
        if (word == "u" && hasNumber) {
            const int code = int(number < 0 ? number + 65536 : number);
            fallbackToSkip = 0;
            emitChar(QChar(char16_t(code)));
            fallbackToSkip = stack.back().uc;
            continue;
        }
        const QString text = controlWordText(word);
        if (!text.isEmpty()) {
            fallbackToSkip = 0;
            emitText(text);
        }
    }
    return out;
}

QString CloneFileReader::boundedHtml(const QString &html, int maxDepth, int maxTableDepth)
{
    static const QSet<QString> voidElements = {
        u"area"_s, u"base"_s, u"br"_s, u"col"_s, u"embed"_s, u"hr"_s, u"img"_s, u"input"_s,
        u"keygen"_s, u"link"_s, u"meta"_s, u"param"_s, u"source"_s, u"track"_s, u"wbr"_s};
    static const QSet<QString> blockElements = {
        u"p"_s, u"div"_s, u"li"_s, u"ul"_s, u"ol"_s, u"dl"_s, u"dt"_s, u"dd"_s,
        u"blockquote"_s, u"h1"_s, u"h2"_s, u"h3"_s, u"h4"_s, u"h5"_s, u"h6"_s, u"table"_s,
        u"tr"_s, u"td"_s, u"th"_s, u"pre"_s, u"section"_s, u"article"_s, u"header"_s,
        u"footer"_s, u"nav"_s, u"aside"_s, u"main"_s, u"figure"_s, u"address"_s, u"hr"_s,
        u"br"_s, u"center"_s, u"form"_s, u"tbody"_s, u"thead"_s, u"tfoot"_s, u"caption"_s};
    // How far down the open elements an end tag looks for its start tag.
    constexpr int endTagReach = 64;

    struct Open {
        QString name;
        bool kept;
    };
    std::vector<Open> open;
    int keptTables = 0;
    QString out;
    out.reserve(html.size());
    bool brokeLine = false; // the last thing written is a line break for taken-out tags

    const auto dropped = [&](const QString &name) {
        if (blockElements.contains(name) && !brokeLine) {
            out += u"<br>"_s;
            brokeLine = true;
        }
    };
    const auto closeTop = [&] {
        const Open top = open.back();
        open.pop_back();
        if (top.kept) {
            out += u"</"_s + top.name + u'>';
            brokeLine = false;
            if (top.name == u"table")
                --keptTables;
        } else {
            dropped(top.name);
        }
    };
    const auto topIs = [&](std::initializer_list<const char16_t *> names) {
        if (open.empty())
            return false;
        for (const char16_t *name : names)
            if (open.back().name == QStringView(name))
                return true;
        return false;
    };
    const auto isNameChar = [](QChar c) {
        return c.isLetterOrNumber() || c == u'-' || c == u':' || c == u'_';
    };

    const qsizetype n = html.size();
    qsizetype i = 0;
    while (i < n) {
        const QChar c = html.at(i);
        if (c != u'<') {
            const qsizetype next = html.indexOf(u'<', i);
            const qsizetype end = next < 0 ? n : next;
            out += QStringView(html).sliced(i, end - i);
            brokeLine = false;
            i = end;
            continue;
        }
        if (html.mid(i, 4) == u"<!--") {
            const qsizetype end = html.indexOf(u"-->"_s, i + 4);
            i = end < 0 ? n : end + 3;
            continue;
        }
        const bool closing = i + 1 < n && html.at(i + 1) == u'/';
        const qsizetype nameStart = i + (closing ? 2 : 1);
        const bool declaration = !closing && nameStart < n
                                 && (html.at(nameStart) == u'!' || html.at(nameStart) == u'?');
        if (nameStart >= n || (!declaration && !html.at(nameStart).isLetter())) {
            out += c; // a lone '<' is text
            brokeLine = false;
            ++i;
            continue;
        }
        // The tag runs to the first '>' outside quotes.
        qsizetype end = nameStart;
        QChar quote;
        while (end < n) {
            const QChar t = html.at(end);
            if (!quote.isNull()) {
                if (t == quote)
                    quote = QChar();
            } else if (t == u'"' || t == u'\'') {
                quote = t;
            } else if (t == u'>') {
                break;
            }
            ++end;
        }
        if (end >= n) {
            out += QStringView(html).sliced(i); // an unfinished tag: the rest is text
            break;
        }
        const QStringView tag = QStringView(html).sliced(i, end + 1 - i);
        i = end + 1;
        if (declaration) {
            out += tag;
            continue;
        }
        qsizetype nameEnd = nameStart;
        while (nameEnd < end && isNameChar(html.at(nameEnd)))
            ++nameEnd;
        const QString name = html.mid(nameStart, nameEnd - nameStart).toLower();

        if (closing) {
            const int reach = std::min<int>(endTagReach, int(open.size()));
            for (int k = 1; k <= reach; ++k) {
                if (open[open.size() - k].name == name) {
                    for (int j = 0; j < k; ++j)
                        closeTop();
                    break;
                }
            }
            continue; // an end tag without its start tag nearby is left out
        }
        if (name == u"script" || name == u"style") {
            // Their content is no text of the document.
            const qsizetype close = html.indexOf(u"</"_s + name, i, Qt::CaseInsensitive);
            const qsizetype after = close < 0 ? -1 : html.indexOf(u'>', close);
            i = after < 0 ? n : after + 1;
            continue;
        }
        // Start tags that end the open element before them.
        if (name == u"li" && topIs({u"li"}))
            closeTop();
        else if (name == u"p" && topIs({u"p"}))
            closeTop();
        else if ((name == u"dt" || name == u"dd") && topIs({u"dt", u"dd"}))
            closeTop();
        else if ((name == u"td" || name == u"th") && topIs({u"td", u"th"}))
            closeTop();
        else if (name == u"option" && topIs({u"option"}))
            closeTop();
        else if (name == u"tr") {
            if (topIs({u"td", u"th"}))
                closeTop();
            if (topIs({u"tr"}))
                closeTop();
        }

        const bool parentKept = open.empty() || open.back().kept;
        const bool selfClosing = tag.endsWith(u"/>");
        if (voidElements.contains(name) || selfClosing) {
            if (parentKept) {
                out += tag;
                brokeLine = false;
            } else {
                dropped(name);
            }
            continue;
        }
        const bool kept = parentKept && int(open.size()) < maxDepth
                          && (name != u"table" || keptTables < maxTableDepth);
        open.push_back({name, kept});
        if (kept) {
            out += tag;
            brokeLine = false;
            if (name == u"table")
                ++keptTables;
        } else {
            dropped(name);
        }
    }
    return out;
}

std::optional<QString> CloneFileReader::decodeText(const QByteArray &bytes)
{
    if (bytes.startsWith("\xFF\xFE") || bytes.startsWith("\xFE\xFF")) {
        if (auto text = strictDecode(QStringConverter::Utf16, bytes))
            return text;
    }
    if (hasNul(bytes))
        return std::nullopt;
    if (auto text = strictDecode(QStringConverter::Utf8, bytes))
        return text;
    return QString::fromLatin1(bytes);
}

CloneFileReader::Result CloneFileReader::extractText(const QString &path, const Limits &limits)
{
    QElapsedTimer clock;
    clock.start();
    Result result;
    QFileInfo info(path);
    QString filePath = path;
    const QString extension = info.suffix().toLower();
    // A rich-text bundle is a folder holding its text as TXT.rtf.
    if (extension == u"rtfd" && info.isDir())
        filePath = QDir(path).filePath(QStringLiteral("TXT.rtf"));

    // Only a regular file is read: opening without blocking and asking the opened file what it
    // is leaves a FIFO (which would wait for a writer for good), a device or a socket unread.
    const int fd = ::open(QFile::encodeName(filePath).constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (fd < 0) {
        const int error = errno;
        result.failure = error == ENXIO ? Failure::unsupported : Failure::unreadable;
        result.readError = qt_error_string(error);
        return result;
    }
    struct stat status {};
    if (::fstat(fd, &status) != 0 || !S_ISREG(status.st_mode)) {
        ::close(fd);
        result.failure = Failure::unsupported;
        return result;
    }
    QFile file;
    if (!file.open(fd, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle)) {
        ::close(fd);
        result.failure = Failure::unreadable;
        result.readError = file.errorString();
        return result;
    }
    if (file.size() > maxFileSize) {
        result.failure = Failure::tooLarge;
        return result;
    }

    if (extension == u"pdf") {
        file.close();
        QPdfDocument document;
        document.load(filePath);
        if (document.status() != QPdfDocument::Status::Ready) {
            result.failure = Failure::unsupported;
            return result;
        }
        for (int page = 0; page < document.pageCount(); ++page) {
            if (page >= limits.maxPages || clock.elapsed() >= limits.timeBudget.count()) {
                result.truncated = true;
                break;
            }
            const QString text = document.getAllText(page).text();
            if (!text.isEmpty())
                result.text += text + QLatin1Char('\n');
        }
        return result;
    }

    const QByteArray bytes = file.read(maxFileSize + 1);
    if (file.error() != QFileDevice::NoError) {
        result.failure = Failure::unreadable;
        result.readError = file.errorString();
        return result;
    }
    if (bytes.size() > maxFileSize) {
        result.failure = Failure::tooLarge;
        return result;
    }

    if (extension == u"rtf" || extension == u"rtfd") {
        if (!bytes.trimmed().startsWith("{\\rtf")) {
            result.failure = Failure::unsupported;
            return result;
        }
        result.text = rtfToText(bytes, limits.maxDepth);
        return result;
    }
    if (extension == u"html" || extension == u"htm") {
        QStringDecoder decoder = QStringDecoder::decoderForHtml(bytes);
        const QString html = decoder.isValid() ? decoder.decode(bytes) : QString::fromUtf8(bytes);
        result.text = QTextDocumentFragment::fromHtml(boundedHtml(html, limits.maxDepth, limits.maxTableDepth))
                          .toPlainText();
        return result;
    }
    if (auto text = decodeText(bytes))
        result.text = *text;
    else
        result.failure = Failure::unsupported;
    return result;
}

} // namespace tessaryn
