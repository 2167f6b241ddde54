/*
 * Runs one image analysis without a settings file: settings values build a private
 * display-parameter set and kernel, an image comes in from a file or from caller-owned memory, and
 * Analyse fills the results and three series. After each load, SetAutoBand either clears the
 * automatic threshold or replaces the band from the zone's histogram. AnalyseGray chains
 * construction, LoadGray and Analyse, then copies or moves everything out of the local analysis
 * before it is destroyed.
 */
#include "app/xAnalysis.h"

#include <algorithm>

#include "picture/xHistogram.h"
#include "picture/xPicture.h"
#include "platform/ImageFile.h"
#include "platform/ProfileFile.h"

void TAnalysisSettings::Load(const TProfileFile& ini) {
    Setup.Kernel.Load(ini);
    Setup.Picture.Load(ini);
    Setup.Scale.Load(ini);
    Params.Load(ini);
}

TAnalysis::TAnalysis(const TAnalysisSettings& settings)
    : Params(settings.Params), Kernel(settings.Setup, Params), AutoBand(settings.AutoBand) {
    // Nothing shows the picture of an analysis: only an output that needs it builds it.
    Kernel.Picture->DisplayPictures = false;
}

void TAnalysis::LoadFile(const std::string& path, std::int32_t page) {
    Kernel.LoadPicture(path, page);
    if (!Kernel.Picture->HasImage()) throw TImageError(path + ": file not found");
    SetAutoBand();
}

void TAnalysis::SetAutoBand() {
    // Cleared first, so a load without an automatic band, or one whose method fails, leaves no
    // threshold from an earlier image.
    AutoThreshold.reset();
    if (!AutoBand) return;
    const TAutoBandResult r = ApplyAutoBand(*Kernel.Picture, AutoBand->Method, AutoBand->Dark);
    // The image stays loaded when this throws; only the band is left as stored.
    if (!r.Threshold) throw TAutoBandError(r.Error);
    AutoThreshold = r.Threshold;
}

void TAnalysis::LoadGray(const TGrayView& image, const std::string& name) {
    if (image.Pixels == nullptr || image.Width <= 0 || image.Height <= 0)
        throw TImageError((name.empty() ? std::string("image") : name) + ": the image has no pixels");
    TGrayBitmap gray(image.Width, image.Height);
    const std::ptrdiff_t rowStride =
        image.RowStride != 0 ? image.RowStride : static_cast<std::ptrdiff_t>(image.Width) * image.PixelStride;
    for (std::int32_t y = 0; y < image.Height; ++y) {
        const std::uint8_t* src = image.Pixels + y * rowStride;
        std::uint8_t* dst = gray.Row(y);
        // Packed pixels are copied as a block; otherwise every PixelStride-th byte is gathered,
        // walking backwards when the stride is negative.
        if (image.PixelStride == 1) {
            std::copy(src, src + image.Width, dst);
        } else {
            for (std::int32_t x = 0; x < image.Width; ++x) dst[x] = src[x * image.PixelStride];
        }
    }
    Kernel.LoadGray(std::move(gray), name);
    // Runs after the kernel holds the image, since the automatic band reads the loaded zone's
    // histogram.
    SetAutoBand();
}

void TAnalysis::Analyse() {
    Kernel.Analyse();
    Kernel.ComputeResults(Results, RadiusSeries, DistanceSeries, AreaSeries);
}

TAnalysisOutput AnalyseGray(const TGrayView& image, const TAnalysisSettings& settings) {
    TAnalysis analysis(settings);
    analysis.LoadGray(image);
    analysis.Analyse();

    TAnalysisOutput out;
    const TPic& pic = *analysis.Kernel.Picture;
    out.Width = pic.ImageWidth();
    out.Height = pic.ImageHeight();
    out.GrayMin = pic.GrayMin;
    out.GrayMax = pic.GrayMax;
    out.Picture = pic.Settings();
    out.AutoThreshold = analysis.AutoThreshold;
    out.Factor = analysis.Kernel.Scale->Factor;
    out.Unit = analysis.Kernel.Scale->DimsName(true);
    out.Passes.reserve(analysis.Kernel.Dots.size());
    // Passes must be filled before the next line moves Dots out of the kernel.
    for (const TDot& f : analysis.Kernel.Dots) out.Passes.push_back(analysis.Kernel.DotPasses(f) ? 1 : 0);
    out.Dots = std::move(analysis.Kernel.Dots);
    out.Results = analysis.Results;
    out.Radius = std::move(analysis.RadiusSeries);
    out.Distance = std::move(analysis.DistanceSeries);
    out.Area = std::move(analysis.AreaSeries);
    return out;
}
