#include "picture/xPicture.h"

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <limits>
#include <thread>
#include <utility>
#include <vector>

#include "platform/ImageFile.h"
#include "platform/Resample.h"
#include "platform/StatusPanel.h"
#include "settings/xParams.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace {

// The darkest and brightest level of n pixels (n > 0): one pass, 64 bytes a step.
std::pair<std::uint8_t, std::uint8_t> LevelRange(const std::uint8_t* p, std::size_t n) {
    std::uint8_t lo = 255, hi = 0;
    std::size_t i = 0;
#if defined(__SSE2__)
    if (n >= 64) {
        __m128i mn[4], mx[4];
        for (int k = 0; k < 4; ++k) mn[k] = mx[k] = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 16 * k));
        for (; i + 64 <= n; i += 64) {
            for (int k = 0; k < 4; ++k) {
                const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + i + 16 * k));
                mn[k] = _mm_min_epu8(mn[k], v);
                mx[k] = _mm_max_epu8(mx[k], v);
            }
        }
        const __m128i a = _mm_min_epu8(_mm_min_epu8(mn[0], mn[1]), _mm_min_epu8(mn[2], mn[3]));
        const __m128i b = _mm_max_epu8(_mm_max_epu8(mx[0], mx[1]), _mm_max_epu8(mx[2], mx[3]));
        alignas(16) std::uint8_t la[16], lb[16];
        _mm_store_si128(reinterpret_cast<__m128i*>(la), a);
        _mm_store_si128(reinterpret_cast<__m128i*>(lb), b);
        for (int k = 0; k < 16; ++k) {
            lo = std::min(lo, la[k]);
            hi = std::max(hi, lb[k]);
        }
    }
#endif
    for (; i < n; ++i) {
        lo = std::min(lo, p[i]);
        hi = std::max(hi, p[i]);
    }
    return {lo, hi};
}

const char* const IdZoomFactor = "{7C557000-DC99-11D7-8030-000102960A47}";
const char* const IdZoomIndex = "{7C557001-DC99-11D7-8030-000102960A47}";
const char* const IdNoSource = "{7C557002-DC99-11D7-8030-000102960A47}";

// Nearest integer, halves to even, saturated to the 32-bit range (NaN gives 0), so that
// absurd settings values can never make a cast overflow.
std::int32_t Round(double v) {
    if (!(v == v)) return 0;
    const double r = std::nearbyint(v);
    if (r <= static_cast<double>(std::numeric_limits<std::int32_t>::min()))
        return std::numeric_limits<std::int32_t>::min();
    if (r >= static_cast<double>(std::numeric_limits<std::int32_t>::max()))
        return std::numeric_limits<std::int32_t>::max();
    return static_cast<std::int32_t>(r);
}

std::int32_t SaturatedAdd(std::int32_t a, std::int32_t b) {
    const std::int64_t s = static_cast<std::int64_t>(a) + b;
    return static_cast<std::int32_t>(std::clamp<std::int64_t>(
        s, std::numeric_limits<std::int32_t>::min(), std::numeric_limits<std::int32_t>::max()));
}

// Gray level to an opaque gray display pixel.
struct TPlainLut {
    std::array<std::uint32_t, 256> Value{};
    constexpr TPlainLut() {
        for (std::uint32_t g = 0; g < 256; ++g) Value[g] = PackRgb(g, g, g);
    }
};
constexpr TPlainLut PlainLut;

// Writes lut[src[x]] for x in [x0, x1] of one row; nothing when x0 > x1.
inline void MapRow(const std::uint8_t* src, std::uint32_t* dst, std::int32_t x0, std::int32_t x1,
                   const std::uint32_t* lut) {
    for (std::int32_t x = x0; x <= x1; ++x) dst[x] = lut[src[x]];
}

}  // namespace

