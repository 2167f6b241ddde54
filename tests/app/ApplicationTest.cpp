// The application object: start-up and shut-down in the program's order, and a settings
// file left exactly as the program has always left it.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "app/xApplication.h"
#include "picture/xPicture.h"
#include "support/TestSupport.h"

namespace fs = std::filesystem;

namespace {

const std::string DataDir = MORVEX_TEST_DATA "/settings/";

std::string Replace(std::string text, const std::string& from, const std::string& to) {
    for (std::size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
        text.replace(at, from.size(), to);
    return text;
}

std::string WithCrLf(const std::string& text) { return Replace(text, "\n", "\r\n"); }

// One run of the program's modules on a settings file: start, create the kernel (which
// reopens the remembered image), end.
void RunProgram(TAppScope& scope) {
    scope.CreateKernel();
    scope.Close();
}

}  // namespace

// The fixture holds every key of every section in odd forms (hexadecimal, quoted, out of
// range, mixed letter case, missing keys), unknown keys and sections, and a remembered
// image; the expected file is what the program left before its settings became values.
TEST(Application, SettingsFileAfterARunIsByteForByteWhatTheProgramAlwaysLeft) {
    for (const bool crlf : {false, true}) {
        TAppScope scope;
        const std::string image = scope.Temp.File("sample.png");
        fs::copy_file(MORVEX_SOURCE_DIR "/samples/sample.png", image);
        std::string before = Replace(ReadFile(DataDir + "every.ini"), "@IMAGE@", image);
        std::string after = Replace(ReadFile(DataDir + "every-after-run.ini"), "@IMAGE@", image);
        if (crlf) {
            before = WithCrLf(before);
            after = WithCrLf(after);
        }
        WriteFile(scope.SettingsFile, before);
        scope.Open();
        TKernel& kernel = scope.CreateKernel();
        EXPECT_TRUE(kernel.Picture->HasImage()) << "the remembered image is reopened";
        scope.Close();
        EXPECT_EQ(ReadFile(scope.SettingsFile), after) << (crlf ? "CR LF" : "LF");

        // A second run on what the first one left changes nothing.
        RunProgram(scope);
        EXPECT_EQ(ReadFile(scope.SettingsFile), after) << (crlf ? "CR LF" : "LF");
    }
}

TEST(Application, FirstRunWritesEverySectionInShutDownOrder) {
    TAppScope scope;
    RunProgram(scope);
    EXPECT_EQ(ReadFile(scope.SettingsFile), ReadFile(DataDir + "first-run.ini"));
}

TEST(Application, ModulesStartInTheProgramsOrderAndTheKernelAnswersTheConsole) {
    TAppScope scope;
    TApplication& app = scope.Open();
    scope.CreateKernel();
    std::vector<std::string> creating;
    for (const std::string& line : scope.Sink.Lines)
        if (line.rfind(" > creating ", 0) == 0) creating.push_back(line);
    EXPECT_EQ(creating, (std::vector<std::string>{" > creating Params", " > creating Kernel", " > creating Scale",
                                                   " > creating Picture", " > creating PlugLib"}));
    scope.Sink.Lines.clear();
    Console->ExecuteLine("picture>preload");
    EXPECT_EQ(scope.Sink.Lines, std::vector<std::string>{" preload = ON (TRUE)"});

    // After the kernel has ended, its commands reach nothing.
    app.EndKernel();
    EXPECT_EQ(app.Kernel(), nullptr);
    scope.Sink.Lines.clear();
    Console->ExecuteLine("picture>preload off");
    EXPECT_TRUE(std::none_of(scope.Sink.Lines.begin(), scope.Sink.Lines.end(),
                             [](const std::string& l) { return l.find("preload = ") != std::string::npos; }));
}

TEST(Application, AReadOnlyApplicationReadsTheSettingsButNeverWritesThem) {
    TAppScope scope;
    const std::string text = "[PICTURE]\nFilterMin=40\n[FLAGS]\nF_7=0\n";
    WriteFile(scope.SettingsFile, text);
    {
        TApplication app(&scope.Sink, scope.SettingsFile, true);
        EXPECT_FALSE(app.Params().Flags[7]);
        TKernel& kernel = app.CreateKernel();
        EXPECT_EQ(kernel.Picture->FilterMin, 40);
        kernel.Picture->FilterMin = 50;
        app.Params().Flags[1] = false;
    }
    EXPECT_EQ(ReadFile(scope.SettingsFile), text);
}

// A shut-down whose writes fail (a read-only settings file) logs one error line, even when
// sections that need no change come between the failing ones; the file stays as it was.
TEST(Application, AFailedShutDownLogsOneErrorLine) {
    TAppScope scope;
    WriteFile(scope.SettingsFile, ReadFile(DataDir + "first-run.ini"));
    fs::permissions(scope.SettingsFile, fs::perms::owner_read | fs::perms::group_read);
    TKernel& kernel = scope.CreateKernel();
    kernel.Picture->Left = 5;          // ZONE changes, KERNEL and SCALE do not
    scope.App->Params().Colors[2] = 7;  // and COLORS after them
    scope.Close();
    const auto errors = std::count_if(scope.Sink.Lines.begin(), scope.Sink.Lines.end(),
                                      [](const std::string& l) { return l.rfind(" ERROR: ", 0) == 0; });
    EXPECT_EQ(errors, 1);
    EXPECT_EQ(ReadFile(scope.SettingsFile), ReadFile(DataDir + "first-run.ini"));
}
