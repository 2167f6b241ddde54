#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <optional>
#include <utility>
#include <string>

#include "console/xSettingsIo.h"
#include "platform/ProfileFile.h"
#include "settings/IniText.h"
#include "settings/xScale.h"
#include "support/TestSupport.h"

namespace {

int CountLinesStartingWith(const TRecordingSink& sink, const std::string& prefix) {
    return static_cast<int>(std::count_if(sink.Lines.begin(), sink.Lines.end(), [&](const std::string& l) {
        return l.rfind(prefix, 0) == 0;
    }));
}

bool HasLine(const TRecordingSink& sink, const std::string& line) {
    return std::find(sink.Lines.begin(), sink.Lines.end(), line) != sink.Lines.end();
}

// A scale as the program keeps it: its settings read from the console's settings file when
// it is made, written back when it goes.
struct TStoredScale : TScale {
    TStoredScale() : TScale(ReadSettings<TScaleSettings>(Console)) {}
    ~TStoredScale() { WriteSettings(Console, Settings()); }
};

// A console on a settings file holding the given SCALE section.
struct TScaleFile {
    explicit TScaleFile(const std::string& scaleKeys) {
        WriteFile(Scope.SettingsFile, "[SCALE]\n" + scaleKeys);
    }
    TConsoleScope Scope;
};

}  // namespace

TEST(Scale, Defaults) {
    TConsoleScope scope;
    TStoredScale scale;
    EXPECT_TRUE(HasLine(scope.Sink, " > creating Scale"));
    EXPECT_EQ(scale.Dims, 1);
    EXPECT_EQ(scale.Value, 0);
    EXPECT_EQ(scale.MarkLength(), 101);
    EXPECT_EQ(scale.Factor, 1.0 / 101.0);
    EXPECT_EQ(scale.MarkValue(), 1);
    EXPECT_FALSE(scale.IsPlaced());
    EXPECT_STREQ(scale.DimsName(true), "um");
    EXPECT_STREQ(scale.DimsName(false), "micrometre");
    EXPECT_EQ(scale.DimsFactor(), 1e-6);
}

TEST(Scale, WorkedExample) {
    TConsoleScope scope;
    TStoredScale scale;
    scale.SetValue(2);
    scale.SetMark({10, 40}, {109, 40});
    EXPECT_EQ(scale.MarkLength(), 100);
    EXPECT_EQ(scale.Factor, 1.0);
    EXPECT_EQ(scale.MarkValue(), 100);
    EXPECT_EQ(scale.Convert(5.5), 5.5);
    EXPECT_TRUE(scale.IsPlaced());
}

TEST(Scale, AllSevenKeysSurviveARestart) {
    TConsoleScope scope;
    {
        TStoredScale scale;
        scale.Dims = 3;
        scale.SetValue(3);
        scale.Vertical = true;
        scale.SetMark({7, 20}, {9, 32});
    }
    const TIniText ini = ParseIni(ReadFile(scope.SettingsFile));
    ASSERT_TRUE(ini.count("scale"));
    const auto& s = ini.at("scale");
    EXPECT_EQ(s.size(), 7u);
    EXPECT_EQ(s.at("dims"), "3");
    EXPECT_EQ(s.at("value"), "3");
    EXPECT_EQ(s.at("lmx"), "7");
    EXPECT_EQ(s.at("lmy"), "20");
    EXPECT_EQ(s.at("rmx"), "9");
    EXPECT_EQ(s.at("rmy"), "32");
    EXPECT_EQ(s.at("vertical"), "1");

    TStoredScale again;
    EXPECT_EQ(again.Dims, 3);
    EXPECT_EQ(again.Value, 3);
    EXPECT_TRUE(again.Vertical);
    EXPECT_EQ(again.MarkLength(), 13);
    EXPECT_EQ(again.Factor, 1000.0 / 13.0);
    EXPECT_TRUE(again.IsPlaced());
}

