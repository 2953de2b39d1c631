#pragma once

#include <QByteArray>
#include <QImage>

#include <optional>

namespace tessaryn {

// The image formats this system reads: those of Qt's built-in and installed image plugins.
// One rule for every side that takes image bytes: the gateway accepts an image answer only
// when it is readable here, and the writer decodes with the same reader, so an accepted image
// can always be pasted.
class ImageFormats {
public:
    // The format ("png", "webp", ...) of bytes that an installed reader recognises by their
    // content and whose header it can read; nothing otherwise.
    static std::optional<QByteArray> readableFormat(const QByteArray &bytes);
    // The decoded image; a null image when the bytes are not readable or do not decode.
    static QImage decode(const QByteArray &bytes);
};

} // namespace tessaryn
