#include "model/StyleSummary.h"

#include "model/GraphemeCount.h"

#include <QStringList>

namespace tessaryn {

namespace {

const QStringList &formalMarkers()
{
    static const QStringList markers{QStringLiteral("您好"), QStringLiteral("敬礼"),
                                     QStringLiteral("谢谢"), QStringLiteral("请您"),
                                     QStringLiteral("致敬"), QStringLiteral("Regards"),
                                     QStringLiteral("Sincerely"), QStringLiteral("Best regards")};
    return markers;
}

const QStringList &casualMarkers()
{
    static const QStringList markers{QStringLiteral("哈哈"), QStringLiteral("嘿"),
                                     QStringLiteral("嗨"), QStringLiteral("lol"),
                                     QStringLiteral("thx"), QStringLiteral("thanks!"),
                                     QStringLiteral("cheers")};
    return markers;
}

const QStringList &bulletMarkers()
{
    static const QStringList markers{QStringLiteral("\n-"), QStringLiteral("\n•"),
                                     QStringLiteral("\n* ")};
    return markers;
}

bool containsAny(const QString &text, const QStringList &markers, Qt::CaseSensitivity cs)
{
    for (const QString &marker : markers)
        if (text.contains(marker, cs))
            return true;
    return false;
}

bool isEmoji(char32_t c) { return (c >= 0x1F300 && c <= 0x1FAFF) || (c >= 0x2600 && c <= 0x27BF); }
bool isCjk(char32_t c) { return (c >= 0x4E00 && c <= 0x9FFF) || (c >= 0x3400 && c <= 0x4DBF); }
bool isLatin(char32_t c) { return (c >= U'A' && c <= U'Z') || (c >= U'a' && c <= U'z'); }

} // namespace

std::optional<QString> StyleSummary::compute(const QList<HistoryEntry> &newestFirst, int64_t limit)
{
    if (limit <= 0)
        return std::nullopt;

    int64_t n = 0, totalLength = 0, emoji = 0, cjk = 0, latin = 0, formal = 0, casual = 0, bullets = 0;
    for (const HistoryEntry &entry : newestFirst) {
        if (n >= limit)
            break;
        const QString &text = entry.inputText;
        if (text.trimmed().isEmpty())
            continue;
        ++n;
        totalLength += graphemeCount(text);
        for (const char32_t c : text.toUcs4()) {
            emoji += isEmoji(c);
            cjk += isCjk(c);
            latin += isLatin(c);
        }
        formal += containsAny(text, formalMarkers(), Qt::CaseInsensitive);
        casual += containsAny(text, casualMarkers(), Qt::CaseInsensitive);
        bullets += containsAny(text, bulletMarkers(), Qt::CaseSensitive);
    }
    if (n == 0)
        return std::nullopt;

    const int64_t average = totalLength / n;
    const char *length = average < 60 ? "short" : average < 180 ? "medium" : "long";
    const char *language = cjk > 2 * latin ? "zh" : 2 * cjk < latin ? "en" : "mixed";
    const char *tone = formal > casual ? "formal" : formal < casual ? "casual" : "neutral";
    const char *emojiWord = emoji == 0 ? "none" : emoji > n ? "frequent" : "some";

    QStringList lines{QStringLiteral("Typical length: %1.").arg(QLatin1String(length)),
                      QStringLiteral("Language: %1.").arg(QLatin1String(language)),
                      QStringLiteral("Tone: %1.").arg(QLatin1String(tone)),
                      QStringLiteral("Emoji: %1.").arg(QLatin1String(emojiWord))};
    if (bullets >= 1)
        lines.append(QStringLiteral("Formatting: uses bullets for lists."));
    return lines.join(QLatin1Char('\n'));
}

} // namespace tessaryn
