/*
 * Fills the kernel's data provider with the picture's bounds and only the dots that pass. It then
 * queries the provider for IData, computes the statistics and the data-file text from that
 * interface, and releases it.
 */
#include "cli/PluginView.h"

#include <stdexcept>

#include "picture/xPicture.h"
#include "plugins/host/xPlugData.h"
#include "plugins/host/xPlugExec.h"

TPluginView ThroughDataProvider(TKernel& kernel) {
    const TPic& pic = *kernel.Picture;
    FillPlugData(*kernel.PlugData, {pic.Left, pic.Top, pic.Right, pic.Bottom}, kernel.Dots,
                 [&](const TDot& f) { return kernel.DotPasses(f); });
    void* object = nullptr;
    if (kernel.PlugData->QueryInterface(IID_IData, &object) < 0 || object == nullptr)
        throw std::runtime_error("the data provider offers no IData");
    IData* data = static_cast<IData*>(object);
    TPluginView view;
    ComputeStats(*data, view.Stats);
    view.DataFile = DataFileText(*data);
    data->Release();
    return view;
}
