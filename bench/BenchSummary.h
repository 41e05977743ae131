// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <limits>

// One figure of a benchmark against its limit, printed and, when scripts/bench names a summary file in
// MARVOLEN_BENCH_SUMMARY, appended to it as a tab-separated row: figure, value, unit, anchor, ratio, limit, verdict.
// With an anchor (the same work done by sqlite3, tsql or a plain window in the same run) the limit bounds the ratio
// value / anchor; without one it bounds the value itself. An infinite limit marks a figure shown for reference only:
// its row has no limit and no verdict. Returns whether the limit is met.
inline constexpr double noAnchor = std::numeric_limits<double>::quiet_NaN();
inline constexpr double noLimit = std::numeric_limits<double>::infinity();

inline bool summaryRow(const char* figure, double value, const char* unit, double anchor, double limit) {
    const bool anchored = !std::isnan(anchor);
    const double ratio = anchored && anchor > 0 ? value / anchor : noAnchor;
    const double judged = anchored ? ratio : value;
    const bool met = value >= 0 && !std::isnan(judged) && judged <= limit;
    const bool judgedAtAll = !std::isinf(limit);
    const char* verdict = !judgedAtAll ? "" : met ? "met" : "NOT MET";
    if (!judgedAtAll && anchored)
        std::printf("%-58s %10.3f %-3s anchor %10.3f  ratio %.3f\n", figure, value, unit, anchor, ratio);
    else if (!judgedAtAll)
        std::printf("%-58s %10.3f %-3s\n", figure, value, unit);
    else if (anchored)
        std::printf("%-58s %10.3f %-3s anchor %10.3f  ratio %.3f  (limit %.2fx) %s\n", figure, value, unit, anchor,
                    ratio, limit, verdict);
    else
        std::printf("%-58s %10.3f %-3s (limit %.3f) %s\n", figure, value, unit, limit, verdict);
    std::fflush(stdout);
    if (const char* path = std::getenv("MARVOLEN_BENCH_SUMMARY"); path && *path) {
        if (FILE* f = std::fopen(path, "a")) {
            if (!judgedAtAll && anchored)
                std::fprintf(f, "%s\t%.3f\t%s\t%.3f\t%.3f\t-\t-\n", figure, value, unit, anchor, ratio);
            else if (!judgedAtAll)
                std::fprintf(f, "%s\t%.3f\t%s\t-\t-\t-\t-\n", figure, value, unit);
            else if (anchored)
                std::fprintf(f, "%s\t%.3f\t%s\t%.3f\t%.3f\t%.2fx\t%s\n", figure, value, unit, anchor, ratio, limit,
                             verdict);
            else
                std::fprintf(f, "%s\t%.3f\t%s\t-\t-\t%.3f\t%s\n", figure, value, unit, limit, verdict);
            std::fclose(f);
        }
    }
    return met || !judgedAtAll;
}
