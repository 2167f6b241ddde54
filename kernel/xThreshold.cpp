/*
 * Computes automatic thresholds from a 256-level histogram and maps method keys to methods.
 * Threshold first takes the occupied range and its exact totals with Occupied, refuses empty and
 * one-level histograms, then hands the range to one method, each working only within lo..hi. The
 * method table serves the lookup, listing and parsing functions. BandFromThreshold turns a
 * threshold into an inclusive band over the picture's gray range.
 */
#include "kernel/xThreshold.h"

#include <cmath>
#include <utility>

namespace {

// Listed in the order of the enumeration; ThresholdMethodInfo searches this table and the key
// functions walk it in this order.
constexpr std::array<TThresholdMethodInfo, 6> Methods{{
    {TThresholdMethod::Otsu, "otsu", "Otsu"},
    {TThresholdMethod::Triangle, "triangle", "Triangle"},
    {TThresholdMethod::Li, "li", "Li"},
    {TThresholdMethod::Isodata, "isodata", "Isodata"},
    {TThresholdMethod::Mean, "mean", "Mean"},
    {TThresholdMethod::Minimum, "minimum", "Minimum"},
}};

constexpr std::int32_t LiMaxIterations = 1000;
constexpr std::int32_t MinimumMaxIterations = 10000;

// The occupied range of a histogram and its exact totals.
struct TRange {
    std::int32_t Lo = 0;
    std::int32_t Hi = -1;     // Lo > Hi: empty
    std::uint64_t Count = 0;  // pixels
    std::uint64_t Sum = 0;    // sum of count x level
};

TRange Occupied(const THistogram& h) {
    TRange r;
    for (std::int32_t v = 0; v < 256; ++v) {
        if (h[v] == 0) continue;
        // The first occupied level is recorded only while the range is still empty (Hi < Lo).
        if (r.Hi < r.Lo) r.Lo = v;
        r.Hi = v;
        r.Count += h[v];
        r.Sum += h[v] * static_cast<std::uint64_t>(v);
    }
    return r;
}

double Ratio(std::uint64_t a, std::uint64_t b) { return static_cast<double>(a) / static_cast<double>(b); }

double Otsu(const THistogram& h, const TRange& r) {
    std::uint64_t w0 = 0, s0 = 0;
    double best = -1.0;
    std::int32_t at = r.Lo;
    // t stops before Hi so that both classes are non-empty: w0 holds h[lo] > 0 and w1 holds h[hi]
    // > 0, and neither mean divides by zero. Strict > keeps the first maximum on ties.
    for (std::int32_t t = r.Lo; t < r.Hi; ++t) {
        w0 += h[t];
        s0 += h[t] * static_cast<std::uint64_t>(t);
        const std::uint64_t w1 = r.Count - w0;
        const double d = Ratio(s0, w0) - Ratio(r.Sum - s0, w1);
        // The counts are converted before multiplying, since the product of two large counts can
        // exceed 64 bits.
        const double v = (static_cast<double>(w0) * static_cast<double>(w1)) * (d * d);
        if (v > best) {
            best = v;
            at = t;
        }
    }
    return at;
}

double Triangle(const THistogram& h, const TRange& r) {
    const std::int32_t n = r.Hi - r.Lo + 1;
    std::int32_t peakAt = 0;
    for (std::int32_t i = 1; i < n; ++i)
        if (h[r.Lo + i] > h[r.Lo + peakAt]) peakAt = i;
    const std::uint64_t peak = h[r.Lo + peakAt];
    // Work from the far end of the longer tail: bin i of the tail is level lo + i, or
    // hi - i when the bright tail is the longer one.
    const bool flip = peakAt < (n - 1) - peakAt;
    const std::int32_t width = flip ? n - 1 - peakAt : peakAt;
    auto bin = [&](std::int32_t i) { return h[flip ? r.Hi - i : r.Lo + i]; };
    // Below 2^32 the peak's square plus width squared fits 64 bits, so the sum is exact before its
    // one conversion; larger peaks are summed in double.
    const double squares = peak <= 0xFFFFFFFFu
                               ? static_cast<double>(peak * peak + static_cast<std::uint64_t>(width) * width)
                               : static_cast<double>(peak) * static_cast<double>(peak) +
                                     static_cast<double>(width) * static_cast<double>(width);
    const double norm = std::sqrt(squares);
    const double height = static_cast<double>(peak) / norm;
    const double run = static_cast<double>(width) / norm;
    std::int32_t at = 0;
    double best = 0.0;
    // width is at least 1, since n >= 2 and the peak at worst lies at one end; i == 0 takes the
    // first bin even when every length is negative, so at is always set.
    for (std::int32_t i = 0; i < width; ++i) {
        const double length = height * static_cast<double>(i) - run * static_cast<double>(bin(i));
        if (i == 0 || length > best) {
            best = length;
            at = i;
        }
    }
    return flip ? r.Hi - at : r.Lo + at;
}

std::optional<double> Li(const THistogram& h, const TRange& r) {
    // Levels shifted by lo; the shifted sum is exact.
    const std::uint64_t shiftedSum = r.Sum - r.Count * static_cast<std::uint64_t>(r.Lo);
    const double tolerance = 0.5;
    double next = Ratio(shiftedSum, r.Count);
    // current starts one tolerance below the lowest shifted level, so the loop runs at least once
    // (next >= 0).
    double current = -2 * tolerance;
    for (std::int32_t k = 0; std::fabs(next - current) > tolerance; ++k) {
        if (k == LiMaxIterations) return std::nullopt;
        current = next;
        std::uint64_t nb = 0, sb = 0;
        // Background is the shifted levels v <= current, compared in double: current 3.7 takes v =
        // 0..3.
        for (std::int32_t v = 0; v <= r.Hi - r.Lo && static_cast<double>(v) <= current; ++v) {
            nb += h[r.Lo + v];
            sb += h[r.Lo + v] * static_cast<std::uint64_t>(v);
        }
        if (nb == r.Count) return std::nullopt;  // no foreground: not reached (t < the top level)
        const double meanBack = Ratio(sb, nb);
        const double meanFore = Ratio(shiftedSum - sb, r.Count - nb);
        next = meanBack == 0.0 ? 0.0 : (meanBack - meanFore) / (std::log(meanBack) - std::log(meanFore));
    }
    // The shift is undone once, on the converged value.
    return next + r.Lo;
}

std::optional<double> Isodata(const THistogram& h, const TRange& r) {
    std::uint64_t nl = 0, sl = 0;
    for (std::int32_t t = r.Lo; t < r.Hi; ++t) {
        nl += h[t];
        sl += h[t] * static_cast<std::uint64_t>(t);
        const double lower = Ratio(sl, nl);
        const double higher = Ratio(r.Sum - sl, r.Count - nl);
        // E.g. one pixel at 0 and one at 10: the distance is 5 - t, first in [0, 1) at t = 5.
        const double distance = (lower + higher) / 2.0 - static_cast<double>(t);
        if (distance >= 0 && distance < 1) return t;
    }
    return std::nullopt;  // not reached: the distance falls by at most 1 from above 0 at lo to below 1 at hi - 1
}

// One pass of the 3-point mean over x[0..n-1] as scipy's uniform_filter1d makes it: the
// ends reflected (x[-1] = x[0], x[n] = x[n-1]), a running sum.
void Smooth(std::array<double, 256>& x, std::int32_t n) {
    // e is x with one reflected value at each end, so the window of x[i] is e[i], e[i + 1], e[i +
    // 2].
    std::array<double, 258> e{};
    e[0] = x[0];
    for (std::int32_t i = 0; i < n; ++i) e[i + 1] = x[i];
    e[n + 1] = x[n - 1];
    // The running sum adds the entering value and drops the leaving one instead of summing each
    // window afresh, which fixes the rounding of every output.
    double sum = (e[0] + e[1]) + e[2];
    x[0] = sum / 3.0;
    for (std::int32_t i = 1; i < n; ++i) {
        sum += e[i + 2] - e[i - 1];
        x[i] = sum / 3.0;
    }
}

// The local maxima of x[0..n-1] (see the header): their count, capped at 3, and the first two.
std::int32_t Maxima(const std::array<double, 256>& x, std::int32_t n, std::array<std::int32_t, 2>& first) {
    std::int32_t count = 0;
    bool rising = true;
    // Scanning stops at a third maximum, as only "fewer than three" and the first two matter.
    // Equal neighbours keep the current direction, so a plateau that then falls counts once, at
    // its last bin; bin 0 counts when the values fall right after it; a rise still going at the
    // end counts nothing.
    for (std::int32_t i = 0; i + 1 < n && count < 3; ++i) {
        if (rising) {
            if (x[i + 1] < x[i]) {
                rising = false;
                if (count < 2) first[count] = i;
                ++count;
            }
        } else if (x[i + 1] > x[i]) {
            rising = true;
        }
    }
    return count;
}

std::optional<double> Minimum(const THistogram& h, const TRange& r) {
    const std::int32_t n = r.Hi - r.Lo + 1;
    std::array<double, 256> x{};
    for (std::int32_t i = 0; i < n; ++i) x[i] = static_cast<double>(h[r.Lo + i]);
    std::array<std::int32_t, 2> peaks{};
    std::int32_t count = 0, pass = 0;
    // Each pass smooths the previous pass's output in place.
    for (; pass < MinimumMaxIterations; ++pass) {
        Smooth(x, n);
        count = Maxima(x, n, peaks);
        // pass is left as the 0-based index of the pass with fewer than three maxima, or
        // MinimumMaxIterations when none had, so index 9999, the last allowed pass, is refused
        // below.
        if (count < 3) break;
    }
    // scikit-image refuses a result found on its last allowed pass as well.
    if (count != 2 || pass >= MinimumMaxIterations - 1) return std::nullopt;
    // The lowest smoothed value between the two maxima, both included; strict < keeps the first on
    // ties.
    std::int32_t at = peaks[0];
    for (std::int32_t i = peaks[0] + 1; i <= peaks[1]; ++i)
        if (x[i] < x[at]) at = i;
    return r.Lo + at;
}

// ASCII letters only; the table's keys are all lower-case, so only the input is lowered.
char Lower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

}  // namespace

