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

// A PDF written object by object (object i + 1 is objects[i], object 1 the catalog), with its
// cross-reference table.
inline bool writeRawPdf(const QString &path, const QList<QByteArray> &objects)
{
    QByteArray out = "%PDF-1.4\n";
    QList<qsizetype> offsets;
    for (qsizetype i = 0; i < objects.size(); ++i) {
        offsets.append(out.size());
        out += QByteArray::number(i + 1) + " 0 obj\n" + objects[i] + "\nendobj\n";
    }
    const qsizetype xref = out.size();
    out += "xref\n0 " + QByteArray::number(objects.size() + 1) + "\n0000000000 65535 f \n";
    for (qsizetype offset : offsets)
        out += QByteArray::number(offset).rightJustified(10, '0') + " 00000 n \n";
    out += "trailer\n<< /Size " + QByteArray::number(objects.size() + 1) + " /Root 1 0 R >>\nstartxref\n"
           + QByteArray::number(xref) + "\n%%EOF\n";
    return writeFile(path, out);
}

// A PDF of `pages` pages that all show the same line of text.
inline bool writeManyPagesPdf(const QString &path, int pages)
{
    const QByteArray content = "BT /F1 12 Tf 72 720 Td (A line of real words on every page.) Tj ET";
    QList<QByteArray> objects = {"<< /Type /Catalog /Pages 2 0 R >>", {},
                                 "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>",
                                 "<< /Length " + QByteArray::number(content.size()) + " >>\nstream\n" + content
                                     + "\nendstream"};
    QByteArray kids;
    for (int i = 0; i < pages; ++i) {
        objects.append("<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Resources << /Font << /F1 3 0 R >> >> "
                       "/Contents 4 0 R >>");
        kids += QByteArray::number(5 + i) + " 0 R ";
    }
    objects[1] = "<< /Type /Pages /Kids [" + kids + "] /Count " + QByteArray::number(pages) + " >>";
    return writeRawPdf(path, objects);
}

// A PDF whose one page hangs `depth` levels deep in its page tree.
inline bool writeDeepPageTreePdf(const QString &path, int depth)
{
    const QByteArray content = "BT /F1 12 Tf 72 720 Td (The deepest page.) Tj ET";
    QList<QByteArray> objects = {"<< /Type /Catalog /Pages 2 0 R >>"};
    for (int i = 0; i < depth; ++i) {
        const int self = 2 + i;
        const QByteArray parent = i > 0 ? " /Parent " + QByteArray::number(self - 1) + " 0 R" : QByteArray();
        objects.append("<< /Type /Pages /Kids [" + QByteArray::number(self + 1) + " 0 R] /Count 1" + parent + " >>");
    }
    const int leaf = 2 + depth;
    objects.append("<< /Type /Page /Parent " + QByteArray::number(leaf - 1) + " 0 R /MediaBox [0 0 612 792] "
                   "/Resources << /Font << /F1 " + QByteArray::number(leaf + 1) + " 0 R >> >> /Contents "
                   + QByteArray::number(leaf + 2) + " 0 R >>");
    objects.append("<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>");
    objects.append("<< /Length " + QByteArray::number(content.size()) + " >>\nstream\n" + content + "\nendstream");
    return writeRawPdf(path, objects);
}

} // namespace tessaryn::test
