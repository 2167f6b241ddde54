#include "picture/xHistogram.h"

#include <algorithm>
#include <cstddef>

#include "picture/xPicture.h"
#include "platform/NumberFormat.h"

THistogram ZoneHistogram(const TPic& pic) {
    THistogram hist{};
    const TGrayBitmap* source = pic.Source();
    if (!source || source->Width <= 0 || source->Height <= 0) return hist;
    const std::int32_t x0 = std::max(pic.Left, 0), x1 = std::min(pic.Right, source->Width - 1);
    const std::int32_t y0 = std::max(pic.Top, 0), y1 = std::min(pic.Bottom, source->Height - 1);
    if (x0 > x1 || y0 > y1) return hist;

    // Four tables taken in turn, so that runs of one level do not wait on one counter.
    std::array<THistogram, 4> part{};
    const auto n = static_cast<std::size_t>(x1 - x0) + 1;
    for (std::int32_t y = y0; y <= y1; ++y) {
        const std::uint8_t* p = source->Row(y) + x0;
        std::size_t i = 0;
        for (; i + 4 <= n; i += 4) {
            ++part[0][p[i]];
            ++part[1][p[i + 1]];
            ++part[2][p[i + 2]];
            ++part[3][p[i + 3]];
        }
        for (; i < n; ++i) ++part[0][p[i]];
    }
    for (std::size_t v = 0; v < hist.size(); ++v) hist[v] = (part[0][v] + part[1][v]) + (part[2][v] + part[3][v]);
    return hist;
}

void SetBand(TPic& pic, TAutoBand band) {
    // SetFilterMin keeps the lower limit below the upper one and SetFilterMax the upper above
    // the lower: move first the limit that does not cross the other one's old place.
    if (band.Min < band.Max && pic.FilterMin < pic.FilterMax) {
        if (band.Min < pic.FilterMax) {
            pic.SetFilterMin(band.Min);
            pic.SetFilterMax(band.Max);
        } else {
            pic.SetFilterMax(band.Max);
            pic.SetFilterMin(band.Min);
        }
    }
    if (pic.FilterMin == band.Min && pic.FilterMax == band.Max) return;
    pic.FilterMin = band.Min;
    pic.FilterMax = band.Max;
    if (pic.Source()) pic.Render(false);
}

TAutoBandResult ApplyAutoBand(TPic& pic, TThresholdMethod method, bool dark) {
    TAutoBandResult result;
    const std::string what = std::string("automatic threshold ") + ThresholdMethodInfo(method).Key + ": ";
    if (!pic.Source()) {
        result.Error = what + "there is no picture";
        return result;
    }
    const THistogram hist = ZoneHistogram(pic);
    result.Threshold = Threshold(method, hist);
    if (!result.Threshold) {
        result.Error = what + "the zone has " + NoThresholdReason(method, hist);
        return result;
    }
    result.Band = BandFromThreshold(*result.Threshold, dark, pic.GrayMin, pic.GrayMax);
    SetBand(pic, result.Band);
    result.Summary = what + FormatGeneral(*result.Threshold) + ", band " + std::to_string(result.Band.Min) + " to " +
                     std::to_string(result.Band.Max) + (dark ? " (dark features)" : " (bright features)");
    return result;
}
