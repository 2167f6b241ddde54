#pragma once
// The picture: the image under analysis in gray, zoomed and band-coloured form, with its
// zoom, brightness band, zone and the conversion between image and view pixels.
#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "console/xConsole.h"
#include "picture/xBitmap.h"
#include "picture/xPicSettings.h"
#include "platform/ImageFile.h"
#include "settings/xScale.h"  // TPoint

class IStatusPanel;
class TBSplineResampler;
class TParams;

// A rectangle given by its edges, both included.
struct TViewRect {
    std::int32_t Left = 0;
    std::int32_t Top = 0;
    std::int32_t Right = 0;
    std::int32_t Bottom = 0;
};

class TPic : public TConClient {
public:
    // Takes the zone, band and zoom from settings (a zoom index outside the table is
    // warned about and replaced by the default). params gives the overlay colours (null:
    // the default colours); statusPanel may be null: progress texts are then not shown.
    TPic(const TPicSettings& settings, const TParams* params, IStatusPanel* statusPanel);
    ~TPic() override;
    TPic(const TPic&) = delete;
    TPic& operator=(const TPic&) = delete;

    void RegisterCommands() override {}
    bool ExecuteCommand(std::int32_t, const TConArg*, std::int32_t) override { return true; }

    static constexpr std::array<double, 6> ZoomFactors{0.1, 0.25, 0.5, 1.0, 1.5, 2.0};
    static constexpr std::uint8_t DefaultZoom = 2;

    // The values to store (sections ZONE and PICTURE).
    TPicSettings Settings() const;

    // True when the image was loaded; false when the file does not exist (any previous
    // image is gone either way). A file the reader cannot read raises TImageError and
    // leaves the picture without an image.
    // page: which page of a multi-page file (from 0).
    bool LoadImage(const std::string& name, std::int32_t page = 0);
    // Takes a gray image already in memory (Width x Height levels, row-major), exactly as
    // LoadImage takes what the reader gives: gray range, band narrowed, zone fitted, rendered.
    // An image without pixels raises TImageError naming `name`.
    void LoadGray(TGrayBitmap image, const std::string& name);
    void Render(bool rescale);
    void SetZoom(std::uint8_t index);
    void SetFilter(bool on);
    void SetFilterMin(std::int32_t v);
    void SetFilterMax(std::int32_t v);
    void RefilterIfOn(bool rescale);
    void ClearImages();

    // Builds the zoomed and display pictures of a loaded image when they were left out
    // (DisplayPictures off) and turns them on for what follows: the document's picture
    // needs them.
    void ShowPictures();

    bool HasImage() const { return FSource != nullptr; }
    std::int32_t ImageWidth() const { return FSource ? FSource->Width : 0; }
    std::int32_t ImageHeight() const { return FSource ? FSource->Height : 0; }
    // Gray level of Source at (x, y); (x, y) must lie inside the image.
    std::int32_t GrayAt(std::int32_t x, std::int32_t y) const {
        return FSource->Pixels[static_cast<std::size_t>(y) * FSource->Width + x];
    }
    bool OutOfBand(std::int32_t x, std::int32_t y) const {
        const std::int32_t g = GrayAt(x, y);
        return g < FilterMin || g > FilterMax;
    }

    std::int32_t ToView(std::int32_t v, bool asLength = false) const;
    std::int32_t ToImage(std::int32_t v) const;
    TViewRect ZoneInView() const;
    void MoveZoneEdge(std::int32_t dx, std::int32_t dy, std::uint8_t edge);
    void BandFromRect(TPoint p1, TPoint p2);

