// Separable cubic B-spline resampling of 8-bit gray images.
//
// Destination pixel d (per axis) has its centre at source position c = (d + 0.5)/s - 0.5, s the
// scale. It takes the source pixels i within the filter's support, weighted B((i - c)·f) with
// f = min(s, 1): the kernel keeps its radius of 2 source pixels when enlarging and is widened
// by 1/s when shrinking, so every source pixel contributes. Pixels beyond the edges repeat the
// edge pixel, and each destination pixel's weights are normalised to sum 1. The result is
// rounded to the nearest level (halves to even) and clamped to 0..255.
//
// Weight tables are built once per axis. Rows are filtered horizontally into a float row, and
// each filtered row is added at once into the few destination rows that use it, so the
// memory needed is a handful of rows whatever the scale. A rectangle of the destination reads
// only the source rows and columns its taps reach, so parts of the destination (the visible
// part of a zoomed picture, or bands of rows on separate threads) come out exactly as the
// whole does.
#include "platform/Resample.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <exception>
#include <thread>
#include <vector>

namespace {

double BSpline(double t) {
    t = std::fabs(t);
    if (t < 1.0) return 2.0 / 3.0 - t * t + t * t * t / 2.0;
    if (t < 2.0) {
        const double u = 2.0 - t;
        return u * u * u / 6.0;
    }
    return 0.0;
}

// The source indices and weights of every destination index along one axis. Destination
// index d reads Count[d] consecutive source indices from First[d], with weights from
// Weights[Offset[d]] on. Taps beyond the edges are folded onto the edge pixels.
struct TTaps {
    std::vector<std::int32_t> First, Count;
    std::vector<std::size_t> Offset;
    std::vector<float> Weights;

    std::int32_t Last(std::int32_t d) const { return First[d] + Count[d] - 1; }
};

TTaps MakeTaps(std::int32_t srcN, std::int32_t dstN) {
    TTaps taps;
    taps.First.resize(dstN);
    taps.Count.resize(dstN);
    taps.Offset.resize(dstN);
    const double scale = static_cast<double>(dstN) / srcN;
    const double squeeze = std::min(scale, 1.0);
    const double radius = 2.0 / squeeze;
    std::vector<double> w;
    // The second half mirrors the first exactly, so a mirrored image gives a mirrored result.
    const std::int32_t half = (dstN + 1) / 2;
    std::vector<std::vector<float>> firstHalf(half);
    for (std::int32_t d = 0; d < half; ++d) {
        // (d + 0.5)·srcN/dstN - 0.5 from an exact integer numerator: one rounding only, so
        // the middle pixel of an odd size is centred exactly.
        const double centre = static_cast<double>((2 * static_cast<std::int64_t>(d) + 1) * srcN - dstN) /
                              (2.0 * dstN);
        const auto lo = static_cast<std::int64_t>(std::ceil(centre - radius));
        const auto hi = static_cast<std::int64_t>(std::floor(centre + radius));
        const std::int64_t first = std::clamp<std::int64_t>(lo, 0, srcN - 1);
        const std::int64_t last = std::clamp<std::int64_t>(hi, 0, srcN - 1);
        w.assign(static_cast<std::size_t>(last - first + 1), 0.0);
        double sum = 0.0;
        for (std::int64_t i = lo; i <= hi; ++i) {
            const double b = BSpline((static_cast<double>(i) - centre) * squeeze);
            w[static_cast<std::size_t>(std::clamp<std::int64_t>(i, 0, srcN - 1) - first)] += b;
            sum += b;
        }
        taps.First[d] = static_cast<std::int32_t>(first);
        taps.Count[d] = static_cast<std::int32_t>(w.size());
        firstHalf[d].resize(w.size());
        for (std::size_t k = 0; k < w.size(); ++k) firstHalf[d][k] = static_cast<float>(w[k] / sum);
    }
    for (std::int32_t d = half; d < dstN; ++d) {
        const std::int32_t m = dstN - 1 - d;
        taps.First[d] = srcN - 1 - taps.Last(m);
        taps.Count[d] = taps.Count[m];
    }
    std::size_t total = 0;
    for (std::int32_t d = 0; d < dstN; ++d) {
        taps.Offset[d] = total;
        total += static_cast<std::size_t>(taps.Count[d]);
    }
    taps.Weights.resize(total);
    for (std::int32_t d = 0; d < dstN; ++d) {
        const std::vector<float>& src = firstHalf[d < half ? d : dstN - 1 - d];
        float* to = taps.Weights.data() + taps.Offset[d];
        if (d < half)
            std::copy(src.begin(), src.end(), to);
        else
            std::reverse_copy(src.begin(), src.end(), to);
    }
    return taps;
}

// Rounds to the nearest integer, halves to even, for 0 <= v <= 255: adding 1.5·2^23 leaves no
// fraction bits, and the addition rounds in the default (nearest-even) mode.
inline std::uint8_t ToLevel(float v) {
    v = v < 0.0f ? 0.0f : v > 255.0f ? 255.0f : v;
    const float magic = 12582912.0f;
    return static_cast<std::uint8_t>(static_cast<int>((v + magic) - magic));
}

}  // namespace

