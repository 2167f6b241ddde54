#pragma once
// One analysis as a library call: a gray image in memory (or a file) and settings values
// in, features, results and distributions out. No settings file, no console registration,
// no plug-ins, no global but the console's log (which may be absent): two analyses in two
// threads share nothing.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "kernel/xKernel.h"
#include "kernel/xSeries.h"
#include "kernel/xThreshold.h"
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

// An automatic band: the method whose threshold of the zone's histogram sets the band, for
// bright features (levels above the threshold) or dark ones (morvex-cli --band auto:METHOD[:dark]).
struct TAutoBandChoice {
    TThresholdMethod Method = TThresholdMethod::Otsu;
    bool Dark = false;
};

// Everything one analysis reads: the kernel's, the picture's and the scale's settings and
// the display parameters (flag 7: merge features inside one another; colour 5: charts).
struct TAnalysisSettings {
    TKernelSetup Setup;
    TParamsSettings Params;
    // When set, the band is the automatic one, set right after the image is loaded and the
    // zone fitted (Setup.Picture's band is then replaced); never read from a settings file.
    std::optional<TAutoBandChoice> AutoBand;

    // All sections from a settings file (the desktop program's keys and defaults).
    void Load(const TProfileFile& ini);
};

// An image whose zone gives the automatic band no threshold, e.g. "automatic threshold
// otsu: the zone has a single gray level".
class TAutoBandError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// An analysis in progress: its own display parameters and kernel (no views, no plug-ins).
// Load an image, Analyse, then read the kernel's state or hand it to the report.
class TAnalysis {
public:
    explicit TAnalysis(const TAnalysisSettings& settings);
    TAnalysis(const TAnalysis&) = delete;
    TAnalysis& operator=(const TAnalysis&) = delete;

    // Reads an image file through the program's readers. Raises TImageError (the file
    // named, the reason given) when it is missing or cannot be read. With an automatic
    // band it then sets the band, or raises TAutoBandError when the method gives no
    // threshold (the image stays loaded, the band as stored).
    // page: which page of a multi-page file (from 0).
    void LoadFile(const std::string& path, std::int32_t page = 0);
    // Copies a gray image from memory; name is what the report calls it. Raises
    // TImageError when the image has no pixels; the automatic band as LoadFile.
    void LoadGray(const TGrayView& image, const std::string& name = "");
    // Detection in the zone and band, then the results pass (filters, distances, areas,
    // totals and the three distributions into Results and the series).
    void Analyse();

    TParams Params;
    TKernel Kernel;
    std::optional<TAutoBandChoice> AutoBand;
    std::optional<double> AutoThreshold;  // the automatic band's threshold, once it is set
    TAnalysisResults Results;
    TSeriesData RadiusSeries;
    TSeriesData DistanceSeries;
    TSeriesData AreaSeries;

private:
    // The automatic band, when the settings ask for one, after a load.
    void SetAutoBand();
};

// What AnalyseGray returns.
struct TAnalysisOutput {
    std::int32_t Width = 0;
    std::int32_t Height = 0;
    std::int32_t GrayMin = 0;  // darkest and brightest level of the image
    std::int32_t GrayMax = 0;
    TPicSettings Picture;      // zone and band as used: band narrowed to the image, zone fitted
    std::optional<double> AutoThreshold;  // with an automatic band: its threshold
    double Factor = 0.0;       // scale units per pixel
    std::string Unit;          // short unit name
    std::vector<TDot> Dots;    // every feature, in detection order; Distance and Area set
    std::vector<std::uint8_t> Passes;  // 1 where Dots[i] passes the filters
    TAnalysisResults Results;
    TSeriesData Radius;
    TSeriesData Distance;
    TSeriesData Area;
};

// The whole analysis of one gray image in memory (TAutoBandError as TAnalysis::LoadGray).
TAnalysisOutput AnalyseGray(const TGrayView& image, const TAnalysisSettings& settings);
