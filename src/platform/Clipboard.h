#pragma once

#include <QByteArray>
#include <QImage>
#include <QList>
#include <QString>

#include <optional>

namespace tessaryn {

// Saved clipboard contents: the data of every format it offered, in order.
struct ClipboardSnapshot {
    struct Format {
        QString mimeType;
        QByteArray data;
        bool operator==(const Format &) const = default;
    };
    QList<Format> formats;
    bool isEmpty() const { return formats.isEmpty(); }
    bool operator==(const ClipboardSnapshot &) const = default;
};

// The desktop's copy-and-paste clipboard. Main thread.
class Clipboard {
public:
    virtual ~Clipboard() = default;

    // Grows by one at every change of the contents, by any program.
    virtual quint64 changeCount() const = 0;
    // The plain text on the clipboard, nothing when it holds no text (or its owner does not
    // answer). Reads from other programs are bounded to a few hundred milliseconds.
    virtual std::optional<QString> text() const = 0;
    // Replaces the contents with the text.
    virtual void setText(const QString &text) = 0;
    // Puts the text on the primary selection too: what xterm pastes. False when the selection
    // could not be taken (it stays another program's).
    virtual bool setPrimarySelectionText(const QString &text) = 0;
    // True while the primary selection still holds what this process last put there.
    virtual bool holdsPrimarySelection() const = 0;
    // The text of the primary selection (what is highlighted now) when the window, or one
    // inside it, owns it: what xterm has selected. Nothing when another program (or this one)
    // owns it, or the owner does not answer within the bound of text reads.
    virtual std::optional<QString> primarySelectionText(quint64 window) const = 0;
    // Replaces the contents with the image.
    virtual void setImage(const QImage &image) = 0;
    virtual void clear() = 0;

    // The contents; nothing when they could not be read within the bound (an owner that
    // does not answer), which is not the same as an empty clipboard.
    virtual std::optional<ClipboardSnapshot> snapshot() const = 0;
    // Puts saved contents back; an empty snapshot leaves the clipboard empty.
    virtual void restore(const ClipboardSnapshot &snapshot) = 0;

    // True while the clipboard still holds what this process last put there: no other
    // program has taken it over since.
    virtual bool holdsOwnContents() const = 0;
};

} // namespace tessaryn
