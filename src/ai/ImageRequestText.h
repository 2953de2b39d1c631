#pragma once

#include <QString>
#include <QStringList>

namespace tessaryn {

// Whether a request asks for a picture, and how a request becomes an image prompt. Pure
// functions over fixed keyword tables in Chinese, English and pinyin; nothing here fails.
class ImageRequestText {
public:
    static const QStringList imageKeywordsZh;
    static const QStringList imageKeywordsEn;
    static const QStringList imageActionKeywordsZh;
    static const QStringList imageActionKeywordsEn;
    static const QStringList imageActionKeywordsPinyin;
    static const QStringList imageKeywordsPinyin;
    static const QStringList imagePromptPolitePrefixesZh;
    static const QStringList imagePromptActionPrefixesZh;
    static const QString englishOpenerPattern;
    static const QString safetySuffix;

    static bool isImageRequest(const QString &text);
    static QString cleanImagePrompt(const QString &text);
    static QString applySafetySuffix(const QString &prompt);

    // Pieces between characters that are not letters, marks or numbers; case unchanged.
    static QStringList tokenizeWords(const QString &text);
    static QString stripLeadingPrefix(const QString &text, const QStringList &prefixes);
    // Splits on white space and newlines and joins the non-empty pieces with one blank.
    static QString collapseWhitespace(const QString &text);
    // Drops romanized action words from a request written without CJK characters.
    static QString stripActionTokens(const QString &text);
};

} // namespace tessaryn
