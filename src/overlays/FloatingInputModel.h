#pragma once

#include <QObject>
#include <QQmlEngine>
#include <QString>
#include <QUuid>

namespace tessaryn {

// The floating prompt's state: the text being typed, the language of its two texts (decided
// at each opening) and a token renewed at every opening that makes the view focus its field.
class FloatingInputModel : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("built by the floating prompt's window controller")
    Q_PROPERTY(QString text READ text WRITE setText NOTIFY textChanged)
    Q_PROPERTY(bool isEnglish READ isEnglish NOTIFY isEnglishChanged)
    Q_PROPERTY(QString focusToken READ focusTokenText NOTIFY focusTokenChanged)
    Q_PROPERTY(QString placeholder READ placeholder NOTIFY isEnglishChanged)
    Q_PROPERTY(QString hint READ hint NOTIFY isEnglishChanged)
    Q_PROPERTY(bool opaque READ opaque CONSTANT)
public:
    // The panel's texts, English and Chinese side by side.
    struct Texts {
        const char *en;
        const char *zh;
        QString pick(bool english) const { return QString::fromUtf8(english ? en : zh); }
    };
    static constexpr Texts placeholderText{"Type a prompt...", "输入提示内容..."};
    static constexpr Texts hintText{"Enter to send, Esc to cancel", "回车发送，Esc 取消"};

    explicit FloatingInputModel(bool opaque = false, QObject *parent = nullptr);

    QString text() const { return m_text; }
    void setText(const QString &text);
    bool isEnglish() const { return m_isEnglish; }
    void setEnglish(bool english);
    QUuid focusToken() const { return m_focusToken; }
    QString focusTokenText() const { return m_focusToken.toString(); }
    void renewFocusToken();
    QString placeholder() const { return placeholderText.pick(m_isEnglish); }
    QString hint() const { return hintText.pick(m_isEnglish); }
    bool opaque() const { return m_opaque; }

    // Return and Escape in the view.
    Q_INVOKABLE void submit() { Q_EMIT submitRequested(); }
    Q_INVOKABLE void cancel() { Q_EMIT cancelRequested(); }

Q_SIGNALS:
    void textChanged();
    void isEnglishChanged();
    void focusTokenChanged();
    void submitRequested();
    void cancelRequested();

private:
    QString m_text;
    bool m_isEnglish = true;
    QUuid m_focusToken = QUuid::createUuid();
    bool m_opaque;
};

} // namespace tessaryn