TEST(Scale, FactorIsOneDivisionOfAnExactPower) {
    // 10^Value / |MarkLength|, one rounding: compare with the literal quotient.
    struct TCase { std::int32_t Value; std::int32_t Length; double Expected; };
    const TCase cases[] = {
        {0, 3, 1.0 / 3.0},   {1, 7, 10.0 / 7.0},      {2, 300, 100.0 / 300.0},
        {3, 999, 1000.0 / 999.0}, {15, 7, 1e15 / 7.0}, {22, 3, 1e22 / 3.0},
    };
    for (const TCase& c : cases) {
        TConsoleScope scope;
        TStoredScale scale;
        scale.SetValue(c.Value);
        scale.SetMark({0, 5}, {c.Length - 1, 5});
        EXPECT_EQ(scale.Factor, c.Expected) << c.Value << " " << c.Length;
        EXPECT_EQ(scale.Convert(2.0), 2.0 * c.Expected);
    }
}

// Drawn against the axis, a mark is taken with its ends swapped: it covers the pixels the
// drag went over, as a drag the other way would.
TEST(Scale, MarksAgainstTheAxisArePlacedInOrder) {
    struct TCase { bool Vertical; TPoint P1, P2; std::int32_t Length; };
    const TCase cases[] = {
        {false, {50, 10}, {20, 10}, 31},  // leftwards
        {false, {50, 10}, {48, 90}, 3},   // length -1 along x
        {false, {50, 10}, {49, 10}, 2},   // length 0 along x
        {true, {10, 50}, {10, 20}, 31},   // upwards
        {true, {10, 50}, {90, 49}, 2},    // length 0 along y
    };
    for (const TCase& c : cases) {
        TConsoleScope scope;
        TStoredScale scale;
        scale.Vertical = c.Vertical;
        scale.SetValue(1);
        scale.SetMark(c.P1, c.P2);
        EXPECT_EQ(scale.LMX, c.P2.x);
        EXPECT_EQ(scale.LMY, c.P2.y);
        EXPECT_EQ(scale.RMX, c.P1.x);
        EXPECT_EQ(scale.RMY, c.P1.y);
        EXPECT_EQ(scale.MarkLength(), c.Length);
        EXPECT_EQ(scale.Factor, 10.0 / c.Length);
        EXPECT_EQ(CountLinesStartingWith(scope.Sink, " WARNING: ") +
                      CountLinesStartingWith(scope.Sink, " ERROR: "),
                  0);
    }
}

// A typed scale: the factor is exactly length / pixels; it is kept in the settings in a
// form that reads back to the same doubles, and a placed mark gives it up.
TEST(Scale, TypedScaleGivesTheExactFactorAndSurvivesTheSettingsFile) {
    TConsoleScope scope;
    TStoredScale scale;
    ASSERT_TRUE(scale.SetTyped(123.4, 0.1, 2));
    EXPECT_EQ(scale.Factor, 0.1 / 123.4);
    EXPECT_TRUE(scale.IsPlaced());
    EXPECT_STREQ(scale.DimsName(true), "mm");
    scale.SetValue(3);  // the number of units belongs to the mark
    EXPECT_EQ(scale.Factor, 0.1 / 123.4);

    TProfileFile ini(scope.Temp.File("typed.ini"));
    ASSERT_TRUE(scale.Settings().Save(ini));
    EXPECT_EQ(ini.ReadString("SCALE", "Pixels", ""), "123.4");
    EXPECT_EQ(ini.ReadString("SCALE", "Length", ""), "0.1");
    TScaleSettings back;
    back.Load(ini);
    TScale again(back);
    EXPECT_TRUE(again.IsTyped());
    EXPECT_EQ(again.Factor, 0.1 / 123.4);

    again.SetMark({0, 5}, {9, 5});
    EXPECT_FALSE(again.IsTyped());
    EXPECT_EQ(again.Factor, 100.0);
    ASSERT_TRUE(again.Settings().Save(ini));  // given up in the file as well
    TScaleSettings mark;
    mark.Load(ini);
    EXPECT_EQ(mark.Pixels, 0.0);

    const double bad[][2] = {{0, 1}, {-2, 1}, {1, 0}, {1e-300, 1e300}, {std::nan(""), 1}, {1, INFINITY}};
    for (const auto& b : bad) {
        EXPECT_FALSE(again.SetTyped(b[0], b[1], 1)) << b[0] << " " << b[1];
        EXPECT_EQ(again.Factor, 100.0);
    }
    EXPECT_FALSE(again.SetTyped(10, 1, 9));  // no such unit
}

