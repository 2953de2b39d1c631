#pragma once

#include <QString>

#include <stdexcept>

namespace tessaryn {

// A failure of the output writer, with the text the user sees.
class OutputWriterError : public std::runtime_error {
public:
    enum class Case { writeFailed, permissionDenied, noFrontmostApp, invalidImageData };

    explicit OutputWriterError(Case errorCase, QString message = {})
        : std::runtime_error(describe(errorCase, message).toStdString())
        , m_case(errorCase)
        , m_message(std::move(message))
    {
    }

    Case errorCase() const { return m_case; }
    QString description() const { return describe(m_case, m_message); }

    static QString describe(Case errorCase, const QString &message)
    {
        switch (errorCase) {
        case Case::writeFailed: return QStringLiteral("Failed to write output: ") + message;
        case Case::permissionDenied: return QStringLiteral("Accessibility permission is required");
        case Case::noFrontmostApp: return QStringLiteral("No frontmost application found");
        case Case::invalidImageData: return QStringLiteral("Invalid image data");
        }
        return {};
    }

private:
    Case m_case;
    QString m_message;
};

} // namespace tessaryn
