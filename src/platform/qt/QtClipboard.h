#pragma once

#include <chrono>

#include "platform/Clipboard.h"

#include <QObject>

#include <memory>

namespace tessaryn {

class X11SelectionOwner;
class X11SelectionReader;

// The desktop clipboard through QClipboard (its CLIPBOARD selection on X11). The contents we
// set live as long as this process owns them.
class QtClipboard : public QObject, public Clipboard {
    Q_OBJECT
public:
    explicit QtClipboard(QObject *parent = nullptr);
    ~QtClipboard() override;

    quint64 changeCount() const override { return m_changeCount; }
    std::optional<QString> text() const override;
    void setText(const QString &text) override;
    bool setPrimarySelectionText(const QString &text) override;
    bool holdsPrimarySelection() const override;
    std::optional<QString> primarySelectionText(quint64 window) const override;
    void setImage(const QImage &image) override;
    void clear() override;
    std::optional<ClipboardSnapshot> snapshot() const override;
    void restore(const ClipboardSnapshot &snapshot) override;
    bool holdsOwnContents() const override;

    // Bounds of reads from another program's clipboard.
    static constexpr std::chrono::milliseconds textReadBound{300};
    static constexpr std::chrono::milliseconds snapshotReadBound{1000};

private:
    void noteOwnWrite();
    // Another program's clipboard, read by us with a bound (X11); null where Qt's own reads
    // are used (we own the contents, or another platform).
    X11SelectionReader *foreignReader() const;

    mutable std::unique_ptr<X11SelectionReader> m_reader;
    mutable std::unique_ptr<X11SelectionReader> m_primaryReader;
    std::unique_ptr<X11SelectionOwner> m_primaryOwner;
    quint64 m_changeCount = 0;
    bool m_wroteSomething = false;
    quint64 m_changeCountAfterOwnWrite = 0;
};

} // namespace tessaryn