struct TBSplineResampler::TImpl {
    std::int32_t SrcWidth = 0, SrcHeight = 0, DstWidth = 0, DstHeight = 0;
    TTaps Across, Down;
    // The most destination rows that use one source row: that many accumulators suffice.
    std::int32_t Open = 1;
};

TBSplineResampler::TBSplineResampler(std::int32_t srcWidth, std::int32_t srcHeight, std::int32_t dstWidth,
                                     std::int32_t dstHeight)
    : Impl(std::make_unique<TImpl>()) {
    Impl->SrcWidth = srcWidth;
    Impl->SrcHeight = srcHeight;
    Impl->DstWidth = dstWidth;
    Impl->DstHeight = dstHeight;
    Impl->Across = MakeTaps(srcWidth, dstWidth);
    Impl->Down = MakeTaps(srcHeight, dstHeight);
    const TTaps& down = Impl->Down;
    std::int32_t open = 1;
    for (std::int32_t i = 0, a = 0, b = 0; i < srcHeight; ++i) {
        while (b < dstHeight && down.First[b] <= i) ++b;
        while (a < b && down.Last(a) < i) ++a;
        open = std::max(open, b - a);
    }
    Impl->Open = open;
}

TBSplineResampler::~TBSplineResampler() = default;

std::int32_t TBSplineResampler::SourceWidth() const { return Impl->SrcWidth; }
std::int32_t TBSplineResampler::SourceHeight() const { return Impl->SrcHeight; }
std::int32_t TBSplineResampler::Width() const { return Impl->DstWidth; }
std::int32_t TBSplineResampler::Height() const { return Impl->DstHeight; }

int TBSplineResampler::MachineThreads() {
    const unsigned n = std::thread::hardware_concurrency();
    return static_cast<int>(std::clamp(n, 1u, 8u));
}

int TBSplineResampler::ThreadsFor(std::int32_t width, std::int32_t height) const {
    // The work is about one multiply-add per tap: destination pixels times the taps of both
    // axes (4 when enlarging, 4 / scale when shrinking). A thread costs some tens of
    // microseconds to start: worth it from about 200k taps each.
    const std::int64_t tapsX = 4 * std::max<std::int64_t>(1, Impl->SrcWidth / std::max(Impl->DstWidth, 1));
    const std::int64_t tapsY = 4 * std::max<std::int64_t>(1, Impl->SrcHeight / std::max(Impl->DstHeight, 1));
    const std::int64_t work = static_cast<std::int64_t>(std::max(width, 0)) * std::max(height, 0) * (tapsX + tapsY);
    const std::int64_t n = std::min<std::int64_t>({MachineThreads(), work / 200000, height / 8});
    return static_cast<int>(std::max<std::int64_t>(n, 1));
}

void TBSplineResampler::Resample(const std::uint8_t* src, std::size_t srcStride, std::uint8_t* dst,
                                 std::size_t dstStride, std::int32_t x0, std::int32_t y0, std::int32_t x1,
                                 std::int32_t y1, int threads) const {
    x0 = std::max(x0, 0);
    y0 = std::max(y0, 0);
    x1 = std::min(x1, Impl->DstWidth);
    y1 = std::min(y1, Impl->DstHeight);
    if (x0 >= x1 || y0 >= y1) return;
    const int n = std::min(std::max(threads, 1), y1 - y0);
    if (n <= 1) {
        Band(src, srcStride, dst, dstStride, x0, y0, x1, y1);
        return;
    }
    // Bands of rows, one per thread; the calling thread takes the first.
    auto bandStart = [&](int k) { return y0 + static_cast<std::int32_t>((static_cast<std::int64_t>(y1 - y0) * k) / n); };
    std::vector<std::thread> workers;
    std::vector<std::exception_ptr> errors(static_cast<std::size_t>(n));
    workers.reserve(static_cast<std::size_t>(n - 1));
    for (int k = 1; k < n; ++k) {
        workers.emplace_back([&, k] {
            try {
                Band(src, srcStride, dst, dstStride, x0, bandStart(k), x1, bandStart(k + 1));
            } catch (...) {
                errors[static_cast<std::size_t>(k)] = std::current_exception();
            }
        });
    }
    try {
        Band(src, srcStride, dst, dstStride, x0, bandStart(0), x1, bandStart(1));
    } catch (...) {
        errors[0] = std::current_exception();
    }
    for (std::thread& t : workers) t.join();
    for (const std::exception_ptr& e : errors)
        if (e) std::rethrow_exception(e);
}

