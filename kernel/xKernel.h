#pragma once
// The analysis kernel: owns the picture, the scale, the feature list and the plug-ins;
// loads images, runs the detection, computes results, and carries out the image view's
// drawing and pointer tools through the drawing interface.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "console/xConsole.h"
#include "kernel/xDot.h"
#include "picture/xBitmap.h"
#include "kernel/xKernelSettings.h"
#include "kernel/xOutline.h"
#include "kernel/xResults.h"
#include "kernel/xSeries.h"
#include "picture/xPicSettings.h"
#include "settings/xScale.h"

class TPic;
class TParams;
class TPlugLib;
class IPlugData;
class IStatusPanel;
class IDrawSurface;
class TDetectWorkspace;

// Mouse buttons and shift state handed to the pointer tools.
enum class TMouseButton : std::uint8_t { Left, Right, Middle };
struct TShiftState {
    bool Shift = false;
    bool Ctrl = false;
    bool Alt = false;
    bool Left = false;   // left button held
    bool Right = false;  // right button held
};

// Where the kernel draws and shows progress; any of them may be null (batch use: nothing
// is drawn, no progress shown).
struct TKernelViews {
    IDrawSurface* ImageBox = nullptr;
    IDrawSurface* LensBox = nullptr;
    IDrawSurface* RangeBox = nullptr;
    IStatusPanel* StatusPanel = nullptr;
};

// The plug-ins a kernel loads. Without Load it has none (a headless analysis, which only
// fills the data provider). Folder empty means the program's "Plugins/" folder; AppHandle
// is handed to the plug-ins (the main window).
struct TPluginSetup {
    bool Load = false;
    std::string Folder;
    std::intptr_t AppHandle = 0;
};

// Everything a kernel is made from: its own settings and those of the picture and scale
// it owns. A kernel never reads or writes the settings file; the application object
// reads these values before and stores Settings() after.
struct TKernelSetup {
    TKernelSettings Kernel;
    TPicSettings Picture;
    TScaleSettings Scale;
};

class TKernel : public TConClient {
public:
    // Creates the scale, the picture, the data provider and the plug-ins (in that order).
    // params (the display parameters) must outlive the kernel. The kernel neither registers
    // with the console nor opens an image: the application object does both, so that a
    // kernel made for one analysis shares nothing with any other.
    TKernel(const TKernelSetup& setup, TParams& params, const TKernelViews& views = {},
            const TPluginSetup& plugins = {});
    ~TKernel() override;
    TKernel(const TKernel&) = delete;
    TKernel& operator=(const TKernel&) = delete;

    // The values to store: this kernel's (section KERNEL), its picture's (ZONE, PICTURE)
    // and its scale's (SCALE).
    TKernelSettings Settings() const;
    TKernelSetup Setup() const;

    // Start-up: opens the remembered image when Preload asks for it and it is still there;
    // one that cannot be read any more is forgotten, with the reader's message in the log.
    void PreloadPicture();

    void RegisterCommands() override;
    bool ExecuteCommand(std::int32_t id, const TConArg* args, std::int32_t count) override;
    // Console "scale PIXELS LENGTH [UNIT]": the typed scale of the "Set scale" dialog.
    void TypedScaleCommand(const TConArg* args, std::int32_t count);

    // page: which page of a multi-page file (from 0).
    void LoadPicture(const std::string& name, std::int32_t page = 0);
    // Hands the picture's recorded pixel size (or its absence) to the scale; with
    // "scale from file" on and none recorded, a warning says the stored scale applies.
    void ApplyFileScale();
    // Takes a gray image in memory as LoadPicture takes a file; name is what the report
    // calls it.
    void LoadGray(TGrayBitmap image, const std::string& name);
    void Analyse();
    // The detection with the present options, outlines made when asked.
    void Detect(bool withOutlines);
    void ComputeResults(TAnalysisResults& r, ISeries& radius, ISeries& distance, ISeries& area);
    bool DotPasses(const TDot& f) const;
    // True when there are features and the image, zone, band or containment switch they
    // were found with has changed since: they no longer describe what the view shows.
    // (Filters, fill radius and scale recompute from the same features and never make
    // them stale.)
    bool ResultsStale() const;
    void ClearDots();
    // Makes Outlines for the present features when they are missing and the features still
    // describe the picture (the same detection run again, outlines kept); false when there
    // are none to make or they cannot be made.
    bool EnsureOutlines();
    // The feature under picture point (x, y) (picture pixels, fractions allowed): with traced
    // contours shown, the passing feature whose outline holds the point; otherwise (or when
    // none does) of the passing features whose drawn circle holds the point, the one whose
    // centre is nearest; -1 when none.
    std::int32_t DotAt(double x, double y) const;
    std::int32_t ExecutePlugin(std::int32_t index);