const std::array<TThresholdMethodInfo, 6>& ThresholdMethods() { return Methods; }

const TThresholdMethodInfo& ThresholdMethodInfo(TThresholdMethod method) {
    for (const TThresholdMethodInfo& m : Methods)
        if (m.Method == method) return m;
    return Methods[0];  // not reached: every enumerator has its entry
}

std::string ThresholdMethodKeys() {
    std::string keys;
    for (const TThresholdMethodInfo& m : Methods) keys += (keys.empty() ? "" : ", ") + std::string(m.Key);
    return keys;
}

bool ParseThresholdMethod(std::string_view key, TThresholdMethod& method) {
    for (const TThresholdMethodInfo& m : Methods) {
        const std::string_view k = m.Key;
        // Keys of another length are skipped before comparing letters.
        if (k.size() != key.size()) continue;
        bool same = true;
        for (std::size_t i = 0; i < k.size() && same; ++i) same = Lower(key[i]) == k[i];
        if (same) {
            method = m.Method;
            return true;
        }
    }
    return false;
}

std::optional<double> Threshold(TThresholdMethod method, const THistogram& hist) {
    const TRange r = Occupied(hist);
    // Lo >= Hi covers both the empty range (Lo 0, Hi -1) and a single level, so every method below
    // sees at least two occupied levels.
    if (r.Lo >= r.Hi) return std::nullopt;  // empty, or a single level
    switch (method) {
    case TThresholdMethod::Otsu: return Otsu(hist, r);
    case TThresholdMethod::Triangle: return Triangle(hist, r);
    case TThresholdMethod::Li: return Li(hist, r);
    case TThresholdMethod::Isodata: return Isodata(hist, r);
    case TThresholdMethod::Mean: return Ratio(r.Sum, r.Count);
    case TThresholdMethod::Minimum: return Minimum(hist, r);
    }
    // Reached only for a value outside the enumerators.
    return std::nullopt;
}

