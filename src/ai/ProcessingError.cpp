#include "ai/ProcessingError.h"

#include "ai/PollinationsError.h"

namespace tessaryn {

ProcessingError::ProcessingError(Kind kind, QString message)
    : m_kind(kind), m_message(std::move(message))
{
    m_what = description().toUtf8();
}

ProcessingError ProcessingError::generationFailed(const QString &message)
{
    return ProcessingError(Kind::generationFailed, message);
}

ProcessingError ProcessingError::emptyInput()
{
    return ProcessingError(Kind::emptyInput, {});
}

ProcessingError ProcessingError::imeInputIncomplete()
{
    return ProcessingError(Kind::imeInputIncomplete, {});
}

QString ProcessingError::description() const
{
    switch (m_kind) {
    case Kind::generationFailed:
        return QStringLiteral("Generation failed: ") + m_message;
    case Kind::emptyInput:
        return QStringLiteral("Input is empty");
    case Kind::imeInputIncomplete:
        return QStringLiteral("请先完成中文输入后再触发");
    }
    return {};
}

QString describeFailure(const std::exception_ptr &error)
{
    try {
        std::rethrow_exception(error);
    } catch (const ProcessingError &e) {
        return e.description();
    } catch (const PollinationsError &e) {
        return e.description();
    } catch (const std::exception &e) {
        return QString::fromUtf8(e.what());
    } catch (...) {
    }
    return QStringLiteral("Unknown error");
}

} // namespace tessaryn
