#pragma once

#include <QByteArray>
#include <QImage>

#include <optional>

namespace tessaryn {

// JPEG bytes of an image at a quality from 0 (smallest) to 1 (best); nothing for a null image
// or when the encoder fails. 32-bit images (a screen grab) are read in place, row by row,
// without converting or copying their pixels first. Any thread.
std::optional<QByteArray> encodeJpeg(const QImage &image, double quality);

} // namespace tessaryn
