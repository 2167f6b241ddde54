/*
 * Owns the console, display parameters and at most one kernel, and orders their creation and
 * teardown so that each settings section is read before its object exists and written back while
 * the console is still alive.
 */
#include "app/xApplication.h"

#include "console/xSettingsIo.h"
#include "picture/xPicture.h"

TApplication::TApplication(IConsoleSink* sink, const std::string& settingsFile, bool settingsReadOnly) {
    FConsole = std::make_unique<TConsole>(sink, settingsFile);
    FConsole->SettingsReadOnly = settingsReadOnly;
    Console = FConsole.get();
    // Needs the global Console set on the line above, because ReadSettings reads through it.
    FParams = std::make_unique<TParams>(ReadSettings<TParamsSettings>(Console));
}

TApplication::~TApplication() {
    EndKernel();
    WriteSettings(Console, FParams->Settings());
    FParams.reset();
    // Cleared before the console is freed, so the global never points at a destroyed console.
    Console = nullptr;
    FConsole.reset();
}

TKernel& TApplication::CreateKernel(const TKernelViews& views, const TPluginSetup& plugins) {
    // Any previous kernel is stored first, so the sections read next include its latest values.
    EndKernel();
    TKernelSetup setup;
    setup.Scale = ReadSettings<TScaleSettings>(Console);
    setup.Picture = ReadSettings<TPicSettings>(Console);
    setup.Kernel = ReadSettings<TKernelSettings>(Console);
    FKernel = std::make_unique<TKernel>(setup, *FParams, views, plugins);
    Console->RegisterClient(FKernel->Picture.get());
    Console->RegisterClient(FKernel.get());
    // Interactive use: an image of another size than the zone's gets the whole image.
    FKernel->Picture->WholeZoneForNewSize = true;
    FKernel->PreloadPicture();
    return *FKernel;
}

void TApplication::EndKernel() {
    if (!FKernel) return;
    Console->UnregisterClient(FKernel.get());
    Console->UnregisterClient(FKernel->Picture.get());
    // Copied out because the kernel is freed below, yet picture and scale are written after that
    // release.
    const TKernelSetup setup = FKernel->Setup();
    WriteSettings(Console, setup.Kernel);
    FKernel.reset();  // releases the data provider, unloads the plug-ins
    WriteSettings(Console, setup.Picture);
    WriteSettings(Console, setup.Scale);
}
