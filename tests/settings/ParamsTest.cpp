/*
 * Checks that the display parameters, eight colour values and seven flags, are read from the
 * console's settings file when a TStoredParams is made and written back when it goes. Each test
 * makes its own TConsoleScope, which gives a temporary settings file and a sink that records
 * console lines. An inner block ends the parameters before the file is read, so the destructor has
 * already written it. The tests cover first-run defaults, a round trip of extreme signed values,
 * uppercase names read from a file, keeping foreign sections, and IniFile switched off.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "console/xSettingsIo.h"
#include "settings/IniText.h"
#include "settings/xParams.h"
#include "support/TestSupport.h"

namespace {

// Display parameters as the program keeps them: read from the console's settings file when
// made, written back when they go.
struct TStoredParams : TParams {
    // Reading happens in the initializer list, so the base is built straight from the stored
    // values.
    TStoredParams() : TParams(ReadSettings<TParamsSettings>(Console)) {}
    // Writing in the destructor means the test's scope decides when the file is written.
    ~TStoredParams() { WriteSettings(Console, Settings()); }
};

// Index 0 is unused, so indices 1 to 8 line up with the key numbers cl_1 to cl_8.
const std::int32_t Defaults[9] = {0, 65535, 65280, 32896, 32768, 12639424, 12639424, 16776960, 255};

bool HasLine(const TRecordingSink& sink, const std::string& line) {
    return std::find(sink.Lines.begin(), sink.Lines.end(), line) != sink.Lines.end();
}

// All fifteen keys are in the file with the given values.
void ExpectFileHolds(const std::string& path, const std::int32_t (&colors)[9], const bool (&flags)[8]) {
    // ASSERT failures here return only from this helper, and the calling test goes on.
    const TIniText ini = ParseIni(ReadFile(path));
    ASSERT_TRUE(ini.count("colors"));
    ASSERT_TRUE(ini.count("flags"));
    for (int i = 1; i <= 8; ++i) {
        const std::string key = "cl_" + std::to_string(i);
        ASSERT_TRUE(ini.at("colors").count(key)) << key;
        // Values are compared as decimal text, so -1 must be stored as "-1".
        EXPECT_EQ(ini.at("colors").at(key), std::to_string(colors[i])) << key;
    }
    for (int i = 1; i <= 7; ++i) {
        const std::string key = "f_" + std::to_string(i);
        ASSERT_TRUE(ini.at("flags").count(key)) << key;
        // Flags are stored as "1" or "0", and index 0 is never checked.
        EXPECT_EQ(ini.at("flags").at(key), flags[i] ? "1" : "0") << key;
    }
}

}  // namespace

TEST(Params, FirstRunTakesDefaultsAndWritesAllFifteenKeys) {
    TConsoleScope scope;
    {
        // The block ends the parameters before ExpectFileHolds, so the file has already been
        // written.
        TStoredParams params;
        EXPECT_TRUE(HasLine(scope.Sink, " > creating Params"));
        for (int i = 1; i <= 8; ++i) EXPECT_EQ(params.Colors[i], Defaults[i]) << i;
        for (int i = 1; i <= 7; ++i) EXPECT_TRUE(params.Flags[i]) << i;
    }
    const bool allTrue[8] = {false, true, true, true, true, true, true, true};
    ExpectFileHolds(scope.SettingsFile, Defaults, allTrue);
}

TEST(Params, ValuesSurviveARestart) {
    TConsoleScope scope;
    // Covers -1, INT32_MAX, INT32_MIN (0x80000000u cast) and -2147483647, which must all keep
    // their sign through the file.
    const std::int32_t colors[9] = {0, -1, 0, 0x7FFFFFFF, static_cast<std::int32_t>(0x80000000u),
                                    0x1000000F, 123, 16777215, -2147483647};
    const bool flags[8] = {false, false, true, false, true, false, true, false};
    {
        TStoredParams params;
        for (int i = 1; i <= 8; ++i) params.Colors[i] = colors[i];
        for (int i = 1; i <= 7; ++i) params.Flags[i] = flags[i];
    }
    ExpectFileHolds(scope.SettingsFile, colors, flags);

    // A second object reads back what the first one wrote.
    TStoredParams again;
    for (int i = 1; i <= 8; ++i) EXPECT_EQ(again.Colors[i], colors[i]) << i;
    for (int i = 1; i <= 7; ++i) EXPECT_EQ(again.Flags[i], flags[i]) << i;
}

TEST(Params, OnlyChangedKeyDiffersAndEverythingIsWrittenBack) {
    TConsoleScope scope;
    // The file has CRLF line ends, uppercase names and a section that is not the parameters' own.
    WriteFile(scope.SettingsFile, "[COLORS]\r\nCL_3=4210752\r\n[OTHER]\r\nkeep=this\r\n");
    {
        TStoredParams params;
        // Only colour 3 comes from the file, and every other key takes its default.
        for (int i = 1; i <= 8; ++i) EXPECT_EQ(params.Colors[i], i == 3 ? 4210752 : Defaults[i]) << i;
        for (int i = 1; i <= 7; ++i) EXPECT_TRUE(params.Flags[i]) << i;
    }
    std::int32_t expected[9];
    std::copy(std::begin(Defaults), std::end(Defaults), expected);
    expected[3] = 4210752;
    const bool allTrue[8] = {false, true, true, true, true, true, true, true};
    ExpectFileHolds(scope.SettingsFile, expected, allTrue);
    // Parses the file again to see that the [OTHER] section was kept on write-back.
    const TIniText ini = ParseIni(ReadFile(scope.SettingsFile));
    ASSERT_TRUE(ini.count("other"));
    EXPECT_EQ(ini.at("other").at("keep"), "this");
}

TEST(Params, IniFileOffLeavesTheFileAlone) {
    TConsoleScope scope;
    const std::string text = "[COLORS]\nCL_1=7\n";
    WriteFile(scope.SettingsFile, text);
    // With IniFile off, nothing is read: CL_1=7 is ignored and the default is used. Nothing is
    // written either: the change to Colors[2] is lost.
    Console->IniFile = false;
    {
        TStoredParams params;
        EXPECT_EQ(params.Colors[1], Defaults[1]);
        params.Colors[2] = 1;
    }
    // The file must match the text written above, byte for byte.
    EXPECT_EQ(ReadFile(scope.SettingsFile), text);
}