TEST(Scale, OnePixelMarkAndTheCrossCoordinate) {
    TConsoleScope scope;
    TStoredScale scale;
    scale.SetValue(3);
    // Only the coordinate along the axis counts; the other is stored as given.
    scale.SetMark({40, 12}, {40, 900});
    EXPECT_EQ(scale.MarkLength(), 1);
    EXPECT_EQ(scale.Factor, 1000.0);
    EXPECT_EQ(scale.RMY, 900);
    EXPECT_TRUE(scale.IsPlaced());

    scale.Vertical = true;
    scale.SetMark({0, 7}, {0, 7});
    EXPECT_EQ(scale.MarkLength(), 1);
    EXPECT_EQ(scale.Factor, 1000.0);
    EXPECT_FALSE(scale.IsPlaced());  // a vertical mark is placed once its x is at least 1
    scale.SetMark({1, 7}, {1, 7});
    EXPECT_TRUE(scale.IsPlaced());
}

TEST(Scale, SetValueRejectsNegativeExponents) {
    TConsoleScope scope;
    TStoredScale scale;
    scale.SetValue(2);
    scale.SetValue(0);
    EXPECT_EQ(scale.Value, 0);
    EXPECT_EQ(scale.Factor, 1.0 / 101.0);
    EXPECT_EQ(CountLinesStartingWith(scope.Sink, " ERROR: "), 0);

    scale.SetValue(1);
    scope.Sink.Visible = false;
    scale.SetValue(-1);
    EXPECT_EQ(scale.Value, 1);
    EXPECT_EQ(scale.Factor, 10.0 / 101.0);
    EXPECT_TRUE(HasLine(scope.Sink, " ERROR: Value must be positive"));
    EXPECT_TRUE(scope.Sink.Visible);  // an error brings the console up
}

TEST(Scale, UnitTable) {
    struct TCase { const char* Dims; std::uint8_t Index; const char* Short; const char* Long; double Metres; };
    const TCase cases[] = {
        {"0", 0, "nm", "nanometre", 1e-9},
        {"1", 1, "um", "micrometre", 1e-6},
        {"2", 2, "mm", "millimetre", 0.001},
        {"3", 3, "cm", "centimetre", 0.01},
        {"4", 4, "m", "metre", 1.0},
        {"7", 7, "unknown", "unknown", 0.0},
        {"255", 255, "unknown", "unknown", 0.0},
        {"258", 2, "mm", "millimetre", 0.001},  // only the low 8 bits are kept
        {"0x104", 4, "m", "metre", 1.0},
        {"-255", 1, "um", "micrometre", 1e-6},
    };
    for (const TCase& c : cases) {
        TScaleFile file(std::string("Dims=") + c.Dims + "\nValue=1\nLMX=0\nRMX=4\n");
        TStoredScale scale;
        EXPECT_EQ(scale.Dims, c.Index) << c.Dims;
        EXPECT_STREQ(scale.DimsName(true), c.Short) << c.Dims;
        EXPECT_STREQ(scale.DimsName(false), c.Long) << c.Dims;
        EXPECT_EQ(scale.DimsFactor(), c.Metres) << c.Dims;
        EXPECT_EQ(scale.Convert(3.0), 6.0) << c.Dims;  // lengths convert whatever the unit
    }
}

TEST(Scale, MarkEndsInReverseOrderFromTheFile) {
    TScaleFile file("Value=2\nLMX=50\nRMX=10\nLMY=3\nRMY=3\n");
    TStoredScale scale;
    EXPECT_EQ(scale.MarkLength(), -39);
    EXPECT_EQ(scale.Factor, 100.0 / 39.0);
    EXPECT_EQ(CountLinesStartingWith(file.Scope.Sink, " WARNING: "), 0);
}

