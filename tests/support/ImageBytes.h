#pragma once

#include <QBuffer>
#include <QByteArray>
#include <QImage>

#include <string>

namespace tessaryn::test {

// A real picture encoded in one of the formats Qt writes ("png", "webp", "tiff", ...): red,
// 4 x 3 pixels unless told otherwise.
inline QByteArray encodedImage(const char *format, QSize size = {4, 3})
{
    QImage image(size, QImage::Format_RGB32);
    image.fill(Qt::red);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, format);
    return bytes;
}

inline std::string pngImage()
{
    return encodedImage("png").toStdString();
}

} // namespace tessaryn::test
