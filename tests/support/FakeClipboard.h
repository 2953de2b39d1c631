#pragma once

#include "platform/Clipboard.h"

namespace tessaryn::test {

// An in-memory clipboard. externalCopy() stands for another program copying.
class FakeClipboard : public Clipboard {
public:
    ClipboardSnapshot contents;
    quint64 changes = 0;
    bool ownedByUs = false;
    int writes = 0; // setText, setImage, clear and restore calls
    QImage image;   // the last image set
    bool unreadable = false; // an owner that does not answer: reads give nothing
    std::optional<QString> primarySelection;
    // Another program's primary selection and the window that owns it.
    std::optional<QString> foreignPrimarySelection;
    quint64 foreignPrimaryOwner = 0;

    quint64 changeCount() const override { return changes; }
    std::optional<QString> text() const override;
    void setText(const QString &text) override;
    bool primaryRefused = false; // another program keeps the primary selection
    bool setPrimarySelectionText(const QString &text) override
    {
        if (primaryRefused)
            return false;
        primarySelection = text;
        foreignPrimarySelection.reset();
        return true;
    }
    bool holdsPrimarySelection() const override { return primarySelection && !foreignPrimarySelection && !primaryRefused; }
    std::optional<QString> primarySelectionText(quint64 window) const override
    {
        return window != 0 && window == foreignPrimaryOwner ? foreignPrimarySelection : std::nullopt;
    }
    void setImage(const QImage &image) override;
    void clear() override;
    std::optional<ClipboardSnapshot> snapshot() const override
    {
        return unreadable ? std::nullopt : std::optional<ClipboardSnapshot>(contents);
    }
    void restore(const ClipboardSnapshot &snapshot) override;
    bool holdsOwnContents() const override { return ownedByUs; }

    void externalCopy(const QString &text);
    void externalCopy(const ClipboardSnapshot &snapshot);
};

} // namespace tessaryn::test
