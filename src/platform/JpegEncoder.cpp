#include "platform/JpegEncoder.h"

#include <QBuffer>
#include <QImageWriter>
#include <QSysInfo>

#include <csetjmp>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include <jpeglib.h>

namespace tessaryn {

namespace {

struct ErrorManager {
    jpeg_error_mgr base;
    std::jmp_buf escape;
};

[[noreturn]] void leave(j_common_ptr info)
{
    std::longjmp(reinterpret_cast<ErrorManager *>(info->err)->escape, 1);
}

void quiet(j_common_ptr, int) {}

// Compresses height rows of width 32-bit pixels (blue, green, red, unused in memory) into
// *out / *outSize (malloc'ed by the library). Only plain data lives in this frame, so the
// long jump out of the library on an error skips no destructor.
bool compressRows(JSAMPROW *rows, int width, int height, int quality, unsigned char **out,
                  unsigned long *outSize)
{
    jpeg_compress_struct info;
    ErrorManager errors;
    info.err = jpeg_std_error(&errors.base);
    errors.base.error_exit = leave;
    errors.base.emit_message = quiet;
    if (setjmp(errors.escape)) {
        jpeg_destroy_compress(&info);
        return false;
    }
    jpeg_create_compress(&info);
    jpeg_mem_dest(&info, out, outSize);
    info.image_width = JDIMENSION(width);
    info.image_height = JDIMENSION(height);
    info.input_components = 4;
    info.in_color_space = JCS_EXT_BGRX;
    jpeg_set_defaults(&info);
    jpeg_set_quality(&info, quality, TRUE);
    // The fast integer transform: at the qualities a screenshot is sent with it differs from
    // the exact one by less than the quantisation itself, in about two thirds of the time.
    if (quality <= 90)
        info.dct_method = JDCT_IFAST;
    jpeg_start_compress(&info, TRUE);
    while (info.next_scanline < info.image_height) {
        JSAMPROW *next = rows + info.next_scanline;
        jpeg_write_scanlines(&info, next, info.image_height - info.next_scanline);
    }
    jpeg_finish_compress(&info);
    jpeg_destroy_compress(&info);
    return true;
}

std::optional<QByteArray> throughImageWriter(const QImage &image, int quality)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, "jpeg");
    writer.setQuality(quality);
    if (!writer.write(image) || bytes.isEmpty())
        return std::nullopt;
    return bytes;
}

} // namespace

std::optional<QByteArray> encodeJpeg(const QImage &image, double quality)
{
    if (image.isNull())
        return std::nullopt;
    const int q = qBound(0, int(quality * 100 + 0.5), 100);
    // 0xAARRGGBB words are blue, green, red, alpha in a little-endian memory. An alpha channel
    // is dropped, as the JPEG writer drops it.
    const QImage::Format format = image.format();
    const bool direct = QSysInfo::ByteOrder == QSysInfo::LittleEndian
                        && (format == QImage::Format_RGB32 || format == QImage::Format_ARGB32);
    if (!direct)
        return throughImageWriter(image, q);

    std::vector<JSAMPROW> rows(size_t(image.height()));
    for (int y = 0; y < image.height(); ++y)
        rows[size_t(y)] = const_cast<JSAMPROW>(image.constScanLine(y));
    unsigned char *out = nullptr;
    unsigned long outSize = 0;
    const bool ok = compressRows(rows.data(), image.width(), image.height(), q, &out, &outSize);
    std::optional<QByteArray> result;
    if (ok && out && outSize > 0)
        result = QByteArray(reinterpret_cast<const char *>(out), qsizetype(outSize));
    std::free(out);
    return result;
}

} // namespace tessaryn