    // View operations (the image view's painting and pointer tools).
    void PaintView();
    TPoint ViewSize() const;
    void DrawZone(bool xorMode);
    void DrawDots();
    void DrawScaleMark();
    void DrawMarkLine(TPoint p1, TPoint p2, bool xorMode);
    std::uint8_t HitTest(std::int32_t x, std::int32_t y) const;
    void MouseDown(TMouseButton button, TShiftState shift, std::int32_t x, std::int32_t y);
    void MouseMove(TShiftState shift, std::int32_t x, std::int32_t y, bool lensRefresh);
    void MouseUp(std::int32_t x, std::int32_t y);
    void PaintLens();
    bool DetectScaleMark(TPoint p1, TPoint p2);
    // Widens MarkFrom/MarkTo over the pixels around (x, y) within 10 gray levels of
    // MarkLevel, depth first, at most Segment.FloodLimit pixels (FloodCount; 0: no limit).
    void FloodMark(std::int32_t x, std::int32_t y);

    // Fields.
    TParams& Params;
    std::unique_ptr<TPic> Picture;
    std::unique_ptr<TScale> Scale;
    IDrawSurface* ImageBox = nullptr;
    IDrawSurface* LensBox = nullptr;
    IDrawSurface* RangeBox = nullptr;
    IStatusPanel* StatusPanel = nullptr;
    std::uint8_t PointerMode = 0;
    TPoint DragStart;
    TPoint DragPos;
    std::uint8_t HitEdge = 0;
    std::string FileName;
    bool Preload = true;
    std::string PictureName;
    TPoint PointerPos;
    std::vector<TDot> Dots;
    bool ShowDots = true;
    bool FFilter = true;
    bool FillRad = true;
    std::int32_t FBarrier = 50;
    bool RFilter = true;
    std::int32_t RBarrier = 25;
    // Segmentation options (all off: the specified detection).
    TSegmentOptions Segment;
    // Draw traced outlines instead of circles; draw feature numbers.
    bool ShowContours = false;
    bool ShowNumbers = false;
    // The outlines of Dots, one per feature, when the last Analyse (or EnsureOutlines) made
    // them; empty otherwise.
    std::vector<TOutline> Outlines;
    // The feature the user picked in the feature table or on the picture; -1: none.
    std::int32_t SelectedDot = -1;
    // Features dropped by the last Analyse for touching the zone's border.
    std::int32_t EdgeDropped = 0;
    bool ZoneChanged = true;
    std::int32_t FloodCount = 0;
    double SmallestRadius = 1.0;
    double LargestRadius = 0.0;
    std::unique_ptr<TPlugLib> PlugLib;  // null when made without plug-ins
    bool Analysed = false;
    IPlugData* PlugData = nullptr;  // counted reference
    // Counts every image opened (or attempted), so a stale result is told from a fresh one.
    std::uint64_t ImageSerial = 0;
    // What the last Analyse found its features in.
    struct TAnalysedWith {
        std::uint64_t ImageSerial = 0;
        std::int32_t Left = 0, Top = 0, Right = 0, Bottom = 0;
        std::int32_t FilterMin = 0, FilterMax = 0;
        bool Containment = false;
        TSegmentOptions Segment;
        bool Recorded = false;  // false until the first Analyse
        bool operator==(const TAnalysedWith&) const = default;
    };
    TAnalysedWith AnalysedWith;
    TAnalysedWith CurrentInput() const;
    TPoint MarkFrom;
    TPoint MarkTo;
    std::int32_t MarkLevel = 0;
    // The detection's working memory, kept from one analysis to the next.
    std::unique_ptr<TDetectWorkspace> DetectMemory;
    // Visited map of the scale-mark pick, one byte per picture pixel, row-major; empty
    // between picks.
    std::vector<std::uint8_t> MarkVisited;
};
