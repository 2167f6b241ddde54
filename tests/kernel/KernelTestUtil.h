/*
 * Builds grey images in memory, runs both the optimised dot detection and the Reference one over
 * them, and compares what they return. MakeImage, SetPixel, FillRect and FillRing paint a
 * row-major pixel buffer that Detect and DetectLiteral then scan inside a TZone of inclusive
 * bounds, which Whole sets to the full image. SameDots uses Bits to compare each field exactly, so
 * any rounding difference between the two detectors counts as a failure.
 */
#pragma once
// Small image builders and exact comparisons for the detection and results tests.
#include <gtest/gtest.h>

#include <bit>
#include <cstdint>
#include <string>
#include <vector>

#include "kernel/Reference.h"
#include "kernel/xDetect.h"
#include "kernel/xDot.h"

using Reference::TGrayImage;

inline TGrayImage MakeImage(std::int32_t w, std::int32_t h, std::uint8_t fill) {
    TGrayImage img;
    img.Width = w;
    img.Height = h;
    // The product is taken in size_t so that large widths and heights do not overflow int32 before
    // the buffer is sized.
    img.Pixels.assign(static_cast<std::size_t>(w) * static_cast<std::size_t>(h), fill);
    return img;
}

// Pixels are stored row by row, so (x, y) sits at y * Width + x. The caller must keep x in [0,
// Width) and y in [0, Height).
inline void SetPixel(TGrayImage& img, std::int32_t x, std::int32_t y, std::uint8_t v) {
    img.Pixels[static_cast<std::size_t>(y) * static_cast<std::size_t>(img.Width) + static_cast<std::size_t>(x)] = v;
}

// Both corners are inclusive: (0, 0, 2, 1) paints 3 by 2 pixels. If x1 < x0 or y1 < y0, nothing is
// painted.
inline void FillRect(TGrayImage& img, std::int32_t x0, std::int32_t y0, std::int32_t x1, std::int32_t y1, std::uint8_t v) {
    for (std::int32_t y = y0; y <= y1; ++y)
        for (std::int32_t x = x0; x <= x1; ++x) SetPixel(img, x, y, v);
}

// Pixels whose centre lies within [r0, r1] of (cx, cy).
inline void FillRing(TGrayImage& img, double cx, double cy, double r0, double r1, std::uint8_t v) {
    for (std::int32_t y = 0; y < img.Height; ++y) {
        for (std::int32_t x = 0; x < img.Width; ++x) {
            // Distances are measured from the pixel centre. Pixel (0, 0) counts as lying at (0.5,
            // 0.5), so a ring centred on a pixel corner stays symmetric.
            const double dx = x + 0.5 - cx, dy = y + 0.5 - cy;
            const double d = std::sqrt(dx * dx + dy * dy);
            if (d >= r0 && d <= r1) SetPixel(img, x, y, v);
        }
    }
}

// Inclusive pixel bounds of the scanned zone, in the order DetectDots takes them.
struct TZone {
    std::int32_t Left, Top, Right, Bottom;
};

inline TZone Whole(const TGrayImage& img) { return {0, 0, img.Width - 1, img.Height - 1}; }

// The optional workspace is passed through unchanged, so a test can reuse one across calls or
// leave it null.
inline std::vector<TDot> Detect(const TGrayImage& img, TZone z, std::int32_t lo, std::int32_t hi, bool containment,
                                TDetectWorkspace* workspace = nullptr) {
    std::vector<TDot> dots;
    DetectDots(img.Pixels.data(), img.Width, img.Height, z.Left, z.Top, z.Right, z.Bottom, lo, hi, containment, dots,
               workspace);
    return dots;
}

inline std::vector<TDot> DetectLiteral(const TGrayImage& img, TZone z, std::int32_t lo, std::int32_t hi, bool containment) {
    std::vector<TDot> dots;
    Reference::DetectDots(img, z.Left, z.Top, z.Right, z.Bottom, lo, hi, containment, dots);
    return dots;
}

// Comparing raw bits treats 0.0 and -0.0 as different, and treats two NaNs with the same bits as
// equal, which == would not.
inline std::uint64_t Bits(double v) { return std::bit_cast<std::uint64_t>(v); }

// Every field of every feature, bit for bit, in the same order.
inline ::testing::AssertionResult SameDots(const std::vector<TDot>& a, const std::vector<TDot>& b) {
    if (a.size() != b.size())
        return ::testing::AssertionFailure() << "feature counts " << a.size() << " and " << b.size();
    for (std::size_t i = 0; i < a.size(); ++i) {
        const TDot& p = a[i];
        const TDot& q = b[i];
        // Point lists are compared by length only. Their contents do not enter the check.
        if (Bits(p.X) != Bits(q.X) || Bits(p.Y) != Bits(q.Y) || Bits(p.Radius) != Bits(q.Radius) ||
            p.PixelCount != q.PixelCount || Bits(p.Distance) != Bits(q.Distance) || Bits(p.Filling) != Bits(q.Filling) ||
            Bits(p.FillRadius) != Bits(q.FillRadius) || Bits(p.Area) != Bits(q.Area) || p.Points.size() != q.Points.size())
            return ::testing::AssertionFailure()
                   << "feature " << i << ": (" << p.X << ", " << p.Y << ") r " << p.Radius << " n " << p.PixelCount
                   << " vs (" << q.X << ", " << q.Y << ") r " << q.Radius << " n " << q.PixelCount;
    }
    return ::testing::AssertionSuccess();
}

// The measures Compute gives a pixel list.
inline TDot FromPoints(const std::vector<TPoint>& pts) {
    TDot d;
    d.AssignPoints(pts.data(), static_cast<std::int32_t>(pts.size()));
    d.ReleasePoints();
    return d;
}

// Lists the points row by row with both corners inclusive. (0, 0, 2, 1) gives 6 points, starting
// at (0, 0), (1, 0), (2, 0).
inline std::vector<TPoint> RectPoints(std::int32_t x0, std::int32_t y0, std::int32_t x1, std::int32_t y1) {
    std::vector<TPoint> pts;
    for (std::int32_t y = y0; y <= y1; ++y)
        for (std::int32_t x = x0; x <= x1; ++x) pts.push_back({x, y});
    return pts;
}