TPic::TPic(const TPicSettings& settings, const TParams* params, IStatusPanel* statusPanel)
    : FParams(params) {
    if (Console) Console->Information("creating Picture");
    StatusPanel = statusPanel;
    GrayMin = 0;
    GrayMax = 255;
    Margin = 8;

    Left = settings.Left;
    Right = settings.Right;
    Top = settings.Top;
    Bottom = settings.Bottom;
    ZoneImageWidth = settings.ImageWidth;
    ZoneImageHeight = settings.ImageHeight;
    Filter = settings.Filter;
    FilterMin = settings.FilterMin;
    FilterMax = settings.FilterMax;
    MaxPixels = settings.MaxPixels > 0 ? settings.MaxPixels : DefaultMaxPixels;

    // The stored index is applied whatever it is (0 included). An index outside the table
    // can only come from a hand-edited file: fall back to the default, do not stop.
    const std::int32_t zoom = settings.Zoom;
    if (zoom < 0 || zoom >= static_cast<std::int32_t>(ZoomFactors.size())) {
        if (Console)
            Console->Warning("Zoom " + std::to_string(zoom) + " in the settings file is out of range 0 to 5; using " +
                             std::to_string(DefaultZoom));
        ApplyZoom(DefaultZoom);
    } else {
        ApplyZoom(static_cast<std::uint8_t>(zoom));
    }
}

TPic::~TPic() { ClearImages(); }

TPicSettings TPic::Settings() const {
    TPicSettings s;
    s.Left = Left;
    s.Top = Top;
    s.Right = Right;
    s.Bottom = Bottom;
    s.ImageWidth = ZoneImageWidth;
    s.ImageHeight = ZoneImageHeight;
    s.Filter = Filter;
    s.Zoom = Zoom;
    s.FilterMin = FilterMin;
    s.FilterMax = FilterMax;
    s.MaxPixels = MaxPixels;
    return s;
}

void TPic::Status(const std::string& text) {
    if (StatusPanel) StatusPanel->SetText(text);
    if (Console) Console->ProcessPendingMessages();
}

void TPic::ApplyZoom(std::uint8_t index) {
    FatalCheck(index < ZoomFactors.size(), IdZoomIndex, "");
    if (index >= ZoomFactors.size()) return;  // not reached: the check ends the process
    Zoom = index;
    ZoomFactor = ZoomFactors[index];
}

void TPic::SetZoom(std::uint8_t index) {
    if (index == Zoom) return;
    ApplyZoom(index);
    if (FSource) Render(true);
}

void TPic::SetFilter(bool on) {
    Filter = on;
    if (FSource) Render(false);
}

void TPic::SetFilterMin(std::int32_t v) {
    v = std::max(v, GrayMin);
    FilterMin = v < FilterMax ? v : FilterMax - 1;
    if (FSource) Render(false);
}

void TPic::SetFilterMax(std::int32_t v) {
    v = std::min(v, GrayMax);
    FilterMax = v > FilterMin ? v : FilterMin + 1;
    if (FSource) Render(false);
}

void TPic::RefilterIfOn(bool rescale) {
    if (Filter) Render(rescale);
}

void TPic::ClearImages() {
    FZoomed.reset();
    FResampler.reset();
    FSource.reset();
    FDisplay.reset();
    FTileColumns = FTileRows = 0;
    FZoomedReady.clear();
    FDisplayReady.clear();
    FHasOverlay = false;
}

bool TPic::LoadImage(const std::string& name, std::int32_t page) {
    if (FSource) ClearImages();
    Page = 0;
    PageCount = 1;
    FilePixelSize.reset();
    std::error_code ec;
    if (name.empty() || !std::filesystem::is_regular_file(name, ec)) return false;

    // The reader gives gray = (r + g + b) div 3 already; a failure raises before any
    // image of ours exists, so no half-made Source can remain.
    TGrayImage image = ReadGrayImage(name, MaxPixels, page);
    const std::int32_t pages = image.PageCount;
    std::optional<TPixelSize> size = image.PixelSize;
    TGrayBitmap gray;
    gray.Width = image.Width;
    gray.Height = image.Height;
    gray.Pixels = std::move(image.Pixels);
    LoadGray(std::move(gray), name);
    Page = page;
    PageCount = pages;
    FilePixelSize = std::move(size);
    return true;
}