TEST(Scale, SwitchingVerticalReversesTheMark) {
    TConsoleScope scope;
    TStoredScale scale;
    scale.SetMark({10, 60}, {109, 20});  // horizontal, length 100; -39 along y
    scale.Vertical = true;
    EXPECT_EQ(scale.Factor, 1.0 / 100.0);  // switching recomputes nothing
    scale.SetValue(1);
    EXPECT_EQ(scale.MarkLength(), -39);
    EXPECT_EQ(scale.Factor, 10.0 / 39.0);
}

TEST(Scale, NegativeExponentFromTheFile) {
    TScaleFile file("Value=-3\nLMX=0\nRMX=3\n");
    TStoredScale scale;
    EXPECT_EQ(scale.Value, -3);
    EXPECT_EQ(scale.Factor, 0.001 / 4.0);
    EXPECT_EQ(scale.MarkValue(), 0);
}

TEST(Scale, ExtremeValuesFromTheFileStayDefined) {
    // Coordinates and exponents from a hand-edited file must not overflow anywhere.
    TScaleFile file("Value=40\nLMX=-2147483648\nRMX=2147483647\nLMY=2147483647\nRMY=-2147483648\n");
    TStoredScale scale;
    EXPECT_EQ(scale.MarkLength(), std::numeric_limits<std::int32_t>::max());
    EXPECT_EQ(scale.MarkValue(), std::numeric_limits<std::int64_t>::max());
    scale.Vertical = true;
    EXPECT_EQ(scale.MarkLength(), std::numeric_limits<std::int32_t>::min());
    scale.SetValue(0);
    EXPECT_EQ(scale.Factor, 1.0 / 2147483648.0);
}

// A mark can have no length along the other axis. Bringing that axis into force (the
// Vertical switch, or a hand-edited file) must never stop the program: the scale keeps the
// length it was using, logs a warning, and the exponent still takes effect.
TEST(Scale, ZeroLengthAfterVerticalSwitchKeepsTheMarkLength) {
    TConsoleScope scope;
    TStoredScale scale;
    scale.SetMark({10, 40}, {109, 39});  // 100 along x, 0 along y
    ASSERT_EQ(scale.Factor, 1.0 / 100.0);
    scale.Vertical = true;
    ASSERT_EQ(scale.MarkLength(), 0);

    scale.SetValue(0);
    EXPECT_EQ(scale.Factor, 1.0 / 100.0);
    EXPECT_TRUE(HasLine(scope.Sink, " WARNING: scale mark has zero length along the y axis: mark length kept"));
    scale.SetValue(2);
    EXPECT_EQ(scale.Value, 2);
    EXPECT_EQ(scale.Factor, 100.0 / 100.0);
    EXPECT_EQ(CountLinesStartingWith(scope.Sink, " ERROR: "), 0);
    EXPECT_EQ(scope.Sink.FatalReports, 0);

    // A new mark along y takes over as usual.
    scale.SetMark({5, 10}, {5, 59});
    EXPECT_EQ(scale.Factor, 100.0 / 50.0);
}

TEST(Scale, ZeroLengthAtStart) {
    struct TCase { const char* Keys; double Factor; const char* Warning; };
    const TCase cases[] = {
        // Vertical switched after a horizontal mark: its length along x (100) is used.
        {"Value=1\nVertical=1\nLMX=10\nRMX=109\nLMY=40\nRMY=39\n", 10.0 / 100.0,
         " WARNING: scale mark has zero length along the y axis: mark length taken along the other axis"},
        {"Value=1\nVertical=0\nLMX=30\nRMX=29\nLMY=5\nRMY=24\n", 10.0 / 20.0,
         " WARNING: scale mark has zero length along the x axis: mark length taken along the other axis"},
        // No length along either axis: one pixel.
        {"Value=2\nVertical=1\nLMX=8\nRMX=7\nLMY=40\nRMY=39\n", 100.0,
         " WARNING: scale mark has zero length along the y axis: mark length taken as one pixel"},
    };
    for (const TCase& c : cases) {
        TScaleFile file(c.Keys);
        TStoredScale scale;
        EXPECT_EQ(scale.MarkLength(), 0);
        EXPECT_EQ(scale.Factor, c.Factor) << c.Keys;
        EXPECT_TRUE(HasLine(file.Scope.Sink, c.Warning)) << c.Keys;
        EXPECT_EQ(file.Scope.Sink.FatalReports, 0);
    }
}

