#pragma once
#include <cstddef>
#include <cstdint>
#include <memory>

// Separable cubic B-spline resampling of an 8-bit gray image, support radius 2 source
// pixels (scaled by the factor when shrinking). dst must hold dstWidth * dstHeight bytes.
// Runs on up to two threads for large images; the result does not depend on how many.
void ResampleBSpline(const std::uint8_t* src, std::int32_t srcWidth, std::int32_t srcHeight,
                     std::uint8_t* dst, std::int32_t dstWidth, std::int32_t dstHeight);

// The same resampling prepared once for one source and destination size, so that any
// rectangle of the destination can be computed on its own, when it is needed and on as many
// threads as wanted. Every destination pixel gets exactly the value the whole-image
// resampling gives it, whatever rectangle it is computed in and by whichever thread: its
// value depends only on its own weights and source pixels, summed in the same order.
class TBSplineResampler {
public:
    // Sizes of at least one pixel each.
    TBSplineResampler(std::int32_t srcWidth, std::int32_t srcHeight, std::int32_t dstWidth, std::int32_t dstHeight);
    ~TBSplineResampler();
    TBSplineResampler(const TBSplineResampler&) = delete;
    TBSplineResampler& operator=(const TBSplineResampler&) = delete;

    std::int32_t SourceWidth() const;
    std::int32_t SourceHeight() const;
    std::int32_t Width() const;
    std::int32_t Height() const;

    // Destination columns x0 .. x1 - 1 of rows y0 .. y1 - 1 (cut to the destination; an
    // empty rectangle does nothing). src: source row y at src + y * srcStride; dst:
    // destination row y at dst + y * dstStride (the whole destination's rows, of which only
    // the rectangle is written). threads: how many threads share the rows (1: the calling
    // thread only), each taking a band of rows.
    void Resample(const std::uint8_t* src, std::size_t srcStride, std::uint8_t* dst, std::size_t dstStride,
                  std::int32_t x0, std::int32_t y0, std::int32_t x1, std::int32_t y1, int threads = 1) const;

    // The threads worth using on this machine (at least 1, at most 8).
    static int MachineThreads();
    // The threads worth using for a rectangle of width x height destination pixels: 1 for
    // small work, up to MachineThreads() for large.
    int ThreadsFor(std::int32_t width, std::int32_t height) const;

private:
    void Band(const std::uint8_t* src, std::size_t srcStride, std::uint8_t* dst, std::size_t dstStride,
              std::int32_t x0, std::int32_t y0, std::int32_t x1, std::int32_t y1) const;

    struct TImpl;
    std::unique_ptr<TImpl> Impl;
};