void TPic::LoadGray(TGrayBitmap image, const std::string& name) {
    if (FSource) ClearImages();
    Page = 0;
    PageCount = 1;
    FilePixelSize.reset();
    if (image.Width <= 0 || image.Height <= 0 ||
        image.Pixels.size() != static_cast<std::size_t>(image.Width) * static_cast<std::size_t>(image.Height))
        throw TImageError(name + ": the image has no pixels");
    if (static_cast<std::int64_t>(image.Width) * image.Height > MaxPixels)
        throw TImageError(name + ": image too large: " + std::to_string(image.Width) + " x " +
                          std::to_string(image.Height) + " (limit " + std::to_string(MaxPixels) + " pixels)");

    Status(" Converting to grayscale ...");
    auto source = std::make_unique<TGrayBitmap>(std::move(image));
    const auto [lo, hi] = LevelRange(source->Pixels.data(), source->Pixels.size());
    GrayMin = lo;
    GrayMax = hi;
    FSource = std::move(source);

    // Narrow the band to the image (the order of the limits is not tested here).
    if (FilterMin < GrayMin) FilterMin = GrayMin;
    if (FilterMax > GrayMax) FilterMax = GrayMax;
    Status("");

    // The zone is fitted before rendering so that the band colouring covers the zone
    // the view then shows (rendering first would colour the stale, unfitted zone).
    FitZone();
    try {
        Render(true);
    } catch (...) {
        ClearImages();
        throw;
    }
}

void TPic::FitZone() {
    const std::int32_t w = FSource->Width;
    const std::int32_t h = FSource->Height;
    auto whole = [&] {
        Left = 0;
        Right = w - 1;
        Top = 0;
        Bottom = h - 1;
    };
    if (Left > Right) whole();  // the unset zone of a first start
    // A zone drawn on an image of another size does not describe this one.
    if (WholeZoneForNewSize && ZoneImageWidth > 0 && (ZoneImageWidth != w || ZoneImageHeight != h)) whole();
    if (Right >= w) Right = w - 1;
    if (Left < 0) Left = 0;
    if (Bottom >= h) Bottom = h - 1;
    if (Top < 0) Top = 0;
    // A zone stored for a larger image can end up inverted after the cut; the analysis
    // needs a zone inside the image, so it becomes the whole image as well.
    if (Left > Right || Top > Bottom) whole();
    ZoneImageWidth = w;
    ZoneImageHeight = h;
}

void TPic::Rescale() {
    // The new pictures are only laid out here; their tiles are made when first needed.
    const std::int32_t w = Zoom == 3 ? FSource->Width : std::max(1, Round(FSource->Width * ZoomFactor));
    const std::int32_t h = Zoom == 3 ? FSource->Height : std::max(1, Round(FSource->Height * ZoomFactor));
    FZoomed.reset();
    FResampler.reset();
    if (Zoom != 3) {
        FZoomed = std::make_unique<TGrayBitmap>(w, h);
        FResampler = std::make_unique<TBSplineResampler>(FSource->Width, FSource->Height, w, h);
    }
    if (!FDisplay || FDisplay->Width != w || FDisplay->Height != h) {
        FDisplay.reset();
        FDisplay = std::make_unique<TRgbBitmap>(w, h);
    }
    FTileColumns = (w + TileSize - 1) / TileSize;
    FTileRows = (h + TileSize - 1) / TileSize;
    const auto tiles = static_cast<std::size_t>(FTileColumns) * static_cast<std::size_t>(FTileRows);
    FZoomedReady.assign(tiles, FZoomed ? 0 : 1);
    FDisplayReady.assign(tiles, 0);
    FHasOverlay = false;
}

void TPic::ShowPictures() {
    DisplayPictures = true;
    if (FSource && !FDisplay) Render(true);
}

