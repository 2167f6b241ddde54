// Stats.mvx: the statistics plug-in's one export.
#include <dlfcn.h>

#include <QtGlobal>

#include "PlugInt.h"
#include "uStats.h"
#include "xStats.h"

namespace {

// Qt's core library keeps global state that cannot be unmapped while the process runs on.
// In a host without Qt of its own (morvex-cli console), this plug-in is what brings Qt in,
// so it keeps Qt's core loaded for the life of the process, as a program linked with Qt
// does; the plug-in's own file is still unloaded when the host releases it.
void KeepQtLoaded() {
    Dl_info info{};
    if (dladdr(reinterpret_cast<const void*>(&qVersion), &info) == 0 || info.dli_fname == nullptr) return;
    // Already loaded: this only marks it never to be unloaded (and takes a reference).
    dlopen(info.dli_fname, RTLD_NOW | RTLD_NOLOAD | RTLD_NODELETE);
}

}  // namespace

MORVEX_PLUGIN_EXPORT void CreateMorvexPlugin(IPlugin** Plugin, std::intptr_t AppHandle) {
    if (Plugin == nullptr) return;
    KeepQtLoaded();
    // No window yet: the first run makes it, so a process without a GUI can load the file.
    auto* stats = new TStats([AppHandle] { return MakeStatsWindow(AppHandle); });
    stats->AddRef();
    *Plugin = stats;
}
