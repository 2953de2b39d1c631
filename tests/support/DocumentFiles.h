#pragma once

#include <QFile>
#include <QFont>
#include <QPainter>
#include <QPdfWriter>
#include <QStringList>

namespace tessaryn::test {

// Writes the bytes to the file; false when it cannot be written.
inline bool writeFile(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

// A PDF with one page per text, each drawn wrapped in small type; an empty text leaves its page
// without text.
inline void writePdf(const QString &path, const QStringList &pages)
{
    QPdfWriter writer(path);
    writer.setResolution(72);
    QPainter painter(&writer);
    painter.setFont(QFont(QStringLiteral("DejaVu Sans"), 8));
    for (int i = 0; i < pages.size(); ++i) {
        if (i > 0)
            writer.newPage();
        if (!pages[i].isEmpty())
            painter.drawText(QRectF(20, 20, 560, 400), Qt::TextWordWrap, pages[i]);
    }
}

} // namespace tessaryn::test
