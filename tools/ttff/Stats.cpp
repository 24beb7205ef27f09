/*
 * Reduces a list of measured values to count, min, median, mean, 95th percentile, max and sample
 * standard deviation. Each function sorts its own copy of the values.
 */
#include "Stats.h"

#include <algorithm>
#include <cmath>

double Percentile(const std::vector<double>& sorted, double p) {
    if (sorted.empty()) return 0;
    // For five values, p95 gives a rank of 3.8, so the result lies 0.8 of the way from sorted[3]
    // to sorted[4].
    const double rank = p / 100.0 * static_cast<double>(sorted.size() - 1);
    const size_t below = static_cast<size_t>(rank);
    if (below + 1 >= sorted.size()) return sorted.back();
    const double part = rank - static_cast<double>(below);
    return sorted[below] + (sorted[below + 1] - sorted[below]) * part;
}

double Median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return Percentile(values, 50);
}

Summary Summarize(std::vector<double> values) {
    Summary s;
    s.count = static_cast<int>(values.size());
    if (values.empty()) return s;
    std::sort(values.begin(), values.end());
    s.min = values.front();
    s.max = values.back();
    s.median = Percentile(values, 50);
    s.p95 = Percentile(values, 95);
    double sum = 0;
    for (double v : values)
        sum += v;
    s.mean = sum / s.count;
    if (s.count > 1) {
        double squares = 0;
        for (double v : values)
            squares += (v - s.mean) * (v - s.mean);
        s.stddev = std::sqrt(squares / (s.count - 1));
    }
    return s;
}