// Repeats Threshold's range tests in its order; past them, a Minimum failure is reported as
// missing maxima and any other method's failure as non-convergence.
std::string NoThresholdReason(TThresholdMethod method, const THistogram& hist) {
    const TRange r = Occupied(hist);
    if (r.Lo > r.Hi) return "no pixels";
    if (r.Lo == r.Hi) return "a single gray level";
    if (method == TThresholdMethod::Minimum) return "no two maxima, however smoothed";
    return "no converging threshold";
}

TAutoBand BandFromThreshold(double t, bool dark, std::int32_t bottom, std::int32_t top) {
    if (bottom > top) std::swap(bottom, top);
    // A single level: the band is that level, whatever t is.
    if (bottom == top) return {bottom, top};
    // floor(t) in bottom .. top - 1 (NaN fails the first test and becomes bottom).
    double k = std::floor(t);
    if (!(k >= bottom)) k = bottom;
    if (k > static_cast<double>(top) - 1) k = static_cast<double>(top) - 1;
    const auto level = static_cast<std::int32_t>(k);
    // E.g. t 121.4 over 0..255: level 121, bright band 122..255, dark band 0..121; the two bands
    // never overlap and together cover bottom..top.
    return dark ? TAutoBand{bottom, level} : TAutoBand{level + 1, top};
}
