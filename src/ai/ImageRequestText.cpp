#include "ai/ImageRequestText.h"

#include <QRegularExpression>

namespace tessaryn {

const QStringList ImageRequestText::imageKeywordsZh = {
    u"图片"_qs, u"图像"_qs, u"照片"_qs, u"摄影"_qs, u"画"_qs, u"画图"_qs, u"绘画"_qs, u"绘图"_qs,
    u"作画"_qs, u"作图"_qs, u"出图"_qs, u"插画"_qs, u"插图"_qs, u"素描"_qs, u"海报"_qs, u"壁纸"_qs,
    u"封面"_qs, u"渲染"_qs, u"图标"_qs, u"头像"_qs, u"logo"_qs, u"张图"_qs, u"一张图"_qs};

const QStringList ImageRequestText::imageKeywordsEn = {
    u"image"_qs, u"picture"_qs, u"photo"_qs, u"draw"_qs, u"drawing"_qs, u"illustration"_qs,
    u"sketch"_qs, u"paint"_qs, u"painting"_qs, u"render"_qs, u"rendering"_qs, u"poster"_qs,
    u"logo"_qs, u"cover"_qs, u"wallpaper"_qs, u"art"_qs, u"concept art"_qs, u"banner"_qs,
    u"create image"_qs, u"generate image"_qs, u"make an image"_qs, u"icon"_qs, u"avatar"_qs};

const QStringList ImageRequestText::imageActionKeywordsZh = {
    u"生成"_qs, u"创建"_qs, u"制作"_qs, u"做"_qs, u"设计"_qs,
    u"来一张"_qs, u"整一张"_qs, u"画一张"_qs, u"画个"_qs, u"画一幅"_qs};

const QStringList ImageRequestText::imageActionKeywordsEn = {
    u"generate"_qs, u"create"_qs, u"make"_qs, u"design"_qs, u"illustrate"_qs, u"render"_qs};

const QStringList ImageRequestText::imageActionKeywordsPinyin = {
    u"hua"_qs, u"huatu"_qs, u"huahua"_qs, u"huayi"_qs, u"zuotu"_qs,
    u"shengcheng"_qs, u"chuangjian"_qs, u"sheji"_qs, u"zhizuo"_qs, u"zuo"_qs};

const QStringList ImageRequestText::imageKeywordsPinyin = {
    u"tupian"_qs, u"tuxiang"_qs, u"tubiao"_qs, u"touxiang"_qs,
    u"haibao"_qs, u"chahua"_qs, u"logotu"_qs, u"logo"_qs};

const QStringList ImageRequestText::imagePromptPolitePrefixesZh = {
    u"请"_qs, u"帮我"_qs, u"帮忙"_qs, u"麻烦"_qs, u"给我"_qs, u"能不能"_qs,
    u"帮我来"_qs, u"帮我生成"_qs, u"帮我画"_qs, u"帮我做"_qs, u"帮我设计"_qs};

const QStringList ImageRequestText::imagePromptActionPrefixesZh = {
    u"生成一张"_qs, u"生成一幅"_qs, u"生成"_qs, u"创建一张"_qs, u"创建一幅"_qs, u"创建"_qs,
    u"制作一张"_qs, u"制作一幅"_qs, u"制作"_qs, u"设计一张"_qs, u"设计一幅"_qs, u"设计"_qs,
    u"来一张"_qs, u"来张"_qs, u"整一张"_qs, u"画一张"_qs, u"画张"_qs, u"画个"_qs,
    u"画一幅"_qs, u"画幅"_qs, u"作图"_qs, u"画图"_qs, u"出图"_qs, u"做一张"_qs,
    u"做张"_qs, u"做个"_qs, u"做一幅"_qs, u"做幅"_qs};

const QString ImageRequestText::englishOpenerPattern = QStringLiteral(
    "^(?i)\\s*(please\\s+)?(generate|create|make|draw|paint|render|illustrate|design)\\s+"
    "(an?\\s+)?(image|picture|photo|drawing|illustration|rendering)?\\s*(of\\s+)?");

const QString ImageRequestText::safetySuffix = QStringLiteral(", safe, no nudity, no sexual content");

namespace {

bool containsAny(const QString &text, const QStringList &needles)
{
    for (const QString &n : needles) {
        if (text.contains(n))
            return true;
    }
    return false;
}

bool anyTokenStartsWith(const QStringList &tokens, const QStringList &prefixes)
{
    for (const QString &t : tokens) {
        for (const QString &p : prefixes) {
            if (t.startsWith(p))
                return true;
        }
    }
    return false;
}

bool isWordChar(char32_t c)
{
    return QChar::isLetterOrNumber(c) || QChar::isMark(c);
}

bool isCJK(char32_t c)
{
    return (c >= 0x3400 && c <= 0x4DBF) || (c >= 0x4E00 && c <= 0x9FFF);
}

} // namespace

QStringList ImageRequestText::tokenizeWords(const QString &text)
{
    QStringList tokens;
    QString current;
    const QList<uint> scalars = text.toUcs4();
    for (uint c : scalars) {
        if (isWordChar(c)) {
            current.append(QString::fromUcs4(reinterpret_cast<const char32_t *>(&c), 1));
        } else if (!current.isEmpty()) {
            tokens.append(current);
            current.clear();
        }
    }
    if (!current.isEmpty())
        tokens.append(current);
    return tokens;
}

bool ImageRequestText::isImageRequest(const QString &text)
{
    const QString lower = text.toLower();
    const QStringList tokens = tokenizeWords(lower);

    if (text.contains(u'画') || text.contains(u'绘') || lower.contains(QLatin1String("draw"))
        || lower.contains(QLatin1String("sketch")))
        return true;
    for (const QString &t : tokens) {
        if (t.startsWith(QLatin1String("hua")))
            return true;
    }

    if (anyTokenStartsWith(tokens, imageActionKeywordsPinyin))
        return anyTokenStartsWith(tokens, imageKeywordsPinyin) || tokens.size() > 1;

    const bool image = containsAny(text, imageKeywordsZh) || containsAny(lower, imageKeywordsEn);
    const bool action = containsAny(text, imageActionKeywordsZh) || containsAny(lower, imageActionKeywordsEn);
    return image && action;
}

QString ImageRequestText::stripLeadingPrefix(const QString &text, const QStringList &prefixes)
{
    QString current = text;
    bool removed = true;
    while (removed) {
        removed = false;
        for (const QString &p : prefixes) {
            if (!p.isEmpty() && current.startsWith(p)) {
                current = current.mid(p.size()).trimmed();
                removed = true;
            }
        }
    }
    return current;
}

QString ImageRequestText::collapseWhitespace(const QString &text)
{
    return text.simplified();
}

QString ImageRequestText::stripActionTokens(const QString &text)
{
    for (uint c : text.toUcs4()) {
        if (isCJK(c))
            return text;
    }
    const QStringList tokens = tokenizeWords(text.toLower());
    if (tokens.isEmpty())
        return text;
    QStringList kept;
    for (const QString &token : tokens) {
        bool matchedPinyin = false;
        for (const QString &p : imageActionKeywordsPinyin) {
            if (token.startsWith(p)) {
                matchedPinyin = true;
                const QString rest = token.mid(p.size());
                if (!rest.isEmpty())
                    kept.append(rest);
                break;
            }
        }
        if (!matchedPinyin && !imageActionKeywordsEn.contains(token))
            kept.append(token);
    }
    if (kept.isEmpty())
        return text;
    return kept.join(u' ');
}

QString ImageRequestText::cleanImagePrompt(const QString &text)
{
    const QString t = text.trimmed();
    if (t.isEmpty())
        return text;
    QString s = stripLeadingPrefix(t, imagePromptPolitePrefixesZh);
    s = stripLeadingPrefix(s, imagePromptActionPrefixesZh);

    static const QRegularExpression opener(englishOpenerPattern,
                                           QRegularExpression::UseUnicodePropertiesOption);
    if (opener.isValid()) {
        const QRegularExpressionMatch m = opener.match(s);
        if (m.hasMatch())
            s = s.mid(m.capturedEnd()).trimmed();
    }
    s = stripActionTokens(s);
    s = collapseWhitespace(s);
    return s.isEmpty() ? t : s;
}

QString ImageRequestText::applySafetySuffix(const QString &prompt)
{
    const QString t = prompt.trimmed();
    if (t.isEmpty())
        return prompt;
    const QString lower = t.toLower();
    if (lower.contains(QLatin1String("nsfw")) || lower.contains(QLatin1String("nudity"))
        || lower.contains(QLatin1String("sexual")))
        return t;
    return t + safetySuffix;
}

} // namespace tessaryn