void TPic::Render(bool rescale) {
    FatalCheck(FSource != nullptr, IdNoSource, "");
    if (!FSource) return;  // not reached: the check ends the process
    if (!DisplayPictures) return;

    // Each progress text lets pending messages run, and a paint among them may read the
    // pictures: they are consistent whenever a text is shown.
    if (rescale || !FDisplay) {
        Status(" Scaling image ...");
        Rescale();
        Status("");
    }

    if (!Filter) {
        SetOverlay(false, TViewRect{}, FLut);
        return;
    }
    Status(" Filtering ...");

    // The zone in display pixels (bitmap coordinates, no margin), cut to the bitmap.
    TViewRect zone;
    zone.Left = std::max(0, Round(Left * ZoomFactor));
    zone.Right = std::min(Round(Right * ZoomFactor), FDisplay->Width - 1);
    zone.Top = std::max(0, Round(Top * ZoomFactor));
    zone.Bottom = std::min(Round(Bottom * ZoomFactor), FDisplay->Height - 1);
    const bool hasZone = zone.Left <= zone.Right && zone.Top <= zone.Bottom;

    // In the band: the selected-pixels colour; outside: three parts image, one part zone
    // colour, per channel, truncated. Colour values hold red in the low byte.
    std::array<std::uint32_t, 256> lut{};
    if (hasZone) {
        const auto zoneColor = static_cast<std::uint32_t>(FParams ? FParams->Colors[3] : TParams::DefaultColors[3]);
        const auto selColor = static_cast<std::uint32_t>(FParams ? FParams->Colors[4] : TParams::DefaultColors[4]);
        const std::uint32_t kr = zoneColor & 0xFF, kg = (zoneColor >> 8) & 0xFF, kb = (zoneColor >> 16) & 0xFF;
        const std::uint32_t selected = PackRgb(selColor & 0xFF, (selColor >> 8) & 0xFF, (selColor >> 16) & 0xFF);
        for (std::int32_t v = 0; v < 256; ++v) {
            const auto c = static_cast<std::uint32_t>(v);
            lut[v] = (FilterMin <= v && v <= FilterMax)
                         ? selected
                         : PackRgb((kr + 3 * c) / 4, (kg + 3 * c) / 4, (kb + 3 * c) / 4);
        }
    }
    SetOverlay(hasZone, zone, lut);
    Status("");
}

void TPic::SetOverlay(bool on, const TViewRect& zone, const std::array<std::uint32_t, 256>& lut) {
    if (!on && !FHasOverlay) return;
    // With the same colours, only tiles where the overlay's extent changed differ; with
    // other colours, every tile the old or the new overlay touches.
    const bool sameLut = on && FHasOverlay && lut == FLut;
    // The part of a tile an overlay covers; Left > Right when none.
    auto cut = [](const TViewRect& t, bool has, const TViewRect& o) {
        if (!has) return TViewRect{1, 1, 0, 0};
        TViewRect r{std::max(t.Left, o.Left), std::max(t.Top, o.Top), std::min(t.Right, o.Right),
                    std::min(t.Bottom, o.Bottom)};
        if (r.Left > r.Right || r.Top > r.Bottom) return TViewRect{1, 1, 0, 0};
        return r;
    };
    auto same = [](const TViewRect& a, const TViewRect& b) {
        return a.Left == b.Left && a.Top == b.Top && a.Right == b.Right && a.Bottom == b.Bottom;
    };
    auto empty = [](const TViewRect& r) { return r.Left > r.Right; };
    for (std::int32_t row = 0; row < FTileRows; ++row)
        for (std::int32_t col = 0; col < FTileColumns; ++col) {
            std::uint8_t& ready = FDisplayReady[static_cast<std::size_t>(row) * FTileColumns + col];
            if (!ready) continue;
            const TViewRect tile{col * TileSize, row * TileSize, col * TileSize + TileSize - 1,
                                 row * TileSize + TileSize - 1};
            const TViewRect before = cut(tile, FHasOverlay, FOverlay);
            const TViewRect after = cut(tile, on, zone);
            if (sameLut ? !same(before, after) : !(empty(before) && empty(after))) ready = 0;
        }
    FHasOverlay = on;
    if (on) {
        FOverlay = zone;
        FLut = lut;
    }
}

const TGrayBitmap* TPic::Zoomed() const {
    if (!FDisplay) return nullptr;
    if (!FZoomed) return FSource.get();
    ResampleTiles(0, 0, FTileColumns - 1, FTileRows - 1);
    return FZoomed.get();
}

const TRgbBitmap* TPic::Display() const {
    if (!FDisplay) return nullptr;
    MakeTiles(0, 0, FTileColumns - 1, FTileRows - 1);
    return FDisplay.get();
}

const TRgbBitmap* TPic::DisplayPart(const TViewRect& area) const {
    if (!FDisplay) return nullptr;
    const std::int32_t x0 = std::max(area.Left, 0), x1 = std::min(area.Right, FDisplay->Width - 1);
    const std::int32_t y0 = std::max(area.Top, 0), y1 = std::min(area.Bottom, FDisplay->Height - 1);
    if (x0 <= x1 && y0 <= y1) MakeTiles(x0 / TileSize, y0 / TileSize, x1 / TileSize, y1 / TileSize);
    return FDisplay.get();
}

