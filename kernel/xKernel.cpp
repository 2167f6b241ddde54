/*
 * The kernel's own behaviour: it builds its parts from a setup and hands the same values back,
 * answers console commands, loads images, runs the detection and picks features. Each load bumps
 * ImageSerial. Analyse runs Detect and records CurrentInput in AnalysedWith, and ResultsStale
 * later compares the two, so features found on another image, zone, band, containment switch or
 * option set are told from current ones. DotAt and ExecutePlugin judge features through DotPasses,
 * with the present filters and LargestRadius.
 */
#include "kernel/xKernel.h"

#include <cmath>
#include <filesystem>

#include "console/xInfo.h"
#include "kernel/IDrawSurface.h"
#include "kernel/xDetect.h"
#include "kernel/xSegment.h"
#include "picture/xHistogram.h"
#include "picture/xPicture.h"
#include "platform/ImageFile.h"
#include "platform/NumberFormat.h"
#include "platform/StatusPanel.h"
#include "plugins/host/xPlugData.h"
#include "plugins/host/xPlugExec.h"
#include "plugins/host/xPlugLib.h"
#include "settings/xParams.h"

TKernel::TKernel(const TKernelSetup& setup, TParams& params, const TKernelViews& views,
                 const TPluginSetup& plugins)
    : Params(params), StatusPanel(views.StatusPanel) {
    if (Console) Console->Information("creating Kernel");
    Scale = std::make_unique<TScale>(setup.Scale);
    ImageBox = views.ImageBox;
    LensBox = views.LensBox;
    RangeBox = views.RangeBox;
    Picture = std::make_unique<TPic>(setup.Picture, &Params, views.StatusPanel);
    DetectMemory = std::make_unique<TDetectWorkspace>();

    // The kernel holds one count on the data provider and gives it back with Release in the
    // destructor.
    auto* data = new TPlugData(*Scale);
    data->AddRef();
    PlugData = data;
    Analysed = false;

    if (plugins.Load) {
        // An empty Folder means the application folder plus "Plugins/"; without a console this is
        // just the relative "Plugins/".
        const std::string folder =
            plugins.Folder.empty() ? (Console ? Console->Info->AppDir : std::string()) + "Plugins/" : plugins.Folder;
        PlugLib = std::make_unique<TPlugLib>(folder, "*.mvx", plugins.AppHandle);
    }

    const TKernelSettings& k = setup.Kernel;
    FileName = k.FileName;
    Preload = k.Preload;
    ShowDots = k.ShowDots;
    FFilter = k.FFilter;
    FBarrier = k.FBarrier;
    RFilter = k.RFilter;
    RBarrier = k.RBarrier;
    FillRad = k.FillRad;
    Segment = k.Segment;
    ShowContours = k.ShowContours;
    ShowNumbers = k.ShowNumbers;
}

TKernel::~TKernel() {
    // Teardown order: the data provider's count, the plug-in library, the features and outlines,
    // then the picture and the scale.
    if (PlugData) {
        PlugData->Release();
        PlugData = nullptr;
    }
    PlugLib.reset();
    ClearDots();
    Picture.reset();
    Scale.reset();
}

TKernelSettings TKernel::Settings() const {
    TKernelSettings k;
    k.FileName = FileName;
    k.Preload = Preload;
    k.ShowDots = ShowDots;
    k.FFilter = FFilter;
    k.FBarrier = FBarrier;
    k.RFilter = RFilter;
    k.RBarrier = RBarrier;
    k.FillRad = FillRad;
    k.Segment = Segment;
    k.ShowContours = ShowContours;
    k.ShowNumbers = ShowNumbers;
    return k;
}

TKernelSetup TKernel::Setup() const { return {Settings(), Picture->Settings(), Scale->Settings()}; }

void TKernel::PreloadPicture() {
    std::error_code ec;
    // The error_code overload makes a filesystem failure count as "no file" instead of throwing.
    // Only TImageError is caught below; any other exception leaves PreloadPicture.
    if (Preload && !FileName.empty() && std::filesystem::is_regular_file(FileName, ec)) {
        // A remembered image that cannot be read any more: start without an image and
        // forget it, with the reader's message in the log.
        try {
            LoadPicture(FileName);
        } catch (const TImageError& e) {
            if (Console) Console->Error(e.what());
            FileName.clear();
            PictureName.clear();
        }
        // Painted after both a successful load and a forgotten image.
        PaintView();
    } else {
        // Reached also when Preload is off, so a remembered name that is not preloaded is dropped.
        FileName.clear();
    }
}

