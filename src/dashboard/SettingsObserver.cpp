#include "dashboard/SettingsObserver.h"

#include "model/StorageManager.h"

namespace tessaryn {

SettingsObserver::SettingsObserver(StorageManager *storage, QList<TextPair> texts, QObject *parent)
    : QObject(parent), m_storage(storage), m_texts(std::move(texts), this)
{
    if (!m_storage)
        return;
    // The store announces before it changes; look one turn later, once per burst of writes.
    connect(m_storage, &StorageManager::objectWillChange, this, [this] {
        if (m_refreshQueued)
            return;
        m_refreshQueued = true;
        QMetaObject::invokeMethod(this, [this] {
            m_refreshQueued = false;
            refresh();
        }, Qt::QueuedConnection);
    });
    m_english = isEnglishInterface(m_storage->settings().appLanguage);
    m_texts.setEnglish(m_english);
}

void SettingsObserver::refresh()
{
    if (!m_storage)
        return;
    const bool english = isEnglishInterface(m_storage->settings().appLanguage);
    if (english == m_english)
        return;
    m_english = english;
    m_texts.setEnglish(english);
    Q_EMIT isEnglishChanged();
}

} // namespace tessaryn