    // The images; null when they do not exist (the zoomed and display pictures also while
    // DisplayPictures is off). Callers only read them.
    //
    // The zoomed and display pictures are made in tiles when first needed: a change of zoom,
    // band or zone only notes which tiles it makes stale, and a tile is resampled or coloured
    // when it is asked for. Zoomed and Display make every tile current (their pixels are then
    // exactly those of a picture made whole at once); DisplayPart only the tiles of an area,
    // which is what a view of part of the picture needs. A pointer they return stays valid
    // until the next zoom change or image, but its pixels are current only as of the call:
    // ask again after a change. At 100 % Zoomed is the source itself.
    const TGrayBitmap* Source() const { return FSource.get(); }
    const TGrayBitmap* Zoomed() const;
    const TRgbBitmap* Display() const;
    // The display picture with at least the pixels of area (display coordinates, edges
    // included, cut to the picture) current.
    const TRgbBitmap* DisplayPart(const TViewRect& area) const;
    // Size of the zoomed and display pictures (0 when there are none); computes nothing.
    std::int32_t DisplayWidth() const { return FDisplay ? FDisplay->Width : 0; }
    std::int32_t DisplayHeight() const { return FDisplay ? FDisplay->Height : 0; }
    // The part of the display picture a front end shows (display coordinates, edges
    // included), set by it before the view is painted: the view's painting makes only that
    // part current. Unset, the view makes the whole picture current.
    std::optional<TViewRect> ViewWindow;

    std::int32_t Margin = 8;
    // Off for a headless analysis (morvex-cli analyse, Python): an image keeps only its gray
    // source, and no zoomed or display picture is made, since nothing shows them.
    bool DisplayPictures = true;
    std::uint8_t Zoom = DefaultZoom;
    double ZoomFactor = ZoomFactors[DefaultZoom];
    bool Filter = false;
    std::int32_t FilterMin = 0;
    std::int32_t FilterMax = 255;
    IStatusPanel* StatusPanel = nullptr;
    std::int32_t Left = 100;
    std::int32_t Top = 0;
    std::int32_t Right = 0;
    std::int32_t Bottom = 0;
    // The page shown (from 0) and the file's number of pages; the pixel size the file
    // records, if any.
    std::int32_t Page = 0;
    std::int32_t PageCount = 1;
    std::optional<TPixelSize> FilePixelSize;
    // Size of the image the zone was drawn on (0: not known).
    std::int32_t ZoneImageWidth = 0;
    std::int32_t ZoneImageHeight = 0;
    // How a new image takes the zone. Off (batch analysis): the stored zone, fitted into
    // the image. On (the desktop program): an image of another size than the zone's gets
    // the whole image as its zone, one of the same size keeps it.
    bool WholeZoneForNewSize = false;
    std::int32_t GrayMin = 0;
    std::int32_t GrayMax = 255;
    // Pictures of more pixels than this are refused when opened.
    std::int64_t MaxPixels = DefaultMaxPixels;

    // Tiles of the zoomed and display pictures are squares of this many pixels.
    static constexpr std::int32_t TileSize = 256;

private:
    void Status(const std::string& text);
    void FitZone();
    void Rescale();
    void ApplyZoom(std::uint8_t index);
    // The overlay the band, zone and colours now ask for; tiles whose pixels it changes
    // become stale.
    void SetOverlay(bool on, const TViewRect& zone, const std::array<std::uint32_t, 256>& lut);
    // Makes the tiles of columns c0..c1 and rows r0..r1 current (zoomed, then display).
    void MakeTiles(std::int32_t c0, std::int32_t r0, std::int32_t c1, std::int32_t r1) const;
    void ResampleTiles(std::int32_t c0, std::int32_t r0, std::int32_t c1, std::int32_t r1) const;
    void ColourTile(std::int32_t column, std::int32_t row) const;
    const TGrayBitmap& ZoomedPixels() const { return FZoomed ? *FZoomed : *FSource; }

    const TParams* FParams = nullptr;
    std::unique_ptr<TGrayBitmap> FSource;
    // Null at 100 %, where Source serves as the zoomed picture.
    std::unique_ptr<TGrayBitmap> FZoomed;
    std::unique_ptr<TBSplineResampler> FResampler;
    std::unique_ptr<TRgbBitmap> FDisplay;
    // Per tile, row-major: 1 where the zoomed picture is resampled, and where the display
    // picture holds the zoomed one coloured for the current overlay.
    std::int32_t FTileColumns = 0;
    std::int32_t FTileRows = 0;
    mutable std::vector<std::uint8_t> FZoomedReady;
    mutable std::vector<std::uint8_t> FDisplayReady;
    // The band overlay: display pixels in FOverlay (display coordinates, both included) are
    // FLut of their zoomed level, all others plain gray. FOverlay is meaningless when
    // FHasOverlay is false.
    bool FHasOverlay = false;
    TViewRect FOverlay;
    std::array<std::uint32_t, 256> FLut{};
};
