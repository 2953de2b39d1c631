#pragma once

#include "look/BilingualTexts.h"

#include <QObject>

namespace tessaryn {

class StorageManager;

// Base of the dashboard's view models: they read the live settings, and every change
// announced by the store reaches them one main-queue turn later (once the change has been
// made), when they re-read and announce what really changed. Texts follow the language rule.
class SettingsObserver : public QObject {
    Q_OBJECT
    Q_PROPERTY(bool isEnglish READ isEnglish NOTIFY isEnglishChanged)
    Q_PROPERTY(QObject *texts READ textsObject CONSTANT)
public:
    SettingsObserver(StorageManager *storage, QList<TextPair> texts, QObject *parent);

    bool isEnglish() const { return m_english; }
    BilingualTexts &texts() { return m_texts; }
    const BilingualTexts &texts() const { return m_texts; }
    QObject *textsObject() { return &m_texts; }
    StorageManager *storage() const { return m_storage; }

Q_SIGNALS:
    void isEnglishChanged();

protected:
    // Re-read the settings; called after every announced change and once at the start.
    virtual void refresh();

private:
    StorageManager *m_storage;
    BilingualTexts m_texts;
    bool m_english = true;
    bool m_refreshQueued = false;
};

} // namespace tessaryn