void TKernel::RegisterCommands() {
    const std::int32_t root = Console->RegisterRoot("picture");
    // These ids are the ones ExecuteCommand switches on: 1 refresh, 2 auto, 3 scale. The variables
    // (id -1) write straight into the fields they point at.
    Console->RegisterCommand(root, 1, "refresh");
    Console->RegisterCommand(root, 2, "auto");
    Console->RegisterCommand(root, 3, "scale");
    Console->RegisterVariable(root, -1, "preload", &Preload, kindBool, false);
    Console->RegisterVariable(root, -1, "scalefromfile", &Scale->FromFile, kindBool, false);
    // Segmentation options: they take effect at the next analysis.
    Console->RegisterVariable(root, -1, "fillholes", &Segment.FillHoles, kindBool, false);
    Console->RegisterVariable(root, -1, "splittouching", &Segment.SplitTouching, kindBool, false);
    Console->RegisterVariable(root, -1, "splitdepth", &Segment.SplitDepth, kindFloat, false);
    Console->RegisterVariable(root, -1, "excludeedge", &Segment.ExcludeEdge, kindBool, false);
    Console->RegisterVariable(root, -1, "floodlimit", &Segment.FloodLimit, kindInt, false);
    Console->RegisterVariable(root, -1, "connectivity", &Segment.Connectivity, kindInt, false);
    Console->RegisterVariable(root, -1, "contours", &ShowContours, kindBool, false);
    Console->RegisterVariable(root, -1, "numbers", &ShowNumbers, kindBool, false);
}

namespace {

// A number argument of a console command (integer or decimal).
bool NumberArg(const TConArg& a, double& v) {
    // Integers are widened to double; any other argument kind fails.
    if (a.Kind == kindInt) v = a.Value.Int;
    else if (a.Kind == kindFloat) v = a.Value.Float;
    else return false;
    return true;
}

}  // namespace

void TKernel::TypedScaleCommand(const TConArg* args, std::int32_t count) {
    // scale PIXELS LENGTH [nm | um | mm | cm]: a typed scale, the unit kept when not given.
    static const char* const units[] = {"nm", "um", "mm", "cm"};
    double pixels = 0.0, length = 0.0;
    std::uint8_t dims = Scale->Dims;
    // Two or three arguments. With two, dims keeps the present unit. For example "scale 100 5 um"
    // gives pixels 100, length 5 and dims 1, the index of "um" in units.
    bool ok = count >= 2 && count <= 3 && NumberArg(args[0], pixels) && NumberArg(args[1], length);
    if (ok && count == 3) {
        // A third argument that matches no unit leaves ok false, so the command is rejected.
        ok = false;
        for (std::uint8_t i = 0; i < 4; ++i)
            if (args[2].Kind == kindStr && args[2].Text == units[i]) {
                dims = i;
                ok = true;
            }
    }
    // A parse failure and a factor that SetTyped refuses share one message, and the scale is left
    // unchanged.
    if (!ok || !Scale->SetTyped(pixels, length, dims)) {
        Console->Error("scale needs PIXELS LENGTH [nm | um | mm | cm]: positive numbers, the length over the pixels a usable factor");
        return;
    }
    Console->Information("scale: " + FormatGeneral(pixels) + " pixels are " + FormatGeneral(length) + " " +
                         Scale->DimsName(true) + " (" + FormatGeneral(Scale->Factor) + " " + Scale->DimsName(true) +
                         " per pixel)");
    if (ImageBox) ImageBox->Invalidate();  // the view, its grid and the results follow
}

// Returns true for every id, known or not; the three id tests are independent.
bool TKernel::ExecuteCommand(std::int32_t id, const TConArg* args, std::int32_t count) {
    if (id == 1) PaintView();
    if (id == 3) TypedScaleCommand(args, count);
    if (id == 2) {
        // auto METHOD [dark | bright]: the band from an automatic threshold of the zone's
        // histogram; one information line, or one error line with the band unchanged.
        TThresholdMethod method{};
        const bool known = count >= 1 && args[0].Kind == kindStr && ParseThresholdMethod(args[0].Text, method);
        // One argument means bright. Two need "dark" or "bright" as the second. Three or more
        // match neither, so the command is rejected.
        const bool dark = count == 2 && args[1].Kind == kindStr && args[1].Text == "dark";
        const bool bright = count == 1 || (count == 2 && args[1].Kind == kindStr && args[1].Text == "bright");
        if (!known || !(dark || bright)) {
            Console->Error("auto needs a method (" + ThresholdMethodKeys() + "), then dark or bright (the default)");
            return true;
        }
        const TAutoBandResult r = ApplyAutoBand(*Picture, method, dark);
        // No threshold means the band was not changed; the error text comes from ApplyAutoBand.
        if (!r.Threshold) {
            Console->Error(r.Error);
            return true;
        }
        Console->Information(r.Summary);
        // Drawn at once as refresh draws it; the window's band fields, range bar and results
        // panel follow through their paint handlers.
        PaintView();
        if (ImageBox) ImageBox->Invalidate();
        if (RangeBox) RangeBox->Invalidate();
    }
    return true;
}

