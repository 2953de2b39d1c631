#include "look/SoftShadow.h"

#include <QPainter>

#include <algorithm>
#include <vector>

namespace tessaryn {

namespace {

// Three box blurs of the alpha channel approximate a Gaussian.
void blurAlpha(QImage &image, int radius)
{
    if (radius < 1)
        return;
    const int w = image.width(), h = image.height();
    const int box = std::max(1, radius / 2);
    const int span = 2 * box + 1;
    std::vector<int> line(std::max(w, h));
    auto pass = [&](bool horizontal) {
        const int outer = horizontal ? h : w, inner = horizontal ? w : h;
        for (int o = 0; o < outer; ++o) {
            auto pixel = [&](int i) -> QRgb & {
                return horizontal ? reinterpret_cast<QRgb *>(image.scanLine(o))[i]
                                  : reinterpret_cast<QRgb *>(image.scanLine(i))[o];
            };
            for (int i = 0; i < inner; ++i)
                line[i] = qAlpha(pixel(i));
            int sum = 0;
            for (int i = -box; i <= box; ++i)
                sum += line[std::clamp(i, 0, inner - 1)];
            for (int i = 0; i < inner; ++i) {
                const int a = sum / span;
                pixel(i) = qRgba(a, a, a, a);
                sum += line[std::min(i + box + 1, inner - 1)] - line[std::max(i - box, 0)];
            }
        }
    };
    for (int round = 0; round < 3; ++round) {
        pass(true);
        pass(false);
    }
}

} // namespace

QImage blurredRoundedRect(const QSizeF &shape, qreal cornerRadius, qreal blurRadius, qreal margin)
{
    const QSize size(qCeil(shape.width() + 2 * margin), qCeil(shape.height() + 2 * margin));
    QImage image(size, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    {
        QPainter p(&image);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        p.setBrush(Qt::white);
        p.drawRoundedRect(QRectF(QPointF(margin, margin), shape), cornerRadius, cornerRadius);
    }
    blurAlpha(image, int(blurRadius));
    return image;
}

SoftGlow::SoftGlow(QQuickItem *parent) : QQuickPaintedItem(parent) {}

void SoftGlow::setColor(const QColor &color)
{
    if (m_color != color) {
        m_color = color;
        update();
        Q_EMIT changed();
    }
}

void SoftGlow::setBlurRadius(qreal radius)
{
    if (!qFuzzyCompare(m_blur, radius)) {
        m_blur = radius;
        m_maskSize = {};
        update();
        Q_EMIT changed();
    }
}

void SoftGlow::setShapeRadius(qreal radius)
{
    if (!qFuzzyCompare(m_shapeRadius, radius)) {
        m_shapeRadius = radius;
        m_maskSize = {};
        update();
        Q_EMIT changed();
    }
}

void SoftGlow::paint(QPainter *painter)
{
    if (m_color.alpha() == 0)
        return;
    // The item's bounds include the spread; the shape sits `blurRadius` in from each side.
    const QSize size(qCeil(width()), qCeil(height()));
    if (size != m_maskSize) {
        const QSizeF shape(width() - 2 * m_blur, height() - 2 * m_blur);
        if (shape.width() <= 0 || shape.height() <= 0)
            return;
        m_mask = blurredRoundedRect(shape, m_shapeRadius, m_blur, m_blur);
        m_maskSize = size;
    }
    QImage tinted(m_mask.size(), QImage::Format_ARGB32_Premultiplied);
    tinted.fill(m_color);
    {
        QPainter p(&tinted);
        p.setCompositionMode(QPainter::CompositionMode_DestinationIn);
        p.drawImage(0, 0, m_mask);
    }
    painter->drawImage(0, 0, tinted);
}

} // namespace tessaryn
