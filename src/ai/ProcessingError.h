#pragma once

#include <QByteArray>
#include <QString>

#include <exception>

namespace tessaryn {

// The user-facing error of the generation pipeline. Thrown from its coroutines; catch it by
// const reference.
class ProcessingError : public std::exception {
public:
    enum class Kind { generationFailed, emptyInput, imeInputIncomplete };

    static ProcessingError generationFailed(const QString &message);
    static ProcessingError emptyInput();
    static ProcessingError imeInputIncomplete();

    Kind kind() const { return m_kind; }
    const QString &message() const { return m_message; }

    // "Generation failed: <message>", "Input is empty" or the IME hint.
    QString description() const;

    const char *what() const noexcept override { return m_what.constData(); }

private:
    ProcessingError(Kind kind, QString message);

    Kind m_kind;
    QString m_message;
    QByteArray m_what;
};

// The user-facing text of a failure the pipeline throws: the description of its own and the
// gateway's errors, what() of any other exception.
QString describeFailure(const std::exception_ptr &error);

} // namespace tessaryn
