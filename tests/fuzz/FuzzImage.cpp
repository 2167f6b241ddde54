// Image files through the program's reader (PNG, JPEG, TIFF, BMP, PNM, chosen by content),
// and the analysis of what was read when the picture is small. A file of several pages has
// its second page read too, and the page after its last must be refused.
//
// A reader's error (TImageError) is an expected answer to a broken file. Faults are
// crashes, sanitizer reports, hangs, memory blow-ups, a fatal check, and the broken
// properties checked below: the image the reader hands over, and the analysis output.
#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <memory>

#include "FuzzSupport.h"
#include "app/xAnalysis.h"
#include "console/xConsole.h"
#include "platform/ImageFile.h"

namespace {

// Pictures up to this many pixels are analysed too.
constexpr std::int64_t AnalysedPixels = 512 * 512;

struct TFuzzImage {
    TFuzzSink Sink;
    TConsole Log{&Sink, ""};  // the log the kernel writes to, and the fatal report
    TMemoryFile File;
};
std::unique_ptr<TFuzzImage> Env;  // made once, ended at exit

// FNV-1a: the analysis settings follow from the input, so a crash reproduces from it alone.
std::uint32_t Hash(const std::uint8_t* data, std::size_t size) {
    std::uint32_t h = 2166136261u;
    for (std::size_t i = 0; i < size; ++i) h = (h ^ data[i]) * 16777619u;
    return h;
}

bool Finite(double v) { return std::isfinite(v); }

// What any page read must satisfy: its size within the limits, its pixels all there, a page
// number within the count, a pixel size (when one is read) that is a real length.
void CheckImage(const TGrayImage& image, std::int32_t page) {
    const std::int64_t w = image.Width, h = image.Height;
    FUZZ_CHECK(w > 0 && h > 0 && w <= MaxImageSide && h <= MaxImageSide && w * h <= DefaultMaxPixels,
               "image size " + std::to_string(w) + " x " + std::to_string(h));
    FUZZ_CHECK(image.Pixels.size() == static_cast<std::size_t>(w * h),
               std::to_string(image.Pixels.size()) + " bytes for " + std::to_string(w) + " x " + std::to_string(h));
    FUZZ_CHECK(image.Page == page && image.PageCount > page && image.PageCount <= 65535,
               "page " + std::to_string(image.Page) + " of " + std::to_string(image.PageCount));
    if (image.PixelSize)
        FUZZ_CHECK(Finite(image.PixelSize->X) && image.PixelSize->X > 0 && Finite(image.PixelSize->Y) &&
                       image.PixelSize->Y > 0 && !image.PixelSize->Source.empty(),
                   "pixel size");
}

// Settings under which the picture has features: a band on one side of the middle gray
// level between the darkest and the brightest pixel, a zone, filters and switches varied
// by the bits of h.
TAnalysisSettings SettingsFor(const TGrayImage& image, std::uint32_t h) {
    const auto [lo, hi] = std::minmax_element(image.Pixels.begin(), image.Pixels.end());
    const std::int32_t mid = (*lo + *hi) / 2;
    TAnalysisSettings s;
    TPicSettings& p = s.Setup.Picture;
    if (h & 1) {
        p.FilterMin = std::min<std::int32_t>(mid + 1, *hi);
        p.FilterMax = *hi;
    } else {
        p.FilterMin = *lo;
        p.FilterMax = mid;
    }
    s.Params.Flags[7] = (h & 2) != 0;  // merge features inside one another
    s.Setup.Kernel.FillRad = (h & 4) != 0;
    s.Setup.Kernel.FFilter = (h & 8) != 0;
    s.Setup.Kernel.RFilter = (h & 16) != 0;
    s.Setup.Kernel.FBarrier = static_cast<std::int32_t>((h >> 8) % 101);
    s.Setup.Kernel.RBarrier = static_cast<std::int32_t>((h >> 16) % 101);
    const std::int32_t w = image.Width, ht = image.Height;
    const auto zone = [&p](std::int32_t left, std::int32_t top, std::int32_t right, std::int32_t bottom) {
        p.Left = left;
        p.Top = top;
        p.Right = right;
        p.Bottom = bottom;
    };
    switch ((h >> 5) & 3) {
        case 0: break;  // never set: the whole picture
        case 1: zone(w / 4, ht / 4, w - 1 - w / 4, ht - 1 - ht / 4); break;
        case 2: zone(-7, -3, w + 5, ht + 9); break;  // cut to the picture
        default: zone(w / 2, ht / 2, w / 2, ht / 2); break;  // one pixel
    }
    return s;
}

void CheckAnalysis(const TGrayImage& image, const TAnalysisOutput& out) {
    FUZZ_CHECK(out.Width == image.Width && out.Height == image.Height, "analysed size differs from the image");
    const TPicSettings& z = out.Picture;
    FUZZ_CHECK(0 <= z.Left && z.Left <= z.Right && z.Right < out.Width && 0 <= z.Top && z.Top <= z.Bottom &&
                   z.Bottom < out.Height,
               "zone not inside the image");
    FUZZ_CHECK(Finite(out.Factor) && out.Factor > 0, "scale factor");
    FUZZ_CHECK(out.Passes.size() == out.Dots.size(), "one pass flag per feature");
    std::int32_t passing = 0;
    for (std::size_t i = 0; i < out.Dots.size(); ++i) {
        const TDot& d = out.Dots[i];
        FUZZ_CHECK(d.PixelCount > 0, "feature without pixels");
        FUZZ_CHECK(Finite(d.X) && Finite(d.Y) && d.X >= z.Left && d.X <= z.Right + 1 && d.Y >= z.Top &&
                       d.Y <= z.Bottom + 1,
                   "feature centre outside the zone");
        FUZZ_CHECK(Finite(d.Radius) && d.Radius >= 0 && Finite(d.FillRadius) && d.FillRadius >= 0 &&
                       Finite(d.Filling) && d.Filling >= 0,
                   "feature measures");
        passing += out.Passes[i];
    }
    const TAnalysisResults& r = out.Results;
    FUZZ_CHECK(r.Number == passing, "results count differs from the passing features");
    FUZZ_CHECK(Finite(r.MeanRadius) && Finite(r.Filling) && Finite(r.MeanDistance) && Finite(r.ZoneArea),
               "results not finite");
    for (const TSeriesData* series : {&out.Radius, &out.Distance, &out.Area})
        for (const auto& [x, y] : series->Points)
            FUZZ_CHECK(Finite(x) && Finite(y) && y >= 0, "distribution point");
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    Env = std::make_unique<TFuzzImage>();
    Env->Log.Echo = false;
    Console = &Env->Log;
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    Env->File.Assign(data, size);
    TGrayImage image;
    try {
        image = ReadGrayImage(Env->File.Path);
    } catch (const TImageError&) {
        return 0;
    }
    CheckImage(image, 0);
    if (image.PageCount > 1) {
        try {
            const TGrayImage second = ReadGrayImage(Env->File.Path, DefaultMaxPixels, 1);
            CheckImage(second, 1);
            FUZZ_CHECK(second.PageCount == image.PageCount, "page count differs between pages");
        } catch (const TImageError&) {
        }
        bool refused = false;
        try {
            ReadGrayImage(Env->File.Path, DefaultMaxPixels, image.PageCount);
        } catch (const TImageError&) {
            refused = true;
        }
        FUZZ_CHECK(refused, "page after the last read");
    }
    const std::int64_t w = image.Width, h = image.Height;
    if (w * h > AnalysedPixels) return 0;

    const TAnalysisOutput out =
        AnalyseGray({image.Pixels.data(), image.Width, image.Height, 0, 1}, SettingsFor(image, Hash(data, size)));
    CheckAnalysis(image, out);
    return 0;
}
