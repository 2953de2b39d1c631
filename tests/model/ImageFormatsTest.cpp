#include "model/ImageFormats.h"

#include "support/ImageBytes.h"

#include <QImageReader>

#include <gtest/gtest.h>

using namespace tessaryn;
using tessaryn::test::encodedImage;

// What counts as an image is what the installed readers decode: the plugins' formats (WebP,
// TIFF, WBMP) count, a signature without a picture behind it does not, nor HEIF, which no
// installed reader knows.
TEST(ImageFormats, ReadableIsWhatTheInstalledReadersDecode)
{
    ASSERT_TRUE(QImageReader::supportedImageFormats().contains("webp")) << "the Qt image-format plugins";
    for (const char *format : {"png", "jpeg", "gif", "webp", "tiff", "wbmp", "bmp", "ppm"}) {
        SCOPED_TRACE(format);
        const QByteArray bytes = format == QByteArrayView("gif")
            ? QByteArray::fromBase64("R0lGODlhAQABAIAAAAAAAP///yH5BAEAAAAALAAAAAABAAEAAAIBRAA7")
            : encodedImage(format);
        ASSERT_FALSE(bytes.isEmpty());
        EXPECT_TRUE(ImageFormats::readableFormat(bytes).has_value());
        EXPECT_FALSE(ImageFormats::decode(bytes).isNull());
    }
    const QByteArray heif = QByteArray("\0\0\0\x18" "ftypheic\0\0\0\0mif1heic", 24) + QByteArray(64, '\0');
    const QByteArray cases[] = {
        QByteArray(),
        QByteArray("<html><body>busy</body></html>"),
        QByteArray("{\"error\":1}"),
        heif,
        QByteArray("RIFF\x20\0\0\0WEBPVP8 ", 16) + QByteArray(32, 'x'),
        QByteArray("\x89PNG\r\n\x1A\n", 8) + "image-bytes",
        QByteArray("\xFF\xD8\xFF\xE0", 4) + "rest",
    };
    for (const QByteArray &other : cases) {
        SCOPED_TRACE(other.left(16).toHex(' ').toStdString());
        EXPECT_FALSE(ImageFormats::readableFormat(other).has_value());
        EXPECT_TRUE(ImageFormats::decode(other).isNull());
    }
}
