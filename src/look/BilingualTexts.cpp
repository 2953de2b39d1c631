#include "look/BilingualTexts.h"

namespace tessaryn {

BilingualTexts::BilingualTexts(QList<TextPair> pairs, QObject *parent)
    : QQmlPropertyMap(this, parent), m_pairs(std::move(pairs))
{
    fill();
}

void BilingualTexts::setEnglish(bool english)
{
    if (m_english == english)
        return;
    m_english = english;
    fill();
}

void BilingualTexts::fill()
{
    for (const TextPair &pair : m_pairs) {
        const QString key = QLatin1String(pair.key);
        const QString &text = m_english ? pair.english : pair.chinese;
        if (value(key).toString() != text || !contains(key))
            insert(key, text);
    }
}

} // namespace tessaryn
