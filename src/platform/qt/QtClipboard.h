#pragma once

#include "platform/Clipboard.h"

#include <QObject>

namespace tessaryn {

// The desktop clipboard through QClipboard (its CLIPBOARD selection on X11). The contents we
// set live as long as this process owns them.
class QtClipboard : public QObject, public Clipboard {
    Q_OBJECT
public:
    explicit QtClipboard(QObject *parent = nullptr);

    quint64 changeCount() const override { return m_changeCount; }
    std::optional<QString> text() const override;
    void setText(const QString &text) override;
    void setPrimarySelectionText(const QString &text) override;
    void setImage(const QImage &image) override;
    void clear() override;
    ClipboardSnapshot snapshot() const override;
    void restore(const ClipboardSnapshot &snapshot) override;
    bool holdsOwnContents() const override;

private:
    void noteOwnWrite();

    quint64 m_changeCount = 0;
    bool m_wroteSomething = false;
    quint64 m_changeCountAfterOwnWrite = 0;
};

} // namespace tessaryn
