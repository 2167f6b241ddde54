// The export document of morvex-cli as a module (libmorvex-document.so): Qt's GUI module is
// loaded only by the runs that write a document (DocumentLoader.cpp). It holds the
// document's code and Qt; the core it uses is morvex-cli's own, which the program exports.
#include <string>

#include "export/HeadlessDocument.h"
#include "kernel/xSeries.h"
#include "platform/Modules.h"

MORVEX_MODULE_EXPORT void MorvexSaveDocument(TKernel& kernel, const std::string& path, std::string& failure) {
    THeadlessGui gui;
    TSeriesData radius, distance, area;
    failure = SaveExportDocument(kernel, radius, distance, area, path);
}
