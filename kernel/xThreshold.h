#pragma once
// Automatic thresholds: pure functions of a histogram of the 256 gray levels.
//
// Each method gives a threshold t as the field defines it: foreground = levels > t. The
// definitions are the published ones as scikit-image 0.19 implements them for integer
// images, whose histogram has one bin per level from the darkest level present (lo) to the
// brightest (hi), empty levels in between included. Every method works on that range only.
// Sums of counts and of count x level are exact integers (so means are one correctly
// rounded division); the rest is IEEE double, each operation rounded, in scikit-image's
// order, so that every method gives scikit-image's very value, except that Li's may differ
// in the last bits (numpy's logarithm and the C library's can differ by an ulp).
//
//   Otsu      the level t in lo..hi-1 that maximises the between-class variance
//             (w0 * w1) * (m0 - m1)^2, where w0, m0 are the count and mean of levels <= t and
//             w1, m1 those of levels > t; the first such level on ties (Otsu 1979).
//   Triangle  the line from the histogram's peak (its first highest bin) to the far end of
//             the longer tail (the dark one when both are as long); t is the level of that tail, between the tail's end
//             (included) and the peak (excluded), whose bin lies farthest below the line,
//             the first one counted from the tail's end on ties (Zack, Rogers & Latt 1977;
//             scikit-image's normalised length, without ImageJ's constant).
//   Li        iterative minimum cross entropy (Li & Tam 1998), on levels shifted so that
//             lo is 0: t0 = the mean level; then t(k+1) = (mb - mf) / (ln mb - ln mf) with mb,
//             mf the means of the levels <= t(k) and > t(k), until |t(k+1) - t(k)| <= 0.5
//             (the tolerance for integer images); t = t(last) + lo. A background mean of 0
//             gives t(k+1) = 0 (the value of the formula with ln 0 = -inf). scikit-image has no
//             bound on the iterations; here a run that has not converged after 1000 of them
//             (it could only cycle) gives no threshold.
//   Isodata   the iterative intermeans (Ridler & Calvard 1978), as the fixed point: the
//             smallest level t in lo..hi-1 with 0 <= (ml + mh) / 2 - t < 1, ml the mean of the
//             levels <= t and mh that of the levels > t (the distance one bin width, 1).
//             scikit-image accumulates the counts in float32; here they are exact, which is
//             the same below 2^24 pixels.
//   Mean      the mean level.
//   Minimum   the histogram (as doubles, lo..hi) smoothed by the 3-point mean (scipy's
//             uniform_filter1d: mode "reflect", a running sum: s += x[i+1] - x[i-2], out =
//             s / 3) until it has fewer than three local maxima, at most 10000 times (at least
//             once); it must then have exactly two, m0 < m1, and have needed fewer than 10000
//             passes; t = the first level of the lowest smoothed value in m0..m1 (Prewitt &
//             Mendelsohn 1966). A local maximum is the last bin of a rise: scanning up, the
//             bin i where the values, last seen rising (or at the start), fall at i + 1.
//
// Every method gives no threshold for an empty histogram or one with a single level.
#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

// Count of pixels per gray level.
using THistogram = std::array<std::uint64_t, 256>;

enum class TThresholdMethod { Otsu, Triangle, Li, Isodata, Mean, Minimum };

// One method: its key for the console and morvex-cli ("otsu") and its display name ("Otsu").
struct TThresholdMethodInfo {
    TThresholdMethod Method;
    const char* Key;
    const char* Name;
};

// Every method, in the order of the enumeration; the console, morvex-cli and the desktop
// program list them from here.
const std::array<TThresholdMethodInfo, 6>& ThresholdMethods();
// The entry of a method.
const TThresholdMethodInfo& ThresholdMethodInfo(TThresholdMethod method);
// The keys joined by ", ": "otsu, triangle, li, isodata, mean, minimum".
std::string ThresholdMethodKeys();
// The method whose key is `key`, compared without letter case; false (method untouched)
// when there is none.
bool ParseThresholdMethod(std::string_view key, TThresholdMethod& method);

// The threshold t (foreground = levels > t), or nullopt when the method gives none: an
// empty histogram, a single level, Minimum finding no two maxima, Li not converging.
std::optional<double> Threshold(TThresholdMethod method, const THistogram& hist);
// Why Threshold gives nullopt for this histogram, worded to follow "the zone has" (or "the
// histogram has"): "no pixels", "a single gray level", "no two maxima, however smoothed",
// "no converging threshold". Meaningless when Threshold gives a value.
std::string NoThresholdReason(TThresholdMethod method, const THistogram& hist);

// A band of gray levels, both included.
struct TAutoBand {
    std::int32_t Min;
    std::int32_t Max;
};

// The band of a threshold t over the levels bottom..top (the picture's GrayMin..GrayMax):
// bright features floor(t) + 1 .. top, dark features bottom .. floor(t). floor(t) is first
// clamped to bottom .. top - 1, so that both bands are non-empty and together make up
// bottom..top (a t below bottom or NaN counts as bottom, one at or above top as top - 1).
// With bottom >= top (a single level) the band is that level, bottom..bottom; bottom and
// top are swapped first when given in the wrong order. Min <= Max always.
TAutoBand BandFromThreshold(double t, bool dark, std::int32_t bottom, std::int32_t top);
