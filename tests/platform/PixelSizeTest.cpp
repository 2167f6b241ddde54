// The pixel size parsers on texts and numbers: units, OME-XML and ImageJ descriptions,
// resolution tags, pHYs, the 1200 dpi rule, precedence, and the values that give no size.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <optional>
#include <string>

#include "platform/ImagePixelSize.h"

namespace {

using namespace imagefile;

// Used as resolution values in the ImageJ and TIFF tables, where a non-finite resolution must give
// no size.
constexpr double NaN = std::numeric_limits<double>::quiet_NaN();
constexpr double Inf = std::numeric_limits<double>::infinity();

// x == 0: no size expected.
void ExpectSize(const std::optional<TPixelSize>& got, double x, double y, const std::string& source,
                const std::string& what) {
    // An x of 0 marks a case that expects no size, so y and source are not checked then.
    if (x == 0) {
        // gtest only evaluates the streamed message when the expectation fails, that is when got
        // holds a value, so this dereference never touches an empty optional.
        EXPECT_FALSE(got.has_value()) << what << ": got " << got->X << " x " << got->Y;
        return;
    }
    // ASSERT_TRUE returns from this helper on failure, so the dereferences below run only when a
    // size is present.
    ASSERT_TRUE(got.has_value()) << what;
    // EXPECT_DOUBLE_EQ accepts values within a few units in the last place; the exact
    // nearest-double check is in MetricSizesAreTheNearestDoubles.
    EXPECT_DOUBLE_EQ(got->X, x) << what;
    EXPECT_DOUBLE_EQ(got->Y, y) << what;
    // Source names the parser that gave the size, and PrecedenceInATiff relies on it to tell the
    // sources apart.
    EXPECT_EQ(got->Source, source) << what;
}

TEST(PixelSizeTest, LengthUnits) {
    // Metres is the factor that turns a length in Unit into metres; 0 is the expected answer for a
    // unit that is not recognised.
    struct TCase { std::string Unit; double Metres; };
    const TCase cases[] = {
        {"\xC2\xB5m", 1e-6}, {"\xCE\xBCm", 1e-6}, {"\xB5m", 1e-6}, {"um", 1e-6}, {"micron", 1e-6},
        {"\\u00B5m", 1e-6}, {"&#181;m", 1e-6}, {"&#xB5;m", 1e-6}, {" \xC2\xB5m\r", 1e-6},
        {"nm", 1e-9}, {"mm", 1e-3}, {"cm", 1e-2}, {"m", 1.0}, {"pm", 1e-12},
        {"\xC3\x85", 1e-10}, {"\xE2\x84\xAB", 1e-10}, {"\\u00C5", 1e-10}, {"inch", 0.0254}, {"in", 0.0254},
        // Unknown: no unit, pixels, other prefixes (units are case-sensitive: Mm is not mm).
        {"", 0}, {"pixel", 0}, {"Mm", 0}, {"km", 0}, {"\xC2\xB5", 0}, {"mu m", 0}, {"furlong", 0}, {"UM", 0},
    };
    // EXPECT_EQ compares doubles exactly, so each factor must be exactly the literal written in
    // the table, for example 0.0254 for inch.
    for (const TCase& c : cases) EXPECT_EQ(LengthUnitMetres(c.Unit), c.Metres) << "'" << c.Unit << "'";
}

TEST(PixelSizeTest, OmeDescriptions) {
    // Wraps the given attributes in a minimal OME document with one Pixels element, so the table
    // rows list only what differs.
    const auto pixels = [](const std::string& attributes) {
        return "<?xml version=\"1.0\"?><OME><Image ID=\"Image:0\"><Pixels ID=\"Pixels:0\" " + attributes +
               "><TiffData/></Pixels></Image></OME>";
    };
    // X and Y are the expected sizes in metres after unit conversion. With no unit attribute the
    // value is read in micrometres, so 0.25 gives 0.25e-6.
    struct TCase { const char* Name; std::string Text; double X, Y; };
    // Text appended after the closing OME tag is still scanned, which is how the agreeing,
    // disagreeing and cut-short cases add a second element. Values must be positive, finite and
    // plausible, and written with a decimal point inside quotes. An attribute given twice, or a
    // '<' inside a value, makes the whole text give no size.
    const TCase cases[] = {
        {"µm by default", pixels("PhysicalSizeX=\"0.25\" PhysicalSizeY=\"0.5\""), 0.25e-6, 0.5e-6},
        {"units", pixels("PhysicalSizeX=\"162.5\" PhysicalSizeXUnit=\"nm\" PhysicalSizeY=\"0.0002\" PhysicalSizeYUnit=\"mm\""),
         162.5e-9, 0.0002e-3},
        {"µm named", pixels("PhysicalSizeXUnit=\"\xC2\xB5m\" PhysicalSizeX=\"1.5E-1\" PhysicalSizeY=\"2\""), 0.15e-6, 2e-6},
        {"Å", pixels("PhysicalSizeX=\"3\" PhysicalSizeY=\"3\" PhysicalSizeXUnit=\"\xC3\x85\" PhysicalSizeYUnit=\"\xC3\x85\""),
         3e-10, 3e-10},
        {"prefix, quotes, blanks",
         "\xEF\xBB\xBF \n<ome:OME xmlns:ome=\"x\">\n<ome:Pixels\n PhysicalSizeX = '1' PhysicalSizeY='2' /></ome:OME>", 1e-6, 2e-6},
        // Markup that is not an element, and '>' inside a quoted value, do not disturb the scan.
        {"comment, CDATA, quoted >",
         "<OME><!-- <Pixels PhysicalSizeX=\"9\" PhysicalSizeY=\"9\"/> --><Description note=\"a > b\"/>"
         "<![CDATA[<Pixels PhysicalSizeX=\"8\" PhysicalSizeY=\"8\"/>]]><Pixels PhysicalSizeX=\"1\" PhysicalSizeY=\"1\"/></OME>",
         1e-6, 1e-6},
        {"two images agree", pixels("PhysicalSizeX=\"1\" PhysicalSizeY=\"1\"") + "<Pixels PhysicalSizeX=\"1\" PhysicalSizeY=\"1\"/>",
         1e-6, 1e-6},
        // The text ends inside a later tag: what was read before stands.
        {"cut short", pixels("PhysicalSizeX=\"1\" PhysicalSizeY=\"2\"") + "<Plane TheZ=\"0\" Delta", 1e-6, 2e-6},
        // No size.
        {"two images disagree", pixels("PhysicalSizeX=\"1\" PhysicalSizeY=\"1\"") + "<Pixels PhysicalSizeX=\"2\" PhysicalSizeY=\"1\"/>", 0, 0},
        {"second image without size", pixels("PhysicalSizeX=\"1\" PhysicalSizeY=\"1\"") + "<Pixels SizeX=\"3\"/>", 0, 0},
        {"no y", pixels("PhysicalSizeX=\"1\""), 0, 0},
        {"no size", pixels("SizeX=\"4\""), 0, 0},
        {"unknown unit", pixels("PhysicalSizeX=\"1\" PhysicalSizeY=\"1\" PhysicalSizeYUnit=\"pixel\""), 0, 0},
        {"zero", pixels("PhysicalSizeX=\"0\" PhysicalSizeY=\"1\""), 0, 0},
        {"negative", pixels("PhysicalSizeX=\"-1\" PhysicalSizeY=\"-1\""), 0, 0},
        {"NaN", pixels("PhysicalSizeX=\"NaN\" PhysicalSizeY=\"1\""), 0, 0},
        {"INF", pixels("PhysicalSizeX=\"INF\" PhysicalSizeY=\"1\""), 0, 0},
        {"beyond double", pixels("PhysicalSizeX=\"1e400\" PhysicalSizeY=\"1\""), 0, 0},
        {"absurd", pixels("PhysicalSizeX=\"1e300\" PhysicalSizeY=\"1\""), 0, 0},
        {"comma", pixels("PhysicalSizeX=\"0,25\" PhysicalSizeY=\"1\""), 0, 0},
        {"unquoted", pixels("PhysicalSizeX=0.25 PhysicalSizeY=\"1\""), 0, 0},
        {"twice", pixels("PhysicalSizeX=\"1\" PhysicalSizeY=\"1\" PhysicalSizeX=\"2\""), 0, 0},
        {"< in a value", pixels("PhysicalSizeX=\"1\" PhysicalSizeY=\"1\" Name=\"a<b\""), 0, 0},
        {"not XML", "Pixels PhysicalSizeX=\"1\" PhysicalSizeY=\"1\"", 0, 0},
        {"ImageJ", "ImageJ=1.54f\nunit=micron\n", 0, 0},
        {"empty", "", 0, 0},
        {"open comment", "<OME><!-- <Pixels PhysicalSizeX=\"1\" PhysicalSizeY=\"1\"/>", 0, 0},
        // Similar names are other attributes and elements.
        {"PixelsX", "<PixelsX PhysicalSizeX=\"1\" PhysicalSizeY=\"1\"/>", 0, 0},
    };
    // Every OME success reports "OME-TIFF" as its source.
    for (const TCase& c : cases) ExpectSize(OmePixelSize(c.Text), c.X, c.Y, "OME-TIFF", c.Name);
}

TEST(PixelSizeTest, ImageJDescriptions) {
    // XRes and YRes are the pixels per unit taken from the resolution tags, and the size is one
    // over that in the unit from the text. For example, 4 per micron gives 0.25e-6 m, and 2 per
    // micron gives 0.5e-6 m.
    struct TCase { const char* Name; std::string Text; double XRes, YRes; double X, Y; };
    // In "yunit", x is 1/2 micron = 0.5e-6 m and y is 1/4 nm = 0.25e-9 m. In "first unit counts",
    // 1000 per mm gives 1e-6 m, so the later unit=nm is ignored. In "absurd", 1e-9 per micron
    // would be 1000 m per pixel and is rejected. A leading newline stops the text from being read
    // as ImageJ at all.
    const TCase cases[] = {
        {"micron", "ImageJ=1.54f\nimages=3\nunit=micron\n", 4, 2, 0.25e-6, 0.5e-6},
        {"escaped µ, CR LF", "ImageJ=1.53t\r\nunit=\\u00B5m\r\nspacing=1\r\n", 10, 10, 1e-7, 1e-7},
        {"yunit", "ImageJ=1.54f\nunit=micron\nyunit=nm\n", 2, 4, 0.5e-6, 0.25e-9},
        {"nm", "ImageJ=1.54f\nunit=nm\n", 0.01, 0.01, 100e-9, 100e-9},
        {"first unit counts", "ImageJ=1.54f\nunit=mm\nunit=nm\n", 1000, 1000, 1e-6, 1e-6},
        // Document units keep the 1200 dpi rule: 2400 per inch counts, 300 per inch or 100 per cm not.
        {"inch", "ImageJ=1.54f\nunit=inch\n", 2400, 2400, 0.0254 / 2400, 0.0254 / 2400},
        {"inch at 300", "ImageJ=1.54f\nunit=inch\n", 300, 300, 0, 0},
        {"cm at 100", "ImageJ=1.54f\nunit=cm\n", 100, 100, 0, 0},
        // No size.
        {"uncalibrated", "ImageJ=1.54f\nimages=3\n", 4, 4, 0, 0},
        {"pixel", "ImageJ=1.54f\nunit=pixel\n", 4, 4, 0, 0},
        {"unknown yunit", "ImageJ=1.54f\nunit=micron\nyunit=sec\n", 4, 4, 0, 0},
        {"no tags", "ImageJ=1.54f\nunit=micron\n", 0, 0, 0, 0},
        {"no y tag", "ImageJ=1.54f\nunit=micron\n", 4, 0, 0, 0},
        {"negative", "ImageJ=1.54f\nunit=micron\n", -4, -4, 0, 0},
        {"NaN", "ImageJ=1.54f\nunit=micron\n", NaN, 4, 0, 0},
        {"infinite", "ImageJ=1.54f\nunit=micron\n", Inf, Inf, 0, 0},
        {"absurd", "ImageJ=1.54f\nunit=micron\n", 1e-9, 1e-9, 0, 0},
        {"not at the start", "\nImageJ=1.54f\nunit=micron\n", 4, 4, 0, 0},
    };
    // Every ImageJ success reports "ImageJ" as its source.
    for (const TCase& c : cases) ExpectSize(ImageJPixelSize(c.Text, c.XRes, c.YRes), c.X, c.Y, "ImageJ", c.Name);
}

// Resolutions of 1200 pixels per inch (472.44 per cm, 47244.09 per metre) or less give no size.
TEST(PixelSizeTest, ResolutionTagsAndPhysWithTheDpiRule) {
    // Unit follows the TIFF ResolutionUnit values: 2 for inch and 3 for centimetre. The table
    // shows that 1, 0 and 4 give no size.
    struct TTiffCase { double X, Y; int Unit; double SizeX, SizeY; };
    // 1200 per inch equals 0.0254/1200 m, the same as 472.44 per cm, so 473 per cm passes and
    // 472.4 fails. A pass gives one unit over the resolution, for example 0.01 / 40000 = 2.5e-7 m.
    // If either axis is at or below the limit, the result is no size.
    const TTiffCase tiff[] = {
        {40000, 20000, 3, 0.01 / 40000, 0.01 / 20000},
        {1201, 1201, 2, 0.0254 / 1201, 0.0254 / 1201},
        {473, 473, 3, 0.01 / 473, 0.01 / 473},
        {1200, 1200, 2, 0, 0},
        {300, 300, 2, 0, 0},
        {472.4, 472.4, 3, 0, 0},
        {40000, 300, 2, 0, 0},  // either axis
        {40000, 40000, 1, 0, 0},  // no unit
        {40000, 40000, 0, 0, 0},  // absent
        {40000, 40000, 4, 0, 0},  // not a unit TIFF knows
        {NaN, NaN, 2, 0, 0},
        {Inf, Inf, 2, 0, 0},
        {-40000, -40000, 3, 0, 0},
        {1e20, 1e20, 3, 0, 0},  // absurd: 1e-22 m
    };
    // The failure message is built from the inputs so a failing row can be identified.
    for (const TTiffCase& c : tiff)
        ExpectSize(TiffResolutionPixelSize({c.X, c.Y, c.Unit}), c.SizeX, c.SizeY, "TIFF resolution",
                   "TIFF " + std::to_string(c.X) + " x " + std::to_string(c.Y) + " unit " + std::to_string(c.Unit));

    // pHYs values are unsigned 32-bit pixels per unit. Unit 1 is the metre, and unit 0 gives only
    // an aspect ratio.
    struct TPngCase { std::uint32_t X, Y; int Unit; double SizeX, SizeY; };
    // 1200 dpi is about 47244.09 per metre, so 47245 passes and 47244 fails. The largest 32-bit
    // value still gives a size, 1/4294967295 m. A 0 value, or one axis at 2835, gives none.
    const TPngCase png[] = {
        {4000000, 2000000, 1, 2.5e-7, 5e-7},
        {47245, 47245, 1, 1.0 / 47245, 1.0 / 47245},
        {0xFFFFFFFFu, 0xFFFFFFFFu, 1, 1.0 / 4294967295.0, 1.0 / 4294967295.0},
        {47244, 47244, 1, 0, 0},
        {11811, 11811, 1, 0, 0},  // 300 dpi
        {4000000, 2835, 1, 0, 0},
        {0, 0, 1, 0, 0},
        {4000000, 4000000, 0, 0, 0},  // aspect ratio only
        {4000000, 4000000, 2, 0, 0},
    };
    for (const TPngCase& c : png)
        ExpectSize(PngPhysPixelSize(c.X, c.Y, c.Unit), c.SizeX, c.SizeY, "PNG pHYs",
                   "pHYs " + std::to_string(c.X) + " x " + std::to_string(c.Y) + " unit " + std::to_string(c.Unit));
}

// Metric sizes are the doubles nearest the decimal values written (500 nm is the double
// nearest 5e-7, not 500 * 1e-9, which is one unit in the last place above it).
TEST(PixelSizeTest, MetricSizesAreTheNearestDoubles) {
    // A missing size maps to 0.0, so a failure shows as a wrong number and does not crash the
    // test.
    const auto x = [](const std::optional<TPixelSize>& size) { return size ? size->X : 0.0; };
    struct TCase { const char* Name; double Got, Expected; };
    // Each value is the size the parser must return exactly. ImageJ at 5 per micron is 0.2 µm, the
    // double nearest 2e-7. TIFF at 30000 per cm and pHYs at 3000000 per metre both come to 1/3e6
    // m.
    const TCase cases[] = {
        {"OME 500 nm", x(OmePixelSize("<Pixels PhysicalSizeX=\"500\" PhysicalSizeXUnit=\"nm\" PhysicalSizeY=\"1\"/>")), 5e-7},
        {"OME 0.3 µm", x(OmePixelSize("<Pixels PhysicalSizeX=\"0.3\" PhysicalSizeY=\"1\"/>")), 0.3e-6},
        {"ImageJ 5 per µm", x(ImageJPixelSize("ImageJ=1.54f\nunit=micron\n", 5, 5)), 2e-7},
        {"TIFF 30000 per cm", x(TiffResolutionPixelSize({30000, 30000, 3})), 1.0 / 3e6},
        {"pHYs 3000000 per m", x(PngPhysPixelSize(3000000, 3000000, 1)), 1.0 / 3e6},
    };
    // EXPECT_EQ, not EXPECT_DOUBLE_EQ, because the rule under test is the exact nearest double.
    for (const TCase& c : cases) EXPECT_EQ(c.Got, c.Expected) << c.Name;
}

// OME, then ImageJ, then the page's resolution tags; a source without a size gives way.
TEST(PixelSizeTest, PrecedenceInATiff) {
    const std::string ome = "<OME><Pixels PhysicalSizeX=\"1\" PhysicalSizeY=\"1\"/></OME>";
    const std::string omeWithout = "<OME><Pixels SizeX=\"4\"/></OME>";
    const std::string imagej = "ImageJ=1.54f\nunit=micron\n";
    // first acts as the first directory's tags (4 per cm, or 0.25 µm when ImageJ reads it per
    // micron), and page gives 0.01 / 40000 m. none is value-initialised and gives no size.
    const TTiffResolution first{4, 4, 3}, page{40000, 40000, 3}, none{};
    // ImageJ is paired with First, while the tag fallback uses Page. That is why "the page's tags
    // only" gives nothing: tags held only in First are not a fallback.
    struct TCase { const char* Name; std::string Description; TTiffResolution First, Page; double X; const char* Source; };
    const TCase cases[] = {
        {"OME over tags", ome, first, page, 1e-6, "OME-TIFF"},
        {"ImageJ over tags", imagej, first, page, 0.25e-6, "ImageJ"},
        {"ImageJ takes the first directory's tags", imagej, first, none, 0.25e-6, "ImageJ"},
        {"OME without a size", omeWithout, first, page, 0.01 / 40000, "TIFF resolution"},
        {"ImageJ without tags", imagej, none, page, 0.01 / 40000, "TIFF resolution"},
        {"other description", "made by a scanner", first, page, 0.01 / 40000, "TIFF resolution"},
        {"the page's tags only", "", page, none, 0, ""},
    };
    // Every case is square, so c.X is passed for both axes.
    for (const TCase& c : cases) ExpectSize(TiffPixelSize(c.Description, c.First, c.Page), c.X, c.X, c.Source, c.Name);
}

// A description is scanned over its first MaxDescriptionScan bytes: a size beyond is not seen.
TEST(PixelSizeTest, DescriptionsAreScannedToTheBound) {
    const std::string tag = "<Pixels PhysicalSizeX=\"1\" PhysicalSizeY=\"1\"/>";
    // "<OME>" is 5 bytes, so the padding ends the closing "/>" of the tag exactly on the last
    // scanned byte.
    std::string ome = "<OME>" + std::string(MaxDescriptionScan - 5 - tag.size(), ' ') + tag;
    ASSERT_EQ(ome.size(), MaxDescriptionScan);
    ExpectSize(OmePixelSize(ome), 1e-6, 1e-6, "OME-TIFF", "tag ending at the bound");
    // One inserted blank pushes the tag's final byte past the bound, so the scanned prefix holds
    // an unfinished tag.
    ome.insert(5, " ");
    ExpectSize(OmePixelSize(ome), 0, 0, "", "tag past the bound");

    // 13 is the length of "ImageJ=1.54f\n" and 12 the length of "\nunit=micron", so the unit's
    // last letter is the last scanned byte.
    std::string imagej = "ImageJ=1.54f\n" + std::string(MaxDescriptionScan - 13 - 12, 'x') + "\nunit=micron";
    ASSERT_EQ(imagej.size(), MaxDescriptionScan);
    ExpectSize(ImageJPixelSize(imagej, 2, 2), 0.5e-6, 0.5e-6, "ImageJ", "unit at the bound");
    // Shifting by one cuts the unit name at the bound, so no known unit is read.
    imagej.insert(13, "x");
    ExpectSize(ImageJPixelSize(imagej, 2, 2), 0, 0, "", "unit past the bound");
}

}  // namespace