// A hand-edited Value whose factor is not a usable number (denormal, zero, infinite, or
// lengths that would underflow or overflow) is refused with a warning: the factor in force
// stays, and at start the mark is worth one unit.
TEST(Scale, UnusableFactorsAreRefused) {
    for (const std::int32_t value : {-322, -400, -324, -102, 102, 309, 400, std::numeric_limits<std::int32_t>::min(),
                                     std::numeric_limits<std::int32_t>::max()}) {
        TScaleFile file("Value=" + std::to_string(value) + "\nLMX=0\nLMY=5\nRMX=9\nRMY=5\n");
        TStoredScale scale;
        EXPECT_EQ(scale.Factor, 1.0 / 10.0) << value;
        EXPECT_TRUE(HasLine(file.Scope.Sink, " WARNING: scale value " + std::to_string(value) +
                                                 " gives no usable factor: the mark taken as one unit"))
            << value;
        EXPECT_EQ(scale.Value, value) << "the stored value is kept as it is";

        // Later, a factor in force stays.
        scale.SetValue(2);
        EXPECT_EQ(scale.Factor, 10.0);
        scale.Value = value;
        scale.Recalc();
        EXPECT_EQ(scale.Factor, 10.0) << value;
        EXPECT_TRUE(HasLine(file.Scope.Sink, " WARNING: scale value " + std::to_string(value) +
                                                 " gives no usable factor: factor kept"))
            << value;
    }
    // Far beyond what the program offers, but usable: taken.
    TScaleFile file("Value=60\nLMX=0\nLMY=5\nRMX=0\nRMY=5\n");
    EXPECT_GT(TStoredScale().Factor, 1e59);
}

// A pixel size from the file: the factor in the unit closest to it, exactly size / unit;
// only with FromFile on; the mark's factor again when the file has none.
TEST(Scale, APixelSizeFromTheFileDecidesWhenAskedFor) {
    TConsoleScope scope;
    TStoredScale scale;
    scale.SetValue(1);
    scale.SetMark({0, 5}, {9, 5});
    ASSERT_EQ(scale.Factor, 1.0);
    const auto size = std::make_optional(std::make_pair(0.65e-6, 0.5e-6));
    EXPECT_FALSE(scale.UseFilePixelSize(size)) << "FromFile is off";
    EXPECT_EQ(scale.Factor, 1.0);
    EXPECT_STREQ(scale.Source(), "mark");

    scale.FromFile = true;
    struct TCase { double Metres; std::uint8_t Dims; double Factor; };
    const TCase cases[] = {
        {0.65e-6, 1, 0.65e-6 / 1e-6}, {2.5e-9, 0, 2.5e-9 / 1e-9}, {40e-9, 1, 40e-9 / 1e-6},  // 25 x under a um, 40 x over a nm
        {0.2e-3, 2, 0.2e-3 / 0.001},  {2e-5, 1, 2e-5 / 1e-6},      {0.004, 3, 0.004 / 0.01},
    };
    for (const TCase& c : cases) {
        EXPECT_TRUE(scale.UseFilePixelSize(std::make_pair(c.Metres, c.Metres))) << c.Metres;
        EXPECT_EQ(scale.Dims, c.Dims) << c.Metres;
        EXPECT_EQ(scale.Factor, c.Factor) << c.Metres;
        EXPECT_TRUE(scale.IsPlaced());
        EXPECT_STREQ(scale.Source(), "file");
    }
    scale.Vertical = true;  // the y size then
    scale.UseFilePixelSize(size);
    EXPECT_EQ(scale.Factor, 0.5);
    scale.Vertical = false;
    EXPECT_FALSE(scale.UseFilePixelSize(std::nullopt));
    EXPECT_EQ(scale.Factor, 1.0) << "the mark again";
    EXPECT_FALSE(scale.UseFilePixelSize(std::make_pair(0.0, -1.0)));
    EXPECT_FALSE(scale.UseFilePixelSize(std::make_pair(std::nan(""), 1e-6)));
    EXPECT_STREQ(scale.Source(), "mark");
}
