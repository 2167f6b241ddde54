#include "picture/xHistogram.h"

#include <algorithm>
#include <cstddef>

#include "picture/xPicture.h"
#include "platform/NumberFormat.h"

namespace {

// A rectangle of the image, edges included; empty when X0 > X1 or Y0 > Y1.
struct TRect {
    std::int32_t X0, Y0, X1, Y1;
    bool Empty() const { return X0 > X1 || Y0 > Y1; }
};

// The zone cut to the image.
TRect CutZone(const TGrayBitmap& source, std::int32_t left, std::int32_t top, std::int32_t right, std::int32_t bottom) {
    return {std::max(left, 0), std::max(top, 0), std::min(right, source.Width - 1), std::min(bottom, source.Height - 1)};
}

// Adds (sign 1) or takes away (sign -1) the levels of the rectangle's pixels.
void Count(THistogram& hist, const TGrayBitmap& source, const TRect& r, int sign) {
    if (r.Empty()) return;
    // Four tables taken in turn, so that runs of one level do not wait on one counter.
    std::array<THistogram, 4> part{};
    const auto n = static_cast<std::size_t>(r.X1 - r.X0) + 1;
    for (std::int32_t y = r.Y0; y <= r.Y1; ++y) {
        const std::uint8_t* p = source.Row(y) + r.X0;
        std::size_t i = 0;
        for (; i + 4 <= n; i += 4) {
            ++part[0][p[i]];
            ++part[1][p[i + 1]];
            ++part[2][p[i + 2]];
            ++part[3][p[i + 3]];
        }
        for (; i < n; ++i) ++part[0][p[i]];
    }
    for (std::size_t v = 0; v < hist.size(); ++v) {
        const std::uint64_t c = (part[0][v] + part[1][v]) + (part[2][v] + part[3][v]);
        hist[v] = sign > 0 ? hist[v] + c : hist[v] - c;
    }
}

// The part of rectangle a outside rectangle b (which lies inside a), as up to four strips.
void CountOutside(THistogram& hist, const TGrayBitmap& source, const TRect& a, const TRect& b, int sign) {
    Count(hist, source, {a.X0, a.Y0, a.X1, b.Y0 - 1}, sign);        // above
    Count(hist, source, {a.X0, b.Y1 + 1, a.X1, a.Y1}, sign);        // below
    Count(hist, source, {a.X0, b.Y0, b.X0 - 1, b.Y1}, sign);        // left
    Count(hist, source, {b.X1 + 1, b.Y0, a.X1, b.Y1}, sign);        // right
}

}  // namespace

THistogram ZoneHistogram(const TPic& pic) {
    THistogram hist{};
    const TGrayBitmap* source = pic.Source();
    if (!source || source->Width <= 0 || source->Height <= 0) return hist;
    Count(hist, *source, CutZone(*source, pic.Left, pic.Top, pic.Right, pic.Bottom), 1);
    return hist;
}

void MoveZoneHistogram(THistogram& hist, const TPic& pic, const std::array<std::int32_t, 4>& from) {
    const TGrayBitmap* source = pic.Source();
    if (!source || source->Width <= 0 || source->Height <= 0) {
        hist = THistogram{};
        return;
    }
    const TRect a = CutZone(*source, from[0], from[1], from[2], from[3]);
    const TRect b = CutZone(*source, pic.Left, pic.Top, pic.Right, pic.Bottom);
    const TRect both{std::max(a.X0, b.X0), std::max(a.Y0, b.Y0), std::min(a.X1, b.X1), std::min(a.Y1, b.Y1)};
    if (a.Empty() || b.Empty() || both.Empty()) {
        hist = ZoneHistogram(pic);
        return;
    }
    CountOutside(hist, *source, a, both, -1);
    CountOutside(hist, *source, b, both, 1);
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
