#include "kernel/xKernel.h"

#include <filesystem>

#include "console/xInfo.h"
#include "kernel/xDetect.h"
#include "picture/xPicture.h"
#include "platform/ImageFile.h"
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

    auto* data = new TPlugData(*Scale);
    data->AddRef();
    PlugData = data;
    Analysed = false;

    if (plugins.Load) {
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
}

TKernel::~TKernel() {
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
    return k;
}

TKernelSetup TKernel::Setup() const { return {Settings(), Picture->Settings(), Scale->Settings()}; }

void TKernel::PreloadPicture() {
    std::error_code ec;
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
        PaintView();
    } else {
        FileName.clear();
    }
}

void TKernel::RegisterCommands() {
    const std::int32_t root = Console->RegisterRoot("picture");
    Console->RegisterCommand(root, 1, "refresh");
    Console->RegisterVariable(root, -1, "preload", &Preload, kindBool, false);
}

bool TKernel::ExecuteCommand(std::int32_t id, const TConArg*, std::int32_t) {
    if (id == 1) PaintView();
    return true;
}

void TKernel::LoadPicture(const std::string& name) {
    if (!Picture->LoadImage(name)) return;
    FileName = name;
    PictureName = std::filesystem::path(name).filename().string();
    ClearDots();
    if (Console) Console->Information("picture \"" + PictureName + "\" loaded");
}

void TKernel::LoadGray(TGrayBitmap image, const std::string& name) {
    ClearDots();
    Picture->LoadGray(std::move(image), name);
    FileName = name;
    PictureName = std::filesystem::path(name).filename().string();
}

void TKernel::Analyse() {
    if (StatusPanel) StatusPanel->SetText(" Analysing ...");
    if (Console) Console->ProcessPendingMessages();
    FatalCheck(Picture->HasImage(), "{7CCC1BC0-DDFB-11D7-8030-000102960A47}", "");

    const TGrayBitmap& source = *Picture->Source();
    DetectDots(source.Pixels.data(), source.Width, source.Height, Picture->Left, Picture->Top,
               Picture->Right, Picture->Bottom, Picture->FilterMin, Picture->FilterMax, Params.Flags[7],
               Dots);
    // The new features have not been through a results pass yet.
    SmallestRadius = 1.0;
    LargestRadius = 0.0;

    if (StatusPanel) StatusPanel->SetText("");
    if (Console) Console->Information(std::to_string(Dots.size()) + " dots found");
    Analysed = true;
}

void TKernel::ComputeResults(TAnalysisResults& r, ISeries& radius, ISeries& distance, ISeries& area) {
    TResultsInput in;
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
    SmallestRadius = 1.0;
    LargestRadius = 0.0;
}

std::int32_t TKernel::ExecutePlugin(std::int32_t index) {
    if (!PlugLib) return E_FAIL_;
    const TZoneRect zone{Picture->Left, Picture->Top, Picture->Right, Picture->Bottom};
    const std::int32_t status = ExecutePluginOn(*PlugLib, *PlugData, index, Analysed, zone, Dots,
                                                [this](const TDot& f) { return DotPasses(f); });
    return status;
}
