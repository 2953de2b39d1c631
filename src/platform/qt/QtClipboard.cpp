#include "platform/qt/QtClipboard.h"

#include "platform/x11/X11SelectionOwner.h"
#include "platform/x11/X11SelectionReader.h"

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

QtClipboard::~QtClipboard() = default;

X11SelectionReader *QtClipboard::foreignReader() const
{
    // Qt waits up to five seconds for each answer of another program's clipboard, on this
    // thread; reads from others go through our own bounded reader instead.
    if (QGuiApplication::platformName() != QLatin1String("xcb") || QGuiApplication::clipboard()->ownsClipboard())
        return nullptr;
    if (!m_reader)
        m_reader = std::make_unique<X11SelectionReader>();
    return *m_reader ? m_reader.get() : nullptr;
}

namespace {

std::optional<QString> readText(X11SelectionReader &reader)
{
    const QDeadlineTimer deadline(QtClipboard::textReadBound);
    if (const auto utf8 = reader.read("UTF8_STRING", deadline))
        return QString::fromUtf8(*utf8);
    if (deadline.hasExpired())
        return std::nullopt;
    if (const auto latin1 = reader.read("STRING", deadline))
        return QString::fromLatin1(*latin1);
    return std::nullopt;
}

} // namespace

std::optional<QString> QtClipboard::text() const
{
    if (X11SelectionReader *reader = foreignReader()) {
        if (!reader->hasOwner())
            return std::nullopt;
        return readText(*reader);
    }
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

bool QtClipboard::setPrimarySelectionText(const QString &text)
{
    // Not a change of the clipboard proper: its change count and ownership stay as they are.
    // On X11 the selection is taken by our own owner: Qt takes it with the time of the last
    // input event it saw, which is older than a selection the user has just made in another
    // program (our hotkeys do not reach Qt), so the server would keep it theirs.
    if (QGuiApplication::platformName() == QLatin1String("xcb")) {
        if (!m_primaryOwner)
            m_primaryOwner = std::make_unique<X11SelectionOwner>("PRIMARY");
        return *m_primaryOwner && m_primaryOwner->take(text);
    }
    QClipboard *clipboard = QGuiApplication::clipboard();
    if (!clipboard->supportsSelection())
        return false;
    clipboard->setText(text, QClipboard::Selection);
    return clipboard->ownsSelection();
}

bool QtClipboard::holdsPrimarySelection() const
{
    if (m_primaryOwner)
        return m_primaryOwner->owns();
    QClipboard *clipboard = QGuiApplication::clipboard();
    return clipboard->supportsSelection() && clipboard->ownsSelection();
}

std::optional<QString> QtClipboard::primarySelectionText(quint64 window) const
{
    // Only a selection of that window counts: what we put there ourselves (the last answer
    // pasted into xterm) or another program's is not what it shows selected. (The owner is
    // asked of the server: Qt learns of a lost selection only later.)
    if (QGuiApplication::platformName() != QLatin1String("xcb") || window == 0)
        return std::nullopt;
    if (!m_primaryReader)
        m_primaryReader = std::make_unique<X11SelectionReader>("PRIMARY");
    if (!*m_primaryReader || !m_primaryReader->isOwnedWithin(window))
        return std::nullopt;
    return readText(*m_primaryReader);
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

std::optional<ClipboardSnapshot> QtClipboard::snapshot() const
{
    ClipboardSnapshot saved;
    if (X11SelectionReader *reader = foreignReader()) {
        if (!reader->hasOwner())
            return saved;
        const QDeadlineTimer deadline(snapshotReadBound);
        // An owner that does not list its targets soon does not answer at all.
        const auto targets = reader->targets(QDeadlineTimer(qMin<qint64>(textReadBound.count(), deadline.remainingTime())));
        if (!targets)
            return std::nullopt;
        // The formats as Qt names them: MIME types, and UTF-8 text as text/plain (Qt offers the
        // X text targets again for it on restore).
        QStringList formats;
        for (const QByteArray &target : *targets) {
            if (target.contains('/'))
                formats.append(QString::fromLatin1(target));
        }
        const bool utf8Text = targets->contains("UTF8_STRING") && !formats.contains(QStringLiteral("text/plain"));
        for (const QString &format : std::as_const(formats)) {
            const auto bytes = reader->read(format.toLatin1(), deadline);
            if (deadline.hasExpired())
                return std::nullopt;
            if (bytes)
                saved.formats.append({format, *bytes});
        }
        if (utf8Text) {
            const auto bytes = reader->read("UTF8_STRING", deadline);
            if (deadline.hasExpired())
                return std::nullopt;
            if (bytes)
                saved.formats.append({QStringLiteral("text/plain"), *bytes});
        }
        return saved;
    }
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
