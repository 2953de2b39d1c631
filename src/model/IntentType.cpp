#include "model/IntentType.h"

#include <array>

namespace tessaryn {

namespace {
struct IntentInfo {
    IntentType intent;
    const char *raw;
    const char *display;
};

constexpr std::array<IntentInfo, 12> intents{{
    {IntentType::rewrite, "rewrite", "改写"},
    {IntentType::polish, "polish", "润色"},
    {IntentType::expand, "expand", "扩写"},
    {IntentType::continue_, "continue", "续写"},
    {IntentType::summarize, "summarize", "总结"},
    {IntentType::translate, "translate", "翻译"},
    {IntentType::reply, "reply", "回复"},
    {IntentType::draw, "draw", "画图"},
    {IntentType::image, "image", "生成图片"},
    {IntentType::extract, "extract", "提取"},
    {IntentType::code, "code", "代码"},
    {IntentType::explain, "explain", "解释"},
}};

const IntentInfo &info(IntentType intent)
{
    return intents.at(size_t(intent));
}
} // namespace

QString rawValue(IntentType intent)
{
    return QString::fromLatin1(info(intent).raw);
}

std::optional<IntentType> intentTypeFromRawValue(const QString &text)
{
    for (const IntentInfo &i : intents)
        if (text == QLatin1String(i.raw))
            return i.intent;
    return std::nullopt;
}

QString displayName(IntentType intent)
{
    return QString::fromUtf8(info(intent).display);
}

const QList<IntentType> &allIntentTypes()
{
    static const QList<IntentType> all = [] {
        QList<IntentType> list;
        for (const IntentInfo &i : intents)
            list.append(i.intent);
        return list;
    }();
    return all;
}

} // namespace tessaryn
