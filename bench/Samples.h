#pragma once

// Figures of repeated measurements: the median and the spread around it (the lowest and the
// highest sample, and the middle half between the quartiles).
#include <QString>

#include <algorithm>
#include <cstdio>
#include <vector>

namespace tessaryn::bench {

struct Samples {
    std::vector<double> values;

    void add(double value) { values.push_back(value); }
    bool empty() const { return values.empty(); }
    std::size_t size() const { return values.size(); }

    double quantile(double q) const
    {
        if (values.empty())
            return 0;
        std::vector<double> sorted = values;
        std::sort(sorted.begin(), sorted.end());
        const double at = q * double(sorted.size() - 1);
        const std::size_t below = std::size_t(at);
        const std::size_t above = std::min(below + 1, sorted.size() - 1);
        return sorted[below] + (sorted[above] - sorted[below]) * (at - double(below));
    }
    double median() const { return quantile(0.5); }
    double min() const { return quantile(0); }
    double max() const { return quantile(1); }

    // "12.3 ms (n 15, quartiles 11.9-12.8, range 11.2-14.0)"
    QString describe(const char *unit, int decimals = 1) const
    {
        if (values.empty())
            return QStringLiteral("no samples");
        return QStringLiteral("%1 %2 (n %3, quartiles %4-%5, range %6-%7)")
            .arg(median(), 0, 'f', decimals)
            .arg(QLatin1String(unit))
            .arg(values.size())
            .arg(quantile(0.25), 0, 'f', decimals)
            .arg(quantile(0.75), 0, 'f', decimals)
            .arg(min(), 0, 'f', decimals)
            .arg(max(), 0, 'f', decimals);
    }
};

// One line "label: figure (goal)" on standard output.
inline void report(const char *label, const Samples &samples, const char *unit, const char *goal, int decimals = 1)
{
    std::printf("%-58s %s%s%s\n", label, qPrintable(samples.describe(unit, decimals)), goal ? "  goal " : "",
                goal ? goal : "");
    std::fflush(stdout);
}

// The machine's load average over the last minute, to print beside the figures: other work on
// the machine moves them.
inline double loadAverage()
{
    double load = -1;
    if (FILE *f = std::fopen("/proc/loadavg", "r")) {
        if (std::fscanf(f, "%lf", &load) != 1)
            load = -1;
        std::fclose(f);
    }
    return load;
}

} // namespace tessaryn::bench
