#include "overlays/FloatingInputModel.h"

namespace tessaryn {

FloatingInputModel::FloatingInputModel(bool opaque, QObject *parent)
    : QObject(parent), m_opaque(opaque)
{
}

void FloatingInputModel::setText(const QString &text)
{
    if (m_text == text)
        return;
    m_text = text;
    Q_EMIT textChanged();
}

void FloatingInputModel::setEnglish(bool english)
{
    if (m_isEnglish == english)
        return;
    m_isEnglish = english;
    Q_EMIT isEnglishChanged();
}

void FloatingInputModel::renewFocusToken()
{
    m_focusToken = QUuid::createUuid();
    Q_EMIT focusTokenChanged();
}

} // namespace tessaryn
