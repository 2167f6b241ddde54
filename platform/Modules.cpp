/*
 * Loads shared-object modules by file name through dlopen, and looks up their exported functions
 * through dlsym. LoadModule tries the folder that holds this code, then the build-time folder if
 * one is defined. It caches each outcome, a handle or an error, per file name under a mutex, so
 * every later request gets the same result. ModuleFunction passes null handles through.
 */
#include "platform/Modules.h"

#include <dlfcn.h>

#include <filesystem>
#include <map>
#include <vector>
#include <mutex>
#include <system_error>

namespace {

struct TLoaded {
    void* Handle = nullptr;
    std::string Error;
};

// The folder of the executable or shared object this code was linked into.
std::filesystem::path OwnFolder() {
    Dl_info info{};
    // dladdr on one of this code's own functions yields the binary that contains it, which need
    // not be the main executable.
    if (dladdr(reinterpret_cast<void*>(&OwnFolder), &info) == 0 || info.dli_fname == nullptr) return {};
    std::error_code ec;
    const std::filesystem::path self = std::filesystem::canonical(info.dli_fname, ec);
    // A failed canonical yields an empty path, which Load skips.
    return ec ? std::filesystem::path() : self.parent_path();
}

TLoaded Load(const std::string& fileName) {
    std::vector<std::filesystem::path> places;
    if (const auto own = OwnFolder(); !own.empty()) places.push_back(own / fileName);
#ifdef MORVEX_MODULE_DIR
    places.push_back(std::filesystem::path(MORVEX_MODULE_DIR) / fileName);
#endif
    TLoaded loaded;
    for (const auto& place : places) {
        std::error_code ec;
        // Only the first existing place is tried; a load failure there ends the search instead of
        // falling back to the next place.
        if (!std::filesystem::exists(place, ec)) continue;
        // RTLD_NOW makes unresolved dependencies fail here rather than at first call; RTLD_LOCAL
        // keeps the module's symbols out of the global namespace.
        loaded.Handle = dlopen(place.c_str(), RTLD_NOW | RTLD_LOCAL);
        if (loaded.Handle) return loaded;
        const char* why = dlerror();
        loaded.Error = "the module " + place.string() + " cannot be loaded: " + (why ? why : "unknown reason");
        return loaded;
    }
    loaded.Error = "the module " + fileName + " is missing beside the program";
    return loaded;
}

}  // namespace

void* LoadModule(const std::string& fileName, std::string& error) {
    static std::mutex lock;
    static std::map<std::string, TLoaded> loaded;
    const std::lock_guard<std::mutex> hold(lock);
    auto it = loaded.find(fileName);
    // Failures are cached too, so a missing module is searched for once per process.
    if (it == loaded.end()) it = loaded.emplace(fileName, Load(fileName)).first;
    error = it->second.Error;
    return it->second.Handle;
}

void* ModuleFunction(void* module, const char* name) { return module ? dlsym(module, name) : nullptr; }
