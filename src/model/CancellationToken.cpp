#include "model/CancellationToken.h"

#include <QTimer>

namespace tessaryn {

void CancellationState::cancel()
{
    if (m_cancelled)
        return;
    m_cancelled = true;
    Q_EMIT cancelled();
}

CancellationToken::CancellationToken() : m_state(std::make_shared<CancellationState>()) {}

void CancellationToken::cancel() const
{
    m_state->cancel();
}

bool CancellationToken::isCancelled() const
{
    return m_state->isCancelled();
}

QMetaObject::Connection CancellationToken::onCancel(QObject *context, std::function<void()> fn) const
{
    if (m_state->isCancelled()) {
        fn();
        return {};
    }
    return QObject::connect(m_state.get(), &CancellationState::cancelled, context, std::move(fn),
                            Qt::SingleShotConnection);
}

} // namespace tessaryn
