#include "ai/HtmlText.h"

#include <QHash>
#include <QStringList>

#include <iterator>

namespace tessaryn {

namespace {

constexpr qsizetype maxReferenceLength = 11;

// The Latin-1 entities, in code point order from U+00A0.
constexpr const char *latin1Entities[] = {
    "nbsp",   "iexcl",  "cent",   "pound",  "curren", "yen",    "brvbar", "sect",
    "uml",    "copy",   "ordf",   "laquo",  "not",    "shy",    "reg",    "macr",
    "deg",    "plusmn", "sup2",   "sup3",   "acute",  "micro",  "para",   "middot",
    "cedil",  "sup1",   "ordm",   "raquo",  "frac14", "frac12", "frac34", "iquest",
    "Agrave", "Aacute", "Acirc",  "Atilde", "Auml",   "Aring",  "AElig",  "Ccedil",
    "Egrave", "Eacute", "Ecirc",  "Euml",   "Igrave", "Iacute", "Icirc",  "Iuml",
    "ETH",    "Ntilde", "Ograve", "Oacute", "Ocirc",  "Otilde", "Ouml",   "times",
    "Oslash", "Ugrave", "Uacute", "Ucirc",  "Uuml",   "Yacute", "THORN",  "szlig",
    "agrave", "aacute", "acirc",  "atilde", "auml",   "aring",  "aelig",  "ccedil",
    "egrave", "eacute", "ecirc",  "euml",   "igrave", "iacute", "icirc",  "iuml",
    "eth",    "ntilde", "ograve", "oacute", "ocirc",  "otilde", "ouml",   "divide",
    "oslash", "ugrave", "uacute", "ucirc",  "uuml",   "yacute", "thorn",  "yuml",
};
static_assert(std::size(latin1Entities) == 0x100 - 0xA0);

const QHash<QString, char32_t> &namedEntities()
{
    static const QHash<QString, char32_t> table = [] {
        QHash<QString, char32_t> t = {
            {"amp", U'&'},      {"lt", U'<'},       {"gt", U'>'},       {"quot", U'"'},
            {"apos", U'\''},    {"trade", 0x2122},  {"hellip", 0x2026}, {"mdash", 0x2014},
            {"ndash", 0x2013},  {"lsquo", 0x2018},  {"rsquo", 0x2019},  {"sbquo", 0x201A},
            {"ldquo", 0x201C},  {"rdquo", 0x201D},  {"bdquo", 0x201E},  {"bull", 0x2022},
            {"euro", 0x20AC},   {"ensp", 0x2002},   {"emsp", 0x2003},   {"thinsp", 0x2009},
            {"zwnj", 0x200C},   {"zwj", 0x200D},    {"larr", 0x2190},   {"rarr", 0x2192},
            {"uarr", 0x2191},   {"darr", 0x2193},   {"prime", 0x2032},  {"lsaquo", 0x2039},
            {"rsaquo", 0x203A}, {"dagger", 0x2020}, {"permil", 0x2030}, {"OElig", 0x0152},
            {"oelig", 0x0153},  {"Scaron", 0x0160}, {"scaron", 0x0161}, {"Yuml", 0x0178},
        };
        for (char32_t i = 0; i < std::size(latin1Entities); ++i)
            t.insert(QString::fromLatin1(latin1Entities[i]), 0xA0 + i);
        return t;
    }();
    return table;
}

// Elements whose content is never page text; skipped up to their end tag.
bool isSkippedElement(const QString &name)
{
    static const QStringList names = {"script", "style",    "title",  "template", "noscript",
                                      "svg",    "math",     "iframe", "object",   "canvas",
                                      "head",   "textarea", "select"};
    return names.contains(name);
}

bool isBlockElement(const QString &name)
{
    static const QStringList names = {
        "address", "article", "aside",  "blockquote", "body",   "br",      "caption", "dd",
        "div",     "dl",      "dt",     "fieldset",   "figcaption", "figure", "footer", "form",
        "h1",      "h2",      "h3",     "h4",         "h5",     "h6",      "header",  "hr",
        "html",    "li",      "main",   "nav",        "ol",     "p",       "pre",     "section",
        "summary", "details", "table",  "tbody",      "thead",  "tfoot",   "tr",      "ul"};
    return names.contains(name);
}

bool isAsciiLetter(QChar c)
{
    return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z');
}

// Index just after the '>' that closes the tag starting at `from`, honouring quoted attribute
// values; the end of the text when the tag never closes.
qsizetype endOfTag(const QString &html, qsizetype from)
{
    QChar quote;
    for (qsizetype i = from; i < html.size(); ++i) {
        const QChar c = html.at(i);
        if (!quote.isNull()) {
            if (c == quote)
                quote = QChar();
        } else if (c == u'"' || c == u'\'') {
            quote = c;
        } else if (c == u'>') {
            return i + 1;
        }
    }
    return html.size();
}

class LineBuilder {
public:
    void appendText(QStringView text)
    {
        for (const QChar c : text) {
            if (c.isSpace()) {
                m_pendingBlank = !m_line.isEmpty();
            } else {
                if (m_pendingBlank)
                    m_line.append(u' ');
                m_pendingBlank = false;
                m_line.append(c);
            }
        }
    }
    void separate(const QString &separator)
    {
        if (m_line.isEmpty())
            return;
        m_pendingBlank = false;
        m_line.append(separator);
    }
    void endLine()
    {
        const QString line = m_line.trimmed();
        if (!line.isEmpty())
            m_lines.append(line);
        m_line.clear();
        m_pendingBlank = false;
    }
    QString result()
    {
        endLine();
        return m_lines.join(u'\n');
    }

private:
    QStringList m_lines;
    QString m_line;
    bool m_pendingBlank = false;
};

} // namespace

QString HtmlText::decodeEntities(QStringView text)
{
    QString out;
    out.reserve(text.size());
    qsizetype i = 0;
    while (i < text.size()) {
        const QChar c = text.at(i);
        if (c != u'&') {
            out.append(c);
            ++i;
            continue;
        }
        // A reference is at most 11 characters between "&" and ";": look no further, so a text
        // full of "&" stays linear.
        const qsizetype found = text.mid(i + 1, maxReferenceLength + 1).indexOf(u';');
        const qsizetype semicolon = found < 0 ? -1 : i + 1 + found;
        if (semicolon < 0) {
            out.append(c);
            ++i;
            continue;
        }
        const QStringView name = text.mid(i + 1, semicolon - i - 1);
        std::optional<char32_t> code;
        if (name.startsWith(u'#') && name.size() > 1) {
            bool ok = false;
            const bool hex = name.at(1) == u'x' || name.at(1) == u'X';
            const uint value = hex ? name.mid(2).toUInt(&ok, 16) : name.mid(1).toUInt(&ok, 10);
            if (ok) {
                const bool valid = value != 0 && value <= 0x10FFFF &&
                                   !(value >= 0xD800 && value <= 0xDFFF);
                code = valid ? char32_t(value) : char32_t(0xFFFD);
            }
        } else {
            const auto it = namedEntities().constFind(name.toString());
            if (it != namedEntities().constEnd())
                code = it.value();
        }
        if (!code) {
            out.append(c);
            ++i;
            continue;
        }
        out.append(QString::fromUcs4(&*code, 1));
        i = semicolon + 1;
    }
    return out;
}

QString HtmlText::toPlainText(const QString &html)
{
    LineBuilder builder;
    qsizetype i = 0;
    const qsizetype n = html.size();
    while (i < n) {
        const qsizetype lt = html.indexOf(u'<', i);
        const qsizetype textEnd = lt < 0 ? n : lt;
        if (textEnd > i)
            builder.appendText(decodeEntities(QStringView(html).mid(i, textEnd - i)));
        if (lt < 0)
            break;
        i = lt;

        if (QStringView(html).mid(i, 4) == u"<!--") {
            const qsizetype end = html.indexOf(u"-->", i + 4);
            i = end < 0 ? n : end + 3;
            continue;
        }
        const QChar next = i + 1 < n ? html.at(i + 1) : QChar();
        if (next == u'!' || next == u'?') {
            i = endOfTag(html, i + 2);
            continue;
        }
        const bool closing = next == u'/';
        const qsizetype nameStart = i + (closing ? 2 : 1);
        if (nameStart >= n || !isAsciiLetter(html.at(nameStart))) {
            builder.appendText(u"<"); // a lone "<" in the text
            ++i;
            continue;
        }
        qsizetype nameEnd = nameStart;
        while (nameEnd < n && (html.at(nameEnd).isLetterOrNumber() || html.at(nameEnd) == u'-'))
            ++nameEnd;
        const QString name = html.mid(nameStart, nameEnd - nameStart).toLower();
        const qsizetype tagEnd = endOfTag(html, nameEnd);
        const bool selfClosing = tagEnd >= 2 && html.at(tagEnd - 2) == u'/';
        i = tagEnd;

        if (!closing && !selfClosing && isSkippedElement(name)) {
            const QString endTag = QStringLiteral("</") + name;
            qsizetype close = html.indexOf(endTag, i, Qt::CaseInsensitive);
            i = close < 0 ? n : endOfTag(html, close + endTag.size());
            continue;
        }
        if (isBlockElement(name))
            builder.endLine();
        else if (!closing && (name == u"td" || name == u"th"))
            builder.separate(QStringLiteral("\t"));
        else if (name == u"img" || name == u"input")
            builder.appendText(u" ");
    }
    return builder.result();
}

} // namespace tessaryn