void TPic::MakeTiles(std::int32_t c0, std::int32_t r0, std::int32_t c1, std::int32_t r1) const {
    std::vector<std::int32_t> stale;  // tile indexes
    for (std::int32_t row = r0; row <= r1; ++row)
        for (std::int32_t col = c0; col <= c1; ++col) {
            const std::int32_t t = row * FTileColumns + col;
            if (!FDisplayReady[static_cast<std::size_t>(t)]) stale.push_back(t);
        }
    if (stale.empty()) return;
    ResampleTiles(c0, r0, c1, r1);
    // Tiles are coloured independently; a second thread takes every other one when there
    // are enough of them.
    const int threads = stale.size() >= 8 ? std::min(2, TBSplineResampler::MachineThreads()) : 1;
    auto colour = [&](std::size_t first) {
        for (std::size_t i = first; i < stale.size(); i += static_cast<std::size_t>(threads))
            ColourTile(stale[i] % FTileColumns, stale[i] / FTileColumns);
    };
    if (threads > 1) {
        std::thread other(colour, 1);
        colour(0);
        other.join();
    } else {
        colour(0);
    }
    for (const std::int32_t t : stale) FDisplayReady[static_cast<std::size_t>(t)] = 1;
}

void TPic::ResampleTiles(std::int32_t c0, std::int32_t r0, std::int32_t c1, std::int32_t r1) const {
    if (!FResampler) return;
    // The missing tiles, and the rectangle of tiles around them.
    std::int32_t missing = 0, mc0 = c1 + 1, mc1 = c0 - 1, mr0 = r1 + 1, mr1 = r0 - 1;
    for (std::int32_t row = r0; row <= r1; ++row)
        for (std::int32_t col = c0; col <= c1; ++col)
            if (!FZoomedReady[static_cast<std::size_t>(row) * FTileColumns + col]) {
                ++missing;
                mc0 = std::min(mc0, col);
                mc1 = std::max(mc1, col);
                mr0 = std::min(mr0, row);
                mr1 = std::max(mr1, row);
            }
    if (missing == 0) return;
    const std::uint8_t* src = FSource->Pixels.data();
    const auto srcStride = static_cast<std::size_t>(FSource->Width);
    std::uint8_t* dst = FZoomed->Pixels.data();
    const auto dstStride = static_cast<std::size_t>(FZoomed->Width);
    auto resample = [&](std::int32_t col0, std::int32_t row0, std::int32_t col1, std::int32_t row1) {
        const std::int32_t x0 = col0 * TileSize, y0 = row0 * TileSize;
        const std::int32_t x1 = std::min((col1 + 1) * TileSize, FZoomed->Width);
        const std::int32_t y1 = std::min((row1 + 1) * TileSize, FZoomed->Height);
        FResampler->Resample(src, srcStride, dst, dstStride, x0, y0, x1, y1, FResampler->ThreadsFor(x1 - x0, y1 - y0));
        for (std::int32_t row = row0; row <= row1; ++row)
            for (std::int32_t col = col0; col <= col1; ++col)
                FZoomedReady[static_cast<std::size_t>(row) * FTileColumns + col] = 1;
    };
    if (missing == (mc1 - mc0 + 1) * (mr1 - mr0 + 1)) {
        resample(mc0, mr0, mc1, mr1);  // one block: all at once
        return;
    }
    // Otherwise the missing run of each tile row (tiles already made inside a run are made
    // again, to the same pixels).
    for (std::int32_t row = mr0; row <= mr1; ++row) {
        std::int32_t first = c1 + 1, last = c0 - 1;
        for (std::int32_t col = c0; col <= c1; ++col)
            if (!FZoomedReady[static_cast<std::size_t>(row) * FTileColumns + col]) {
                first = std::min(first, col);
                last = std::max(last, col);
            }
        if (first <= last) resample(first, row, last, row);
    }
}

