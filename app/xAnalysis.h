#pragma once
// One analysis as a library call: a gray image in memory (or a file) and settings values
// in, features, results and distributions out. No settings file, no console registration,
// no plug-ins, no global but the console's log (which may be absent): two analyses in two
// threads share nothing.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "kernel/xKernel.h"
#include "kernel/xSeries.h"
#include "settings/xParams.h"

class TProfileFile;

// A gray image someone else owns: Height rows of Width levels. RowStride is the distance
// in bytes from one row to the next (0: Width * PixelStride), PixelStride from one pixel
// to the next; both may be negative (numpy views of flipped arrays).
struct TGrayView {
    const std::uint8_t* Pixels = nullptr;
    std::int32_t Width = 0;
    std::int32_t Height = 0;
    std::ptrdiff_t RowStride = 0;
    std::ptrdiff_t PixelStride = 1;
};

// Everything one analysis reads: the kernel's, the picture's and the scale's settings and
// the display parameters (flag 7: merge features inside one another; colour 5: charts).
struct TAnalysisSettings {
    TKernelSetup Setup;
    TParamsSettings Params;

    // All sections from a settings file (the desktop program's keys and defaults).
    void Load(const TProfileFile& ini);
};

// An analysis in progress: its own display parameters and kernel (no views, no plug-ins).
// Load an image, Analyse, then read the kernel's state or hand it to the report.
class TAnalysis {
public:
    explicit TAnalysis(const TAnalysisSettings& settings);
    TAnalysis(const TAnalysis&) = delete;
    TAnalysis& operator=(const TAnalysis&) = delete;

    // Reads an image file through the program's readers. Raises TImageError (the file
    // named, the reason given) when it is missing or cannot be read.
    void LoadFile(const std::string& path);
    // Copies a gray image from memory; name is what the report calls it. Raises
    // TImageError when the image has no pixels.
    void LoadGray(const TGrayView& image, const std::string& name = "");
    // Detection in the zone and band, then the results pass (filters, distances, areas,
    // totals and the three distributions into Results and the series).
    void Analyse();

    TParams Params;
    TKernel Kernel;
    TAnalysisResults Results;
    TSeriesData RadiusSeries;
    TSeriesData DistanceSeries;
    TSeriesData AreaSeries;
};

// What AnalyseGray returns.
struct TAnalysisOutput {
    std::int32_t Width = 0;
    std::int32_t Height = 0;
    std::int32_t GrayMin = 0;  // darkest and brightest level of the image
    std::int32_t GrayMax = 0;
    TPicSettings Picture;      // zone and band as used: band narrowed to the image, zone fitted
    double Factor = 0.0;       // scale units per pixel
    std::string Unit;          // short unit name
    std::vector<TDot> Dots;    // every feature, in detection order; Distance and Area set
    std::vector<std::uint8_t> Passes;  // 1 where Dots[i] passes the filters
    TAnalysisResults Results;
    TSeriesData Radius;
    TSeriesData Distance;
    TSeriesData Area;
};

// The whole analysis of one gray image in memory.
TAnalysisOutput AnalyseGray(const TGrayView& image, const TAnalysisSettings& settings);
