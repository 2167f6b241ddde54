#pragma once
// Parts of the program that bring large libraries (ImageMagick for the older image formats,
// Qt for morvex-cli's export document) are modules beside the program, loaded on first use:
// a run that never needs them never pays for loading them, which for a short run is most of
// its time.
#include <string>

// The loaded module fileName (e.g. "libmorvex-magick.so"), or null with the reason in error.
// It is looked for beside the program (the folder of the executable or shared object that
// holds this code), then in the folder the build writes modules to. Loaded once per process;
// safe from several threads.
void* LoadModule(const std::string& fileName, std::string& error);

// The address of a function the module exports, or null.
void* ModuleFunction(void* module, const char* name);

// Marks the functions a module exports (modules hide everything else).
#define MORVEX_MODULE_EXPORT extern "C" __attribute__((visibility("default")))