void TBSplineResampler::Band(const std::uint8_t* src, std::size_t srcStride, std::uint8_t* dst, std::size_t dstStride,
                             std::int32_t x0, std::int32_t y0, std::int32_t x1, std::int32_t y1) const {
    const TTaps& across = Impl->Across;
    const TTaps& down = Impl->Down;
    const std::int32_t open = Impl->Open;
    const std::size_t w = static_cast<std::size_t>(x1 - x0);

    // The source columns and rows the rectangle reads.
    std::int32_t sx0 = across.First[x0], sx1 = across.Last(x0);
    for (std::int32_t x = x0 + 1; x < x1; ++x) {
        sx0 = std::min(sx0, across.First[x]);
        sx1 = std::max(sx1, across.Last(x));
    }
    std::int32_t sy0 = down.First[y0], sy1 = down.Last(y0);
    for (std::int32_t y = y0 + 1; y < y1; ++y) {
        sy0 = std::min(sy0, down.First[y]);
        sy1 = std::max(sy1, down.Last(y));
    }

    std::vector<float> sums(static_cast<std::size_t>(open) * w);
    std::vector<float> line(static_cast<std::size_t>(sx1 - sx0 + 1));
    std::vector<float> filtered(w);

    // Rows are filtered horizontally into a float row, and each filtered row is added at
    // once into the few destination rows that use it, in source row order: every
    // destination pixel is 0 + w0·f0 + w1·f1 + ..., whatever rectangle it lies in.
    std::int32_t nextOpen = y0, nextClose = y0;  // destination rows [nextClose, nextOpen) are open
    for (std::int32_t i = sy0; i <= sy1; ++i) {
        while (nextOpen < y1 && down.First[nextOpen] <= i) {
            std::fill_n(sums.data() + static_cast<std::size_t>(nextOpen % open) * w, w, 0.0f);
            ++nextOpen;
        }
        if (nextClose == nextOpen) continue;  // no destination row reads this source row

        const std::uint8_t* in = src + static_cast<std::size_t>(i) * srcStride;
        for (std::int32_t x = sx0; x <= sx1; ++x) line[static_cast<std::size_t>(x - sx0)] = in[x];
        for (std::size_t x = 0; x < w; ++x) {
            const std::size_t d = x0 + x;
            const float* s = line.data() + (across.First[d] - sx0);
            const float* wt = across.Weights.data() + across.Offset[d];
            const std::int32_t n = across.Count[d];
            float acc = 0.0f;
            for (std::int32_t k = 0; k < n; ++k) acc += wt[k] * s[k];
            filtered[x] = acc;
        }

        for (std::int32_t y = nextClose; y < nextOpen; ++y) {
            float* sum = sums.data() + static_cast<std::size_t>(y % open) * w;
            const std::int32_t k = i - down.First[y];
            if (k < 0 || k >= down.Count[y]) continue;
            const float wt = down.Weights[down.Offset[y] + static_cast<std::size_t>(k)];
            const float* f = filtered.data();
            for (std::size_t x = 0; x < w; ++x) sum[x] += wt * f[x];
        }

        while (nextClose < nextOpen && down.Last(nextClose) <= i) {
            const float* sum = sums.data() + static_cast<std::size_t>(nextClose % open) * w;
            std::uint8_t* out = dst + static_cast<std::size_t>(nextClose) * dstStride + x0;
            for (std::size_t x = 0; x < w; ++x) out[x] = ToLevel(sum[x]);
            ++nextClose;
        }
    }
}

void ResampleBSpline(const std::uint8_t* src, std::int32_t srcWidth, std::int32_t srcHeight,
                     std::uint8_t* dst, std::int32_t dstWidth, std::int32_t dstHeight) {
    if (dstWidth <= 0 || dstHeight <= 0) return;
    const std::size_t dstW = static_cast<std::size_t>(dstWidth);
    if (srcWidth <= 0 || srcHeight <= 0) {
        std::memset(dst, 0, dstW * static_cast<std::size_t>(dstHeight));
        return;
    }
    const TBSplineResampler resampler(srcWidth, srcHeight, dstWidth, dstHeight);
    resampler.Resample(src, static_cast<std::size_t>(srcWidth), dst, dstW, 0, 0, dstWidth, dstHeight,
                       resampler.ThreadsFor(dstWidth, dstHeight));
}
