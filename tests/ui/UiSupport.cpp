/*
 * Builds a program environment inside a temporary folder: the settings file, then the console
 * window, then the application given both; pulls it down in reverse order. Also writes gray PGM
 * test pictures and names the sample folder.
 */
#include "UiSupport.h"

#include <fstream>

#include "console/xConsole.h"
#include "ui/uMain.h"

// Ini is initialised from Temp, which the header declares first.
TUiEnv::TUiEnv(const std::string& settings) : Ini(Temp.File("morvex.ini")) {
    if (!settings.empty()) WriteFile(Ini, settings);
    ConsoleWindow = std::make_unique<TfrmConsole>();
    ConsoleWindow->ProgramFolder = QString::fromStdString(Temp.Path().string());
    App = std::make_unique<TApplication>(ConsoleWindow.get(), Ini);
}

TUiEnv::~TUiEnv() {
    // App goes first because it holds the console window's pointer.
    App.reset();
    ConsoleWindow.reset();
}

std::unique_ptr<TfrmMain> TUiEnv::CreateMain() { return std::make_unique<TfrmMain>(*App, ConsoleWindow.get()); }

void TUiEnv::Finish(std::unique_ptr<TfrmMain>& main) {
    // The main window holds a reference to App, so it must go before it.
    main.reset();
    App.reset();
}

void WriteTestPicture(const std::string& path, int w, int h, int (*gray)(int, int)) {
    std::ofstream out(path, std::ios::binary);
    // Binary PGM header; each gray value is written as one byte, so gray should return 0..255.
    out << "P5\n" << w << " " << h << "\n255\n";
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) out.put(static_cast<char>(gray(x, y)));
}

std::string SampleFolder() { return std::string(MORVEX_SOURCE_DIR) + "/samples/"; }
