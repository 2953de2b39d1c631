#include "dashboard/CloneFileReader.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QPdfDocument>
#include <QPdfSelection>
#include <QSet>
#include <QStringDecoder>
#include <QTextDocumentFragment>

#include <algorithm>
#include <vector>

namespace tessaryn {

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

QString CloneFileReader::rtfToText(const QByteArray &rtf)
{
    struct State {
        bool skip = false;
        int uc = 1;
    };
    std::vector<State> stack{State{}};
    QString out;
    int fallbackToSkip = 0; // characters after \uN still to skip
    bool groupStart = false; // the last token opened a group
    const qsizetype n = rtf.size();
    auto emitText = [&](const QString &text) {
        if (stack.back().skip)
            return;
        out += text;
    };
    auto emitChar = [&](QChar c) {
        if (fallbackToSkip > 0) {
            --fallbackToSkip;
            return;
        }
        if (!stack.back().skip)
            out += c;
    };
    for (qsizetype i = 0; i < n; ++i) {
        const char c = rtf.at(i);
        if (c == '{') {
            stack.push_back(stack.back());
            groupStart = true;
            fallbackToSkip = 0;
            continue;
        }
        if (c == '}') {
            if (stack.size() > 1)
                stack.pop_back();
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
                    stack.back().skip = true;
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
            stack.back().skip = true;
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

CloneFileReader::Result CloneFileReader::extractText(const QString &path)
{
    Result result;
    QFileInfo info(path);
    QString filePath = path;
    const QString extension = info.suffix().toLower();
    // A rich-text bundle is a folder holding its text as TXT.rtf.
    if (extension == u"rtfd" && info.isDir())
        filePath = QDir(path).filePath(QStringLiteral("TXT.rtf"));

    QFile file(filePath);
    if (!file.open(QIODevice::ReadOnly)) {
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
        result.text = rtfToText(bytes);
        return result;
    }
    if (extension == u"html" || extension == u"htm") {
        QStringDecoder decoder = QStringDecoder::decoderForHtml(bytes);
        const QString html = decoder.isValid() ? decoder.decode(bytes) : QString::fromUtf8(bytes);
        result.text = QTextDocumentFragment::fromHtml(html).toPlainText();
        return result;
    }
    if (auto text = decodeText(bytes))
        result.text = *text;
    else
        result.failure = Failure::unsupported;
    return result;
}

} // namespace tessaryn