void TKernel::LoadPicture(const std::string& name, std::int32_t page) {
    // Counted before the load is attempted, so even a failed load makes earlier features stale
    // through ResultsStale.
    ++ImageSerial;
    bool loaded = false;
    try {
        loaded = Picture->LoadImage(name, page);
    } catch (...) {
        ApplyFileScale();  // no image: no pixel size from a file
        throw;
    }
    ApplyFileScale();
    // A load that returns false keeps the file name and the features; only the serial has moved
    // on.
    if (!loaded) return;
    FileName = name;
    PictureName = std::filesystem::path(name).filename().string();
    ClearDots();
    if (Console) Console->Information("picture \"" + PictureName + "\" loaded");
}

void TKernel::ApplyFileScale() {
    std::optional<std::pair<double, double>> metres;
    if (Picture->FilePixelSize) metres = std::make_pair(Picture->FilePixelSize->X, Picture->FilePixelSize->Y);
    const bool used = Scale->UseFilePixelSize(metres);
    // The warning needs all three: "scale from file" on, no pixel size recorded, and an image
    // present.
    if (Scale->FromFile && !used && Picture->HasImage() && Console)
        Console->Warning("the file records no pixel size; the stored scale applies");
}

void TKernel::LoadGray(TGrayBitmap image, const std::string& name) {
    ++ImageSerial;
    // The old features go before the new image arrives; the scale gets no file pixel size.
    ClearDots();
    Picture->LoadGray(std::move(image), name);
    Scale->UseFilePixelSize(std::nullopt);
    FileName = name;
    PictureName = std::filesystem::path(name).filename().string();
}

void TKernel::Analyse() {
    if (StatusPanel) StatusPanel->SetText(" Analysing ...");
    if (Console) Console->ProcessPendingMessages();
    // Analyse requires an image; FatalCheck stops here without one.
    FatalCheck(Picture->HasImage(), "{7CCC1BC0-DDFB-11D7-8030-000102960A47}", "");

    // Values a console assignment left out of range are put right before they are used.
    for (const std::string& change : Segment.Sanitize())
        if (Console) Console->Warning(change);
    // Outlines are for the screen: a headless analysis (no display pictures) makes them
    // only when a document asks (EnsureOutlines).
    Detect(ShowContours && Picture->DisplayPictures);
    // The new features have not been through a results pass yet.
    SmallestRadius = 1.0;
    LargestRadius = 0.0;
    SelectedDot = -1;

    if (StatusPanel) StatusPanel->SetText("");
    if (Console) {
        Console->Information(std::to_string(Dots.size()) + " dots found");
        if (EdgeDropped > 0)
            Console->Information(std::to_string(EdgeDropped) + " features on the zone's border left out");
    }
    Analysed = true;
    // Taken after Detect, with Recorded true, so ResultsStale compares against exactly the inputs
    // these features came from.
    AnalysedWith = CurrentInput();
}

void TKernel::Detect(bool withOutlines) {
    const TGrayBitmap& source = *Picture->Source();
    Outlines.clear();
    EdgeDropped = 0;
    // The plain detection serves only when no outlines are wanted and the options are plain or
    // differ only in the flood limit; it drops no edge features, so EdgeDropped stays 0.
    if (!withOutlines && (Segment.IsPlain() || Segment.OnlyFloodLimit())) {
        DetectDots(source.Pixels.data(), source.Width, source.Height, Picture->Left, Picture->Top,
                   Picture->Right, Picture->Bottom, Picture->FilterMin, Picture->FilterMax, Params.Flags[7],
                   Dots, DetectMemory.get(), Segment.FloodLimit);
        return;
    }
    TSegmentCounts counts;
    SegmentDots(source.Pixels.data(), source.Width, source.Height, Picture->Left, Picture->Top, Picture->Right,
                Picture->Bottom, Picture->FilterMin, Picture->FilterMax, Params.Flags[7], Segment, Dots,
                withOutlines ? &Outlines : nullptr, &counts);
    EdgeDropped = counts.EdgeDropped;
}

bool TKernel::EnsureOutlines() {
    // Outlines already made for the present features: one per feature.
    if (!Outlines.empty() && Outlines.size() == Dots.size()) return true;
    // Rerunning is refused when the inputs changed since Analyse, because the new detection would
    // no longer give the features in Dots.
    if (Dots.empty() || !Analysed || ResultsStale() || !Picture->HasImage()) return false;
    // The same detection again, now keeping outlines: the features come out the same.
    Detect(true);
    // True only when the rerun yields one outline per feature.
    return Outlines.size() == Dots.size();
}

TKernel::TAnalysedWith TKernel::CurrentInput() const {
    const TPic& p = *Picture;
    return {ImageSerial, p.Left, p.Top, p.Right, p.Bottom, p.FilterMin, p.FilterMax, Params.Flags[7], Segment, true};
}

