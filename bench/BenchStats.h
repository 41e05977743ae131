// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include <algorithm>
#include <cstdio>
#include <vector>

// The p-th fraction of the sorted timings (0.5: the median).
inline double percentile(std::vector<double> v, double p) {
    std::sort(v.begin(), v.end());
    return v[std::min(v.size() - 1, static_cast<size_t>(p * static_cast<double>(v.size())))];
}

// One line of figures for a kind of run; returns its median.
inline double printTimings(const char* kind, int width, const std::vector<double>& ms) {
    const double median = percentile(ms, 0.5);
    std::printf("%-*s median %.3f ms   p90 %.3f ms   max %.3f ms   (%zu runs)\n", width, kind, median,
                percentile(ms, 0.9), *std::max_element(ms.begin(), ms.end()), ms.size());
    return median;
}
