#pragma once

#include <QList>
#include <QQmlPropertyMap>
#include <QString>

namespace tessaryn {

// The interface is English exactly when the setting reads "en" (whole, case-sensitive,
// untrimmed); every other value gives Chinese.
inline bool isEnglishInterface(const QString &appLanguage)
{
    return appLanguage == QLatin1String("en");
}

struct TextPair {
    const char *key;
    QString english;
    QString chinese;
};

// A view's texts in both languages, shown as one map whose values follow the language:
// QML binds `texts.title` and re-binds when the language changes.
class BilingualTexts : public QQmlPropertyMap {
    Q_OBJECT
public:
    explicit BilingualTexts(QList<TextPair> pairs, QObject *parent = nullptr);

    bool isEnglish() const { return m_english; }
    void setEnglish(bool english);

    QString text(const char *key) const { return value(QLatin1String(key)).toString(); }
    const QList<TextPair> &pairs() const { return m_pairs; }

private:
    void fill();

    QList<TextPair> m_pairs;
    bool m_english = true;
};

} // namespace tessaryn
