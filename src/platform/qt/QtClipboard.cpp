#include "platform/qt/QtClipboard.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QMimeData>

namespace tessaryn {

QtClipboard::QtClipboard(QObject *parent)
    : QObject(parent)
{
    if (QClipboard *clipboard = QGuiApplication::clipboard())
        connect(clipboard, &QClipboard::dataChanged, this, [this] { ++m_changeCount; });
}

std::optional<QString> QtClipboard::text() const
{
    const QMimeData *data = QGuiApplication::clipboard()->mimeData(QClipboard::Clipboard);
    if (!data || !data->hasText())
        return std::nullopt;
    return data->text();
}

void QtClipboard::noteOwnWrite()
{
    m_wroteSomething = true;
    m_changeCountAfterOwnWrite = m_changeCount;
}

void QtClipboard::setText(const QString &text)
{
    auto *data = new QMimeData;
    data->setText(text);
    QGuiApplication::clipboard()->setMimeData(data, QClipboard::Clipboard);
    noteOwnWrite();
}

void QtClipboard::setPrimarySelectionText(const QString &text)
{
    // Not a change of the clipboard proper: its change count and ownership stay as they are.
    QGuiApplication::clipboard()->setText(text, QClipboard::Selection);
}

void QtClipboard::setImage(const QImage &image)
{
    auto *data = new QMimeData;
    data->setImageData(image);
    QGuiApplication::clipboard()->setMimeData(data, QClipboard::Clipboard);
    noteOwnWrite();
}

void QtClipboard::clear()
{
    QGuiApplication::clipboard()->clear(QClipboard::Clipboard);
    noteOwnWrite();
}

ClipboardSnapshot QtClipboard::snapshot() const
{
    ClipboardSnapshot saved;
    const QMimeData *data = QGuiApplication::clipboard()->mimeData(QClipboard::Clipboard);
    if (!data)
        return saved;
    for (const QString &format : data->formats()) {
        const QByteArray bytes = data->data(format);
        if (!bytes.isNull())
            saved.formats.append({format, bytes});
    }
    return saved;
}

void QtClipboard::restore(const ClipboardSnapshot &snapshot)
{
    if (snapshot.isEmpty()) {
        clear();
        return;
    }
    auto *data = new QMimeData;
    for (const auto &format : snapshot.formats)
        data->setData(format.mimeType, format.data);
    QGuiApplication::clipboard()->setMimeData(data, QClipboard::Clipboard);
    noteOwnWrite();
}

bool QtClipboard::holdsOwnContents() const
{
    // Another program taking the clipboard over both ends our ownership and counts as a
    // change; either tells us the contents are no longer ours.
    if (!m_wroteSomething || m_changeCount != m_changeCountAfterOwnWrite)
        return false;
    // Platforms without a shared clipboard (offscreen) never report ownership.
    return QGuiApplication::platformName() != QLatin1String("xcb")
           || QGuiApplication::clipboard()->ownsClipboard();
}

} // namespace tessaryn
