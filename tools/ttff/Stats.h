// Summary statistics of a campaign's measures.
#pragma once

#include <vector>

struct Summary {
    int count = 0; // values summarised
    double min = 0, median = 0, mean = 0, p95 = 0, max = 0, stddev = 0;
};

// Percentile p (0 to 100) of sorted values, interpolated linearly between
// the two nearest ranks; 0 for no values.
double Percentile(const std::vector<double>& sorted, double p);
double Median(std::vector<double> values);
// min, median, mean, 95th percentile, max and the sample standard deviation
// (0 for fewer than two values).
Summary Summarize(std::vector<double> values);
