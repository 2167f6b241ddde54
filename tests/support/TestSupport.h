#pragma once
// Shared test scaffolding: a console that records its output, on a temporary settings file.
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "app/xApplication.h"
#include "console/IConsoleSink.h"
#include "console/xConsole.h"

// Records what the console window would show.
class TRecordingSink : public IConsoleSink {
public:
    void AppendLine(const std::string& line) override { Lines.push_back(line); }
    void ColorLastLinePrefix(int length, std::uint32_t color) override {
        Colored.push_back({static_cast<int>(Lines.size()) - 1, length, color});
    }
    void ShowWindow() override { Visible = true; ++ShowCount; }
    void HideWindow() override { Visible = false; }
    bool IsWindowVisible() const override { return Visible; }
    void ClearOutput() override { Lines.clear(); }
    void ShowFatalReport() override { ++FatalReports; }
    void ProcessPendingMessages() override { ++PendingCalls; }
    void RequestQuit(int exitCode) override { QuitCode = exitCode; }

    struct TColored { int Line; int Length; std::uint32_t Color; };
    std::vector<std::string> Lines;
    std::vector<TColored> Colored;
    bool Visible = false;
    int ShowCount = 0;
    int FatalReports = 0;
    int PendingCalls = 0;
    int QuitCode = -1;
};

// A fresh temporary folder, removed with the object.
class TTempDir {
public:
    TTempDir();
    ~TTempDir();
    const std::filesystem::path& Path() const { return Dir; }
    std::string File(const std::string& name) const { return (Dir / name).string(); }
private:
    std::filesystem::path Dir;
};

// Creates the global Console on a temporary settings file (and frees it again).
class TConsoleScope {
public:
    explicit TConsoleScope(const std::string& settingsFile = "");
    ~TConsoleScope();
    TRecordingSink Sink;
    TTempDir Temp;
    std::string SettingsFile;
};

// The program's modules through the application object, on a temporary settings file,
// with a console that records its output. Open() makes them (after the test has written
// the settings it wants); the scope ends them, writing the settings as the program does.
class TAppScope {
public:
    TAppScope();
    ~TAppScope();
    // settings: INI text written to the settings file first (none: the file is left as it is).
    TApplication& Open(const std::string& settings = "");
    // Opens when not open yet, then has the application create the kernel on views, with
    // the plug-ins of Temp/Plugins/ (none unless the test puts some there).
    TKernel& CreateKernel(const TKernelViews& views = {});
    // Ends the modules now (kernel, parameters, console), writing their settings.
    void Close();

    TRecordingSink Sink;
    TTempDir Temp;
    std::string SettingsFile;
    std::unique_ptr<TApplication> App;
};

std::string ReadFile(const std::string& path);
void WriteFile(const std::string& path, const std::string& text);
