/*
 * Implements the test scaffolding. It creates a temporary folder under a random name, retrying
 * until the name is new. TConsoleScope installs the global Console on a settings file and frees
 * it, and TAppScope creates the application lazily. Raw file read and write helpers round it out.
 */
#include "support/TestSupport.h"

#include <fstream>
#include <random>
#include <sstream>

TTempDir::TTempDir() {
    std::random_device rd;
    for (;;) {
        auto candidate = std::filesystem::temp_directory_path() /
                         ("morvex-test-" + std::to_string(rd()) + std::to_string(rd()));
        // create_directory returns false when the name already exists, so the loop tries another.
        // Other filesystem errors throw.
        if (std::filesystem::create_directory(candidate)) {
            Dir = candidate;
            break;
        }
    }
}

TTempDir::~TTempDir() {
    std::error_code ec;
    // Owner permissions are added first so that folders a test made read-only can still be
    // removed. The error_code forms keep the destructor from throwing.
    std::filesystem::permissions(Dir, std::filesystem::perms::owner_all,
                                 std::filesystem::perm_options::add, ec);
    std::filesystem::remove_all(Dir, ec);
}

TConsoleScope::TConsoleScope(const std::string& settingsFile)
    : SettingsFile(settingsFile.empty() ? Temp.File("morvex.ini") : settingsFile) {
    Console = new TConsole(&Sink, SettingsFile);
}

TConsoleScope::~TConsoleScope() {
    delete Console;
    // Resetting the global stops later code from using a freed console.
    Console = nullptr;
}

TAppScope::TAppScope() : SettingsFile(Temp.File("morvex.ini")) {}

TAppScope::~TAppScope() { Close(); }

TApplication& TAppScope::Open(const std::string& settings) {
    if (!settings.empty()) WriteFile(SettingsFile, settings);
    // A later call reuses the existing application, though the settings text is still written.
    if (!App) App = std::make_unique<TApplication>(&Sink, SettingsFile);
    return *App;
}

TKernel& TAppScope::CreateKernel(const TKernelViews& views) {
    return Open().CreateKernel(views, {true, Temp.File("Plugins/"), 0});
}

void TAppScope::Close() { App.reset(); }

std::string ReadFile(const std::string& path) {
    // Binary mode avoids newline translation. A file that cannot be opened gives an empty string.
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

void WriteFile(const std::string& path, const std::string& text) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << text;
}