void TPic::ColourTile(std::int32_t column, std::int32_t row) const {
    const TGrayBitmap& zoomed = ZoomedPixels();
    const std::int32_t x0 = column * TileSize, x1 = std::min(x0 + TileSize, FDisplay->Width) - 1;
    const std::int32_t y0 = row * TileSize, y1 = std::min(y0 + TileSize, FDisplay->Height) - 1;
    const std::uint32_t* plain = PlainLut.Value.data();
    for (std::int32_t y = y0; y <= y1; ++y) {
        const std::uint8_t* src = zoomed.Row(y);
        std::uint32_t* dst = FDisplay->Row(y);
        if (FHasOverlay && y >= FOverlay.Top && y <= FOverlay.Bottom) {
            MapRow(src, dst, x0, std::min(x1, FOverlay.Left - 1), plain);
            MapRow(src, dst, std::max(x0, FOverlay.Left), std::min(x1, FOverlay.Right), FLut.data());
            MapRow(src, dst, std::max(x0, FOverlay.Right + 1), x1, plain);
        } else {
            MapRow(src, dst, x0, x1, plain);
        }
    }
}

std::int32_t TPic::ToView(std::int32_t v, bool asLength) const {
    return asLength ? Round(v * ZoomFactor) : Round(v * ZoomFactor + Margin);
}

std::int32_t TPic::ToImage(std::int32_t v) const {
    if (!(ZoomFactor > 0)) return 0;
    return Round((static_cast<double>(v) - Margin) / ZoomFactor);
}

TViewRect TPic::ZoneInView() const {
    return {ToView(Left), ToView(Top), ToView(Right), ToView(Bottom)};
}

void TPic::MoveZoneEdge(std::int32_t dx, std::int32_t dy, std::uint8_t edge) {
    FatalCheck(ZoomFactor > 0, IdZoomFactor, "");
    if (!(ZoomFactor > 0)) return;  // not reached: the check ends the process
    const std::int32_t Dx = Round(dx / ZoomFactor);
    const std::int32_t Dy = Round(dy / ZoomFactor);
    switch (edge) {
    case 1:
        Left = SaturatedAdd(Left, Dx);
        if (Right <= Left) Left = Right - 1;
        if (Left < 0) Left = 0;
        break;
    case 2:
        Top = SaturatedAdd(Top, Dy);
        if (Bottom <= Top) Top = Bottom - 1;
        if (Top < 0) Top = 0;
        break;
    case 3:
        Bottom = SaturatedAdd(Bottom, Dy);
        if (Bottom >= ImageHeight()) Bottom = ImageHeight() - 1;
        if (Top >= Bottom) Bottom = Top + 1;
        // With Top on the last row (a one-row image or zone) the step above would put
        // Bottom below the image; the zone must stay inside it.
        if (ImageHeight() > 0 && Bottom >= ImageHeight()) Bottom = ImageHeight() - 1;
        break;
    case 4:
        Right = SaturatedAdd(Right, Dx);
        if (Right >= ImageWidth()) Right = ImageWidth() - 1;
        if (Left >= Right) Right = Left + 1;
        if (ImageWidth() > 0 && Right >= ImageWidth()) Right = ImageWidth() - 1;
        break;
    default:
        break;
    }
}

void TPic::BandFromRect(TPoint p1, TPoint p2) {
    std::int32_t x1 = ToImage(p1.x), y1 = ToImage(p1.y);
    std::int32_t x2 = ToImage(p2.x), y2 = ToImage(p2.y);
    if (x1 > x2) std::swap(x1, x2);
    if (y1 > y2) std::swap(y1, y2);
    if (x2 <= 0 || y2 <= 0 || x1 >= ImageWidth() || y1 >= ImageHeight()) return;
    x1 = std::max(x1, 0);
    y1 = std::max(y1, 0);
    x2 = std::min(x2, ImageWidth() - 1);
    y2 = std::min(y2, ImageHeight() - 1);

    std::int32_t lo = 1, hi = 0;  // none seen yet
    for (std::int32_t y = y1; y <= y2; ++y) {
        const std::uint8_t* row = FSource->Row(y);
        for (std::int32_t x = x1; x <= x2; ++x) {
            const std::int32_t g = row[x];
            if (hi < lo) {
                lo = hi = g;
            } else {
                lo = std::min(lo, g);
                hi = std::max(hi, g);
            }
        }
    }
    if (lo <= hi) {
        SetFilterMin(lo);
        SetFilterMax(hi);
    }
}
