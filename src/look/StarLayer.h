#pragma once

#include <QList>
#include <QPointF>

#include <cstdint>

namespace tessaryn {

// A 64-bit linear congruential generator; the same seed gives the same outputs everywhere.
class SeededRandomGenerator {
public:
    explicit SeededRandomGenerator(uint64_t seed) : m_state(seed) {}
    uint64_t next()
    {
        m_state = m_state * 6364136223846793005ULL + 1442695040888963407ULL;
        return m_state;
    }

private:
    uint64_t m_state;
};

// An integer uniform over 0 ... 2^53 (both ends), by multiply-and-reject.
uint64_t drawUnitInteger(SeededRandomGenerator &generator);
inline constexpr uint64_t unitIntegerTop = uint64_t(1) << 53;

struct Star {
    QPointF topLeft;
    double diameter = 0;
    double opacity = 0;
};

// One layer of the starfield: stars placed from a seed, so every render of the same size
// draws the same stars; positions are fractions of the size, diameters and opacities are not.
struct StarLayer {
    int starCount = 0;
    double sizeLower = 0, sizeUpper = 0;
    double opacityLower = 0, opacityUpper = 0;
    uint64_t seed = 0;

    QList<Star> stars(double width, double height) const;
};

} // namespace tessaryn
