#include "FakeClipboard.h"

namespace tessaryn::test {

namespace {
const QString textInterface = QStringLiteral("text/plain");
}

std::optional<QString> FakeClipboard::text() const
{
    if (unreadable)
        return std::nullopt;
    for (const auto &format : contents.formats)
        if (format.mimeType == textInterface)
            return QString::fromUtf8(format.data);
    return std::nullopt;
}

void FakeClipboard::setText(const QString &text)
{
    contents.formats = {{textInterface, text.toUtf8()}};
    image = QImage();
    ++changes;
    ++writes;
    ownedByUs = true;
}

void FakeClipboard::setImage(const QImage &newImage)
{
    contents.formats = {{QStringLiteral("application/x-qt-image"), QByteArray("image")}};
    image = newImage;
    ++changes;
    ++writes;
    ownedByUs = true;
}

void FakeClipboard::clear()
{
    contents.formats.clear();
    image = QImage();
    ++changes;
    ++writes;
    ownedByUs = true;
}

void FakeClipboard::restore(const ClipboardSnapshot &snapshot)
{
    contents = snapshot;
    ++changes;
    ++writes;
    ownedByUs = true;
}

void FakeClipboard::externalCopy(const QString &text)
{
    externalCopy(ClipboardSnapshot{{{textInterface, text.toUtf8()}}});
}

void FakeClipboard::externalCopy(const ClipboardSnapshot &snapshot)
{
    contents = snapshot;
    ++changes;
    ownedByUs = false;
}

} // namespace tessaryn::test