bool TKernel::ResultsStale() const {
    // Before the first Analyse, Recorded is false, so nothing is ever stale. An empty feature list
    // is never stale either.
    return AnalysedWith.Recorded && !Dots.empty() && !(CurrentInput() == AnalysedWith);
}

void TKernel::ComputeResults(TAnalysisResults& r, ISeries& radius, ISeries& distance, ISeries& area) {
    TResultsInput in;
    // The same five filter values DotPasses uses, so results and picking agree on which features
    // pass.
    in.Filter = {FFilter, FBarrier, RFilter, RBarrier, FillRad};
    in.Factor = Scale->Factor;
    in.Left = Picture->Left;
    in.Top = Picture->Top;
    in.Right = Picture->Right;
    in.Bottom = Picture->Bottom;
    in.GraphsColor = Params.Colors[5];
    ::ComputeResults(Dots, in, SmallestRadius, LargestRadius, r, radius, distance, area);
}

bool TKernel::DotPasses(const TDot& f) const {
    return ::DotPasses(f, {FFilter, FBarrier, RFilter, RBarrier, FillRad}, LargestRadius);
}

void TKernel::ClearDots() {
    Dots.clear();
    Outlines.clear();
    SelectedDot = -1;
    EdgeDropped = 0;
    SmallestRadius = 1.0;
    LargestRadius = 0.0;
}

std::int32_t TKernel::ExecutePlugin(std::int32_t index) {
    // Without a plug-in library the call fails at once with E_FAIL_.
    if (!PlugLib) return E_FAIL_;
    const TZoneRect zone{Picture->Left, Picture->Top, Picture->Right, Picture->Bottom};
    const std::int32_t status = ExecutePluginOn(*PlugLib, *PlugData, index, Analysed, zone, Dots,
                                                [this](const TDot& f) { return DotPasses(f); });
    return status;
}

namespace {

// Whether point (x, y) lies inside the outline: an odd number of its boundary edges cross
// the horizontal ray to the right of it (holes count as outside).
bool InsideOutline(const TOutline& o, double x, double y) {
    bool inside = false;
    // Even-odd over all loops of the outline, so a point inside a hole toggles twice and ends
    // outside.
    for (std::size_t k = 0; k < o.LoopCount(); ++k) {
        const std::size_t b = o.LoopBegin(k), e = o.LoopEnd(k);
        for (std::size_t i = b; i < e; ++i) {
            const TPoint& p = o.Points[i];
            // The last point of a loop joins back to the loop's first.
            const TPoint& q = o.Points[i + 1 < e ? i + 1 : b];
            // The half-open test counts a vertex on the ray once and skips horizontal edges, which
            // keeps q.y - p.y non-zero below. For the square (0,0),(4,0),(4,4),(0,4) and point
            // (1,2), only the edge at x = 4 crosses to the right, so the point is inside.
            if ((p.y > y) != (q.y > y)) {
                const double cross = p.x + (y - p.y) * (q.x - p.x) / static_cast<double>(q.y - p.y);
                if (cross > x) inside = !inside;
            }
        }
    }
    return inside;
}

}  // namespace

std::int32_t TKernel::DotAt(double x, double y) const {
    // On traced contours the feature whose outline holds the point.
    if (ShowContours && !Outlines.empty() && Outlines.size() == Dots.size()) {
        for (std::size_t i = 0; i < Dots.size(); ++i) {
            const TDot& f = Dots[i];
            // A cheap box test, radius plus one pixel around the centre, before the outline test.
            if (std::fabs(x - f.X) > f.Radius + 1.0 || std::fabs(y - f.Y) > f.Radius + 1.0) continue;
            // Here the first passing feature in list order whose outline holds the point wins, not
            // the nearest.
            if (DotPasses(f) && InsideOutline(Outlines[i], x, y)) return static_cast<std::int32_t>(i);
        }
    }
    std::int32_t best = -1;
    double bestD2 = 0.0;
    for (std::size_t i = 0; i < Dots.size(); ++i) {
        const TDot& f = Dots[i];
        if (!DotPasses(f)) continue;
        // The drawn circle: FillRadius when FillRad is set, otherwise Radius.
        const double r = FillRad ? f.FillRadius : f.Radius;
        const double dx = x - f.X, dy = y - f.Y;
        const double d2 = dx * dx + dy * dy;
        // At least a pixel's reach, so that the smallest features can be hit.
        const double reach = std::max(r, 1.0);
        if (d2 > reach * reach) continue;
        // The strict comparison keeps the lower index when two centres are equally near.
        if (best < 0 || d2 < bestD2) {
            best = static_cast<std::int32_t>(i);
            bestD2 = d2;
        }
    }
    return best;
}
