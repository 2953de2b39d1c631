#include "model/ImageFormats.h"

#include <QBuffer>
#include <QImageReader>

namespace tessaryn {

std::optional<QByteArray> ImageFormats::readableFormat(const QByteArray &bytes)
{
    if (bytes.isEmpty())
        return std::nullopt;
    QBuffer buffer;
    buffer.setData(bytes);
    buffer.open(QIODevice::ReadOnly);
    const QByteArray format = QImageReader::imageFormat(&buffer);
    if (format.isEmpty())
        return std::nullopt;
    buffer.seek(0);
    QImageReader reader(&buffer, format);
    // A known signature over anything else is no image: the header must read as well.
    if (!reader.canRead() || (reader.supportsOption(QImageIOHandler::Size) && !reader.size().isValid()))
        return std::nullopt;
    return format;
}

QImage ImageFormats::decode(const QByteArray &bytes)
{
    const auto format = readableFormat(bytes);
    if (!format)
        return {};
    QBuffer buffer;
    buffer.setData(bytes);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer, *format);
    return reader.read();
}

} // namespace tessaryn
