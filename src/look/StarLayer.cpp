#include "look/StarLayer.h"

namespace tessaryn {

uint64_t drawUnitInteger(SeededRandomGenerator &generator)
{
    constexpr uint64_t bound = unitIntegerTop + 1;
    constexpr uint64_t threshold = (0 - bound) % bound; // (2^64 - bound) mod bound
    for (;;) {
        const unsigned __int128 product = static_cast<unsigned __int128>(generator.next()) * bound;
        if (static_cast<uint64_t>(product) >= threshold)
            return static_cast<uint64_t>(product >> 64);
    }
}

namespace {

double unit(uint64_t r)
{
    return static_cast<double>(r) / static_cast<double>(unitIntegerTop);
}

double inRange(uint64_t r, double lower, double upper)
{
    return r == unitIntegerTop ? upper : lower + (upper - lower) * unit(r);
}

} // namespace

QList<Star> StarLayer::stars(double width, double height) const
{
    QList<Star> result;
    if (starCount <= 0)
        return result;
    result.reserve(starCount);
    SeededRandomGenerator generator(seed);
    for (int i = 0; i < starCount; ++i) {
        Star star;
        const double x = unit(drawUnitInteger(generator)) * width;
        const double y = unit(drawUnitInteger(generator)) * height;
        star.topLeft = QPointF(x, y);
        star.diameter = inRange(drawUnitInteger(generator), sizeLower, sizeUpper);
        star.opacity = inRange(drawUnitInteger(generator), opacityLower, opacityUpper);
        result.append(star);
    }
    return result;
}

} // namespace tessaryn
