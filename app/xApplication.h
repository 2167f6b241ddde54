#pragma once
// The application object: creates and ends the program's modules in the one order every
// interactive front end (the desktop program, morvex-cli console) uses.
//
// Start-up: the console (log and settings file), then the display parameters (COLORS,
// FLAGS); then, when the main window is made, the kernel with its scale (SCALE), picture
// (ZONE, PICTURE) and plug-ins (KERNEL), registered with the console, and the remembered
// image reopened. Shut-down in reverse: the kernel's sections (KERNEL; plug-ins unloaded;
// ZONE and PICTURE; SCALE), then the display parameters, then the console, so that every
// settings write happens while the console exists.
//
// The objects themselves never touch the settings file: this object reads their settings
// values before making them and stores what they hand back when they end.
#include <memory>
#include <string>

#include "console/xSettingsIo.h"
#include "kernel/xKernel.h"
#include "settings/xParams.h"

class IConsoleSink;

class TApplication {
public:
    // Makes the process's console (the global Console) with its log going to sink (null:
    // nowhere) and its settings in settingsFile, then the display parameters.
    // settingsReadOnly: settings are read but never written.
    TApplication(IConsoleSink* sink, const std::string& settingsFile, bool settingsReadOnly = false);
    ~TApplication();
    TApplication(const TApplication&) = delete;
    TApplication& operator=(const TApplication&) = delete;

    // The main window's kernel (one at a time): settings read, plug-ins loaded as asked,
    // commands registered, the remembered image reopened.
    TKernel& CreateKernel(const TKernelViews& views = {}, const TPluginSetup& plugins = {true, {}, 0});
    // Stores the kernel's sections and frees it (nothing when there is none).
    void EndKernel();

    TKernel* Kernel() const { return FKernel.get(); }
    TParams& Params() { return *FParams; }

    // A settings value of a front end's own section, read now / stored now.
    template <class TSettings>
    TSettings Read(TSettings start = {}) const {
        return ReadSettings(::Console, start);
    }
    template <class TSettings>
    void Write(const TSettings& settings) const {
        WriteSettings(::Console, settings);
    }

private:
    std::unique_ptr<TConsole> FConsole;
    std::unique_ptr<TParams> FParams;
    std::unique_ptr<TKernel> FKernel;
};
