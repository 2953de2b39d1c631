#include "platform/JpegEncoder.h"

#include <QImage>
#include <QPainter>

#include <gtest/gtest.h>

#include <cstdlib>

using namespace tessaryn;

namespace {
bool near(QRgb a, QRgb b)
{
    return std::abs(qRed(a) - qRed(b)) < 24 && std::abs(qGreen(a) - qGreen(b)) < 24 && std::abs(qBlue(a) - qBlue(b)) < 24;
}
} // namespace

TEST(JpegEncoder, EncodesEveryFormatWithItsColoursInPlace)
{
    // Four bands of colour; a padded row (width 33) and an alpha channel where the format has one.
    QImage source(33, 40, QImage::Format_RGB32);
    const QRgb colours[] = {qRgb(220, 30, 30), qRgb(30, 200, 40), qRgb(30, 40, 210), qRgb(240, 240, 240)};
    QPainter painter(&source);
    for (int band = 0; band < 4; ++band)
        painter.fillRect(0, band * 10, 33, 10, QColor(colours[band]));
    painter.end();

    for (const QImage::Format format : {QImage::Format_RGB32, QImage::Format_ARGB32, QImage::Format_RGB888,
                                        QImage::Format_ARGB32_Premultiplied, QImage::Format_Grayscale8}) {
        SCOPED_TRACE(int(format));
        const QImage image = source.convertToFormat(format);
        const auto jpeg = encodeJpeg(image, 0.9);
        ASSERT_TRUE(jpeg);
        EXPECT_TRUE(jpeg->startsWith("\xff\xd8"));
        const QImage decoded = QImage::fromData(*jpeg, "JPEG");
        ASSERT_EQ(decoded.size(), image.size());
        for (int band = 0; band < 4; ++band) {
            const QRgb expected = image.pixel(16, band * 10 + 5);
            EXPECT_TRUE(near(decoded.pixel(16, band * 10 + 5), expected)) << band;
        }
    }
    // A grab whose unused top byte holds anything encodes the same colours.
    QImage untidy = source.copy();
    for (int y = 0; y < untidy.height(); ++y) {
        auto *line = reinterpret_cast<quint32 *>(untidy.scanLine(y));
        for (int x = 0; x < untidy.width(); ++x)
            line[x] &= 0x00ffffffu;
    }
    EXPECT_EQ(encodeJpeg(untidy, 0.7), encodeJpeg(source, 0.7));

    // Lower quality, fewer bytes; nothing for nothing.
    EXPECT_LT(encodeJpeg(source, 0.3)->size(), encodeJpeg(source, 1.0)->size());
    EXPECT_FALSE(encodeJpeg(QImage(), 0.7));
}
