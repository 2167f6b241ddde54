// The picture: loading, gray levels, zoom, band overlay, zone fitting and editing,
// band from a rectangle, settings.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <cstdint>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "picture/xPicture.h"
#include "platform/ImageFile.h"
#include "platform/Resample.h"
#include "platform/StatusPanel.h"
#include "console/xSettingsIo.h"
#include "settings/xParams.h"
#include "support/TestSupport.h"

namespace {

// Keeps every text the picture sends to the status panel, in order, so a test can compare the
// whole sequence, including the empty strings that clear a message.
class TRecordingPanel : public IStatusPanel {
public:
    void SetText(const std::string& text) override { Texts.push_back(text); }
    std::vector<std::string> Texts;
};

// Text PGM of the given gray levels (row-major).
void WritePgm(const std::string& path, int w, int h, const std::vector<int>& gray) {
    // The header gives width, height and a maxval of 255, then one value per line; values are
    // written as given, so a caller must keep them within 0..255 for a valid image.
    std::string s = "P2\n" + std::to_string(w) + " " + std::to_string(h) + "\n255\n";
    for (int v : gray) s += std::to_string(v) + "\n";
    WriteFile(path, s);
}

// Text PPM of (r, g, b) triples (row-major).
void WritePpm(const std::string& path, int w, int h, const std::vector<int>& rgb) {
    // Same layout as WritePgm under the P3 tag, so rgb must hold three values per pixel, 3 * w * h
    // in all.
    std::string s = "P3\n" + std::to_string(w) + " " + std::to_string(h) + "\n255\n";
    for (int v : rgb) s += std::to_string(v) + "\n";
    WriteFile(path, s);
}

// A fixed seed gives the same image on every run; lo and hi are both inclusive, since
// uniform_int_distribution draws from the closed range.
std::vector<int> RandomGray(int n, unsigned seed, int lo = 0, int hi = 255) {
    std::mt19937 rng(seed);
    std::uniform_int_distribution<int> d(lo, hi);
    std::vector<int> v(n);
    for (int& x : v) x = d(rng);
    return v;
}

// The colour a pixel shows where no overlay touches it: its gray level in all three channels.
std::uint32_t Gray(std::uint32_t g) { return PackRgb(g, g, g); }

// What Display must hold, computed pixel by pixel the plain way from Zoomed.
TBigVector<std::uint32_t> ExpectedDisplay(const TPic& p, const TParams& params) {
    // Starts from every zoomed pixel in plain gray and returns that when Filter is off; only the
    // zone, scaled into zoomed coordinates, gets the overlay.
    const TGrayBitmap& z = *p.Zoomed();
    TBigVector<std::uint32_t> out(z.Pixels.size());
    for (std::size_t i = 0; i < out.size(); ++i) out[i] = Gray(z.Pixels[i]);
    if (!p.Filter) return out;
    // Zone edges are scaled by ZoomFactor and rounded with nearbyint, which under the default
    // rounding mode sends halves to even: Left 1 at 0.5 gives 0.5 and so column 0, Left 3 gives
    // 1.5 and so column 2.
    const int x0 = static_cast<int>(std::nearbyint(p.Left * p.ZoomFactor));
    const int y0 = static_cast<int>(std::nearbyint(p.Top * p.ZoomFactor));
    int x1 = static_cast<int>(std::nearbyint(p.Right * p.ZoomFactor));
    int y1 = static_cast<int>(std::nearbyint(p.Bottom * p.ZoomFactor));
    // Only the right and bottom ends are cut, because rounding can carry them one past the zoomed
    // picture: a 5-wide image at 0.5 zooms to 2 columns (2.5 rounds to 2), while Right 4 scales to
    // 2, one past the last column 1.
    if (x1 > z.Width - 1) x1 = z.Width - 1;
    if (y1 > z.Height - 1) y1 = z.Height - 1;
    // Read as unsigned so the shifts below are well defined; only the low three bytes are used,
    // red in the lowest.
    const auto k = static_cast<std::uint32_t>(params.Colors[3]);
    const auto s = static_cast<std::uint32_t>(params.Colors[4]);
    for (int y = y0; y <= y1; ++y)
        for (int x = x0; x <= x1; ++x) {
            const std::uint32_t v = z.Pixels[static_cast<std::size_t>(y) * z.Width + x];
            std::uint32_t& d = out[static_cast<std::size_t>(y) * z.Width + x];
            // Both band ends are inclusive. In-band pixels take Colors[4] exactly; the others mix
            // Colors[3] one part to three parts gray per channel, truncating: red byte 0x10 over
            // gray 100 gives (16 + 300) / 4 = 79.
            if (p.FilterMin <= static_cast<int>(v) && static_cast<int>(v) <= p.FilterMax)
                d = PackRgb(s & 0xFF, (s >> 8) & 0xFF, (s >> 16) & 0xFF);
            else
                d = PackRgb(((k & 0xFF) + 3 * v) / 4, (((k >> 8) & 0xFF) + 3 * v) / 4,
                            (((k >> 16) & 0xFF) + 3 * v) / 4);
        }
    return out;
}

// Each test gets a fresh settings file and console sink from Scope, a temporary folder for images
// from Files, the panel and parameters handed to the picture by address, and Pic, which owns the
// picture under test.
class PictureTest : public ::testing::Test {
protected:
    // Writes the settings of a picture still alive when a test ends, as the program does when it
    // closes; End does nothing once Pic is empty.
    void TearDown() override { End(); }
    // Settings file content written before the picture reads it.
    void Settings(const std::string& text) { WriteFile(Scope.SettingsFile, text); }
    // A picture made as the program makes it: its settings read from the file first.
    TPic& Make() {
        // The picture reads its settings only here, so a test calls Settings before Make;
        // replacing Pic frees the previous picture without writing its settings, which is why
        // loops call End first.
        Pic = std::make_unique<TPic>(ReadSettings<TPicSettings>(Console), &Params, &Panel);
        return *Pic;
    }
    // Ends the picture as the program does: its settings written back, then freed.
    void End() {
        if (!Pic) return;
        // Settings are taken from the live picture before it is freed, so its last zone, band and
        // zoom reach the file.
        WriteSettings(Console, Pic->Settings());
        Pic.reset();
    }
    std::string Image(const std::string& name) const { return Files.File(name); }

    TConsoleScope Scope;
    TTempDir Files;
    TRecordingPanel Panel;
    // The overlay colours come from here; the picture holds this object's address, so a test may
    // change Params.Colors after Make and the next refilter uses the new values.
    TParams Params;
    std::unique_ptr<TPic> Pic;
};

// Without a settings file the picture starts empty with gray range 0..255, zoom index 2 (factor
// 0.5) and the overlay off; loading then sets the zone to the whole image and the band to the
// image's own gray range.
TEST_F(PictureTest, FirstImageWithoutSettingsFileTakesWholeImageAndNarrowsBand) {
    TPic& p = Make();
    EXPECT_NE(std::find(Scope.Sink.Lines.begin(), Scope.Sink.Lines.end(), " > creating Picture"),
              Scope.Sink.Lines.end());
    EXPECT_FALSE(p.HasImage());
    EXPECT_EQ(p.ImageWidth(), 0);
    EXPECT_EQ(p.ImageHeight(), 0);
    EXPECT_EQ(p.GrayMin, 0);
    EXPECT_EQ(p.GrayMax, 255);
    EXPECT_EQ(p.Zoom, 2);
    EXPECT_EQ(p.ZoomFactor, 0.5);
    EXPECT_FALSE(p.Filter);

    // Random levels lie in 30..200; setting two pixels to the ends makes both bounds certain, so
    // GrayMin and GrayMax can be checked exactly.
    std::vector<int> gray = RandomGray(10 * 6, 1, 30, 200);
    gray[7] = 30;
    gray[20] = 200;
    WritePgm(Image("a.pgm"), 10, 6, gray);
    ASSERT_TRUE(p.LoadImage(Image("a.pgm")));

    EXPECT_TRUE(p.HasImage());
    EXPECT_EQ(p.ImageWidth(), 10);
    EXPECT_EQ(p.ImageHeight(), 6);
    EXPECT_EQ(p.Left, 0);
    EXPECT_EQ(p.Top, 0);
    EXPECT_EQ(p.Right, 9);
    EXPECT_EQ(p.Bottom, 5);
    EXPECT_EQ(p.GrayMin, 30);
    EXPECT_EQ(p.GrayMax, 200);
    EXPECT_EQ(p.FilterMin, 30);
    EXPECT_EQ(p.FilterMax, 200);
    for (int y = 0; y < 6; ++y)
        for (int x = 0; x < 10; ++x) ASSERT_EQ(p.GrayAt(x, y), gray[y * 10 + x]);
    // At factor 0.5 the 10 x 6 image zooms to 5 x 3, and the display takes the zoomed size.
    ASSERT_EQ(p.Zoomed()->Width, 5);
    ASSERT_EQ(p.Zoomed()->Height, 3);
    ASSERT_EQ(p.Display()->Width, 5);
    ASSERT_EQ(p.Display()->Height, 3);
    EXPECT_EQ(p.Display()->Pixels, ExpectedDisplay(p, Params));  // overlay off: plain gray
}

TEST_F(PictureTest, ColourPixelsBecomeTheIntegerMeanOfTheirChannels) {
    TPic& p = Make();
    WritePpm(Image("c.ppm"), 2, 1, {10, 20, 31, 255, 255, 254});
    ASSERT_TRUE(p.LoadImage(Image("c.ppm")));
    EXPECT_EQ(p.GrayAt(0, 0), 20);   // (10 + 20 + 31) div 3
    EXPECT_EQ(p.GrayAt(1, 0), 254);  // 764 div 3, truncated
    // The gray range spans the converted means, not the channels, whose extremes are 10 and 255.
    EXPECT_EQ(p.GrayMin, 20);
    EXPECT_EQ(p.GrayMax, 254);
}

// At zoom index 3 zoomed and source pixels coincide, so the zone's columns 1..2 of row 0 are
// display pixels (1, 0) and (2, 0); with the band at 120..200 the 100 at (1, 0) is tinted and the
// 150 at (2, 0) painted.
TEST_F(PictureTest, OverlayTintsOutOfBandAndPaintsInBandInsideTheZoneOnly) {
    Settings("[PICTURE]\nZoom=3\nFilter=1\n[ZONE]\nLeft=1\nRight=2\nTop=0\nBottom=0\n");
    Params.Colors[3] = static_cast<std::int32_t>(0x7F302010);  // high byte is ignored
    Params.Colors[4] = 0x00ABCDEF;
    TPic& p = Make();
    WritePgm(Image("o.pgm"), 4, 2, {100, 100, 150, 100, 0, 255, 255, 0});
    ASSERT_TRUE(p.LoadImage(Image("o.pgm")));
    p.SetFilterMin(120);
    p.SetFilterMax(200);

    const TRgbBitmap& d = *p.Display();
    EXPECT_EQ(d.Row(0)[0], Gray(100));  // left of the zone
    // Each channel of the tint mixes with three times the gray 100, red taking the lowest byte
    // 0x10.
    EXPECT_EQ(d.Row(0)[1], PackRgb((0x10 + 300) / 4, (0x20 + 300) / 4, (0x30 + 300) / 4));
    EXPECT_EQ(d.Row(0)[2], PackRgb(0xEF, 0xCD, 0xAB));  // in the band: exactly the colour
    EXPECT_EQ(d.Row(0)[3], Gray(100));                  // right of the zone
    for (int x = 0; x < 4; ++x) EXPECT_EQ(d.Row(1)[x], Gray(p.GrayAt(x, 1)));  // below it

    // Display hands back the same bitmap object on each call and refreshes it in place, so the
    // reference d taken earlier now shows plain gray as well.
    p.SetFilter(false);
    const TRgbBitmap& plain = *p.Display();  // asked again: pixels are current as of the call
    EXPECT_EQ(&plain, &d);
    for (int x = 0; x < 4; ++x) EXPECT_EQ(plain.Row(0)[x], Gray(p.GrayAt(x, 0)));
}

// Band drags, zone edits, colour changes, filter toggles and zoom changes in any order:
// Display always equals Zoomed with the overlay over the current zone, nothing stale.
// One random change of band, filter, zone edge (by up to zoneReach view pixels), overlay
// colours or zoom, as a user makes them.
template <typename TPick>
void RandomChange(TPic& p, TParams& params, TPick& pick, int zoneReach) {
    // Seven kinds of change; cases 3 and 4 both move a zone edge, so edge moves come twice as
    // often. Band ends are drawn from -10..270 to reach past 0..255 and exercise clamping.
    switch (pick(0, 6)) {
    case 0: p.SetFilterMin(pick(-10, 270)); break;
    case 1: p.SetFilterMax(pick(-10, 270)); break;
    case 2: p.SetFilter(!p.Filter); break;
    case 3:
    case 4:
        // Edge numbers 1 to 4 are left, top, bottom and right, as the MoveZoneEdge cases below
        // show; zone and colour changes are followed by RefilterIfOn(false), while the other
        // changes are made by their setter alone.
        p.MoveZoneEdge(pick(-zoneReach, zoneReach), pick(-zoneReach, zoneReach), static_cast<std::uint8_t>(pick(1, 4)));
        p.RefilterIfOn(false);
        break;
    case 5:
        // Either overlay colour gets any non-negative 32-bit value, so its unused high byte varies
        // too.
        params.Colors[pick(3, 4)] = pick(0, 0x7FFFFFFF);
        p.RefilterIfOn(false);
        break;
    // Indexes 0..5 cover every entry of TPic::ZoomFactors; 6 is fatal, as the death test shows.
    case 6: p.SetZoom(static_cast<std::uint8_t>(pick(0, 5))); break;
    }
}

// Compares the whole display after each of 400 random changes, so a pixel left over from an
// earlier zone, band, colour or zoom shows at once; the seeds fix both the image and the sequence.
TEST_F(PictureTest, DisplayFollowsEveryChangeWithoutStaleOverlay) {
    Settings("[PICTURE]\nZoom=3\nFilter=1\n");
    TPic& p = Make();
    WritePgm(Image("r.pgm"), 37, 23, RandomGray(37 * 23, 7));
    ASSERT_TRUE(p.LoadImage(Image("r.pgm")));
    // The overlay is on from the settings, so this first comparison already covers the filtering
    // done by the load itself.
    ASSERT_EQ(p.Display()->Pixels, ExpectedDisplay(p, Params));

    std::mt19937 rng(42);
    auto pick = [&](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng); };
    for (int step = 0; step < 400; ++step) {
        RandomChange(p, Params, pick, 40);
        ASSERT_EQ(p.Display()->Pixels, ExpectedDisplay(p, Params)) << "after step " << step;
    }
}

// Made in tiles on demand: after any sequence of band, zone, colour, filter and zoom
// changes, the part a view asks for, and later the whole, are exactly what the picture made
// whole at once would hold; the zoomed picture equals one resampling of the whole on one
// thread. The picture spans several tiles at every zoom from 50 % up.
TEST_F(PictureTest, TilesMadeOnDemandEqualThePictureMadeWhole) {
    // The 601 x 419 image alternates blocks 9 wide and 7 high between darker levels 60..99 and
    // lighter 150..239, so band ends fall between blocks and overlay borders cross many tiles.
    Settings("[PICTURE]\nZoom=3\nFilter=1\n");
    TPic& p = Make();
    const int w = 601, h = 419;
    TGrayBitmap image(w, h);
    std::mt19937 rng(5);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            image.Row(y)[x] = static_cast<std::uint8_t>((x / 9 + y / 7) % 2 ? 60 + rng() % 40 : 150 + rng() % 90);
    // LoadGray takes the bitmap as the source directly, under the given name, without any file.
    p.LoadGray(std::move(image), "tiles");
    auto pick = [&](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng); };
    for (int step = 0; step < 150; ++step) {
        // A reach of 300 view pixels lets one step carry an edge across most of the picture.
        RandomChange(p, Params, pick, 300);
        // A view of part of the picture (possibly reaching past it).
        const int dw = p.DisplayWidth(), dh = p.DisplayHeight();
        // The area may start up to 50 pixels before the display and end up to 50 past it; the
        // checks below cut it to the display and treat Right and Bottom as inclusive.
        const TViewRect area{pick(-50, dw), pick(-50, dh), pick(0, dw + 50), pick(0, dh + 50)};
        const TRgbBitmap& part = *p.DisplayPart(area);
        const TBigVector<std::uint32_t> expected = ExpectedDisplay(p, Params);
        for (int y = std::max(area.Top, 0); y <= std::min(area.Bottom, dh - 1); ++y)
            for (int x = std::max(area.Left, 0); x <= std::min(area.Right, dw - 1); ++x)
                ASSERT_EQ(part.Row(y)[x], expected[static_cast<std::size_t>(y) * dw + x])
                    << "step " << step << " at " << x << "," << y;
        // Every tenth step the whole display is asked for, which must complete the tiles not yet
        // made and still match the reference.
        if (step % 10 == 9) {
            ASSERT_EQ(p.Display()->Pixels, expected) << "after step " << step;
        }
    }
    // Index 3 is skipped because there the zoomed picture is a copy of the source; every other
    // zoom is checked against one single-thread resampling of the full output rectangle, from 0, 0
    // to width, height.
    for (std::uint8_t zoom = 0; zoom < TPic::ZoomFactors.size(); ++zoom) {
        if (zoom == 3) continue;
        p.SetZoom(zoom);
        const TGrayBitmap& zoomed = *p.Zoomed();
        TBigVector<std::uint8_t> whole(zoomed.Pixels.size());
        TBSplineResampler(w, h, zoomed.Width, zoomed.Height)
            .Resample(p.Source()->Pixels.data(), w, whole.data(), static_cast<std::size_t>(zoomed.Width), 0, 0,
                      zoomed.Width, zoomed.Height, 1);
        EXPECT_EQ(zoomed.Pixels, whole) << int(zoom);
    }
}

// Any rectangle of a resampled picture, computed alone or by several threads, holds exactly
// the pixels of the whole picture made in one pass on one thread, and nothing outside it is
// written; for every zoom of the table and odd sizes.
TEST(ResamplerTest, RectanglesAndThreadsGiveTheWholePicturesPixels) {
    // The sizes include the narrow 7 x 3 and 1 x 9, which shrink to 1 pixel a side at small
    // factors because each side is held at least 1.
    struct Case { int W, H; };
    std::mt19937 rng(11);
    for (const Case c : {Case{523, 311}, Case{97, 61}, Case{7, 3}, Case{1, 9}}) {
        std::vector<std::uint8_t> src(static_cast<std::size_t>(c.W) * c.H);
        for (std::size_t i = 0; i < src.size(); ++i)
            src[i] = static_cast<std::uint8_t>((i % 2 ? 200 : 30) + static_cast<int>(rng() % 25));
        for (const double f : TPic::ZoomFactors) {
            const int dw = std::max(1, static_cast<int>(std::nearbyint(c.W * f)));
            const int dh = std::max(1, static_cast<int>(std::nearbyint(c.H * f)));
            const std::string what = std::to_string(c.W) + "x" + std::to_string(c.H) + " to " +
                                     std::to_string(dw) + "x" + std::to_string(dh);
            const TBSplineResampler r(c.W, c.H, dw, dh);
            // Filled with 0xA5 before resampling, so an output pixel left unwritten would differ
            // from the zero-started ResampleBSpline result.
            std::vector<std::uint8_t> whole(static_cast<std::size_t>(dw) * dh, 0xA5);
            r.Resample(src.data(), static_cast<std::size_t>(c.W), whole.data(), static_cast<std::size_t>(dw), 0, 0, dw,
                       dh, 1);
            std::vector<std::uint8_t> direct(whole.size());
            ResampleBSpline(src.data(), c.W, c.H, direct.data(), dw, dh);
            ASSERT_EQ(direct, whole) << what;
            // The same full rectangle split over 2, 3 and 8 threads, into a buffer filled with a
            // different value, must give the same bytes.
            for (const int threads : {2, 3, 8}) {
                std::vector<std::uint8_t> out(whole.size(), 0x5A);
                r.Resample(src.data(), static_cast<std::size_t>(c.W), out.data(), static_cast<std::size_t>(dw), 0, 0,
                           dw, dh, threads);
                ASSERT_EQ(out, whole) << what << ", " << threads << " threads";
            }
            for (int k = 0; k < 12; ++k) {
                const int x0 = static_cast<int>(rng() % dw), y0 = static_cast<int>(rng() % dh);
                // x1 and y1 are exclusive and drawn so the rectangle holds at least one pixel and
                // ends no later than the picture's edge: x0 + 1 <= x1 <= dw.
                const int x1 = x0 + 1 + static_cast<int>(rng() % (dw - x0)), y1 = y0 + 1 + static_cast<int>(rng() % (dh - y0));
                std::vector<std::uint8_t> out(whole.size(), 0x5A);
                r.Resample(src.data(), static_cast<std::size_t>(c.W), out.data(), static_cast<std::size_t>(dw), x0, y0,
                           x1, y1, 1 + k % 3);
                for (int y = 0; y < dh; ++y)
                    for (int x = 0; x < dw; ++x) {
                        const std::size_t i = static_cast<std::size_t>(y) * dw + x;
                        const bool inside = x >= x0 && x < x1 && y >= y0 && y < y1;
                        // Pixels outside the rectangle must keep the 0x5A fill, so Resample writes
                        // only inside the rectangle it is given; 1 + k % 3 varies the thread count
                        // from 1 to 3.
                        ASSERT_EQ(out[i], inside ? whole[i] : 0x5A)
                            << what << ", rectangle " << x0 << "," << y0 << " to " << x1 << "," << y1 << " at " << x << "," << y;
                    }
            }
        }
    }
}

TEST_F(PictureTest, ZoomHundredCopiesSourceOtherZoomsResampleToRoundedSize) {
    Settings("[PICTURE]\nZoom=3\n");
    TPic& p = Make();
    const std::vector<int> gray = RandomGray(5 * 7, 3);
    WritePgm(Image("z.pgm"), 5, 7, gray);
    ASSERT_TRUE(p.LoadImage(Image("z.pgm")));
    // With index 3 from the settings, the zoomed pixels equal the source's.
    EXPECT_EQ(p.Zoomed()->Pixels, p.Source()->Pixels);

    struct Case { std::uint8_t zoom; int w, h; };
    // Sizes are Round(5 * f) x Round(7 * f), halves to even, at least 1.
    for (const Case c : {Case{2, 2, 4}, Case{0, 1, 1}, Case{1, 1, 2}, Case{4, 8, 10}, Case{5, 10, 14}}) {
        // Traced for 5 x 7: at 0.5, 2.5 rounds to 2 and 3.5 to 4; at 0.1, 0.5 rounds to 0 and is
        // raised to 1 while 0.7 rounds to 1; at 1.5, 7.5 gives 8 and 10.5 gives 10.
        p.SetZoom(c.zoom);
        EXPECT_EQ(p.ZoomFactor, TPic::ZoomFactors[c.zoom]);
        EXPECT_EQ(p.Zoomed()->Width, c.w) << int(c.zoom);
        EXPECT_EQ(p.Zoomed()->Height, c.h) << int(c.zoom);
        EXPECT_EQ(p.Display()->Width, c.w);
        EXPECT_EQ(p.Display()->Height, c.h);
        EXPECT_EQ(p.Source()->Pixels.size(), 35u);  // Source is never changed
    }
    // Back at index 3 the zoomed picture is the source again, not a resampling of an earlier
    // smaller one.
    p.SetZoom(3);
    EXPECT_EQ(p.Zoomed()->Pixels, p.Source()->Pixels);
}

// Each stored index 0..5 is taken as it is, and its factor is looked up in ZoomFactors.
TEST_F(PictureTest, StoredZoomIndexIsAppliedAndAnOutOfRangeOneFallsBackWithAWarning) {
    for (int zoom = 0; zoom <= 5; ++zoom) {
        Settings("[PICTURE]\nZoom=" + std::to_string(zoom) + "\n");
        TPic& p = Make();
        EXPECT_EQ(p.Zoom, zoom);
        EXPECT_EQ(p.ZoomFactor, TPic::ZoomFactors[zoom]);
        End();
    }
    EXPECT_EQ(TPic::ZoomFactors[0], 0.1);

    // 9 and -1 lie outside 0..5; 258 would wrap to 2 as a byte, so for it only the warning shows
    // the value was refused rather than wrapped.
    for (const char* bad : {"9", "-1", "258"}) {
        Settings(std::string("[PICTURE]\nZoom=") + bad + "\n");
        // Cleared so that any warning found must come from this construction.
        Scope.Sink.Lines.clear();
        TPic& p = Make();
        EXPECT_EQ(p.Zoom, 2) << bad;
        EXPECT_EQ(p.ZoomFactor, 0.5);
        bool warned = false;
        // rfind at position 0 checks that the line begins with the prefix.
        for (const std::string& line : Scope.Sink.Lines) warned |= line.rfind(" WARNING: ", 0) == 0;
        EXPECT_TRUE(warned) << bad;
        End();
    }
}

// The band starts at the image's range 20..230.
TEST_F(PictureTest, BandSettersClampAndKeepMinBelowMax) {
    TPic& p = Make();
    WritePgm(Image("b.pgm"), 3, 1, {20, 120, 230});
    ASSERT_TRUE(p.LoadImage(Image("b.pgm")));
    ASSERT_EQ(p.FilterMin, 20);
    ASSERT_EQ(p.FilterMax, 230);

    // Direct field writes skip the setters' clamping and set the other end for each case: with
    // FilterMax 200 a minimum of 300 stops one below it, at 199; with FilterMin 10 a maximum of 5
    // stops one above, at 11.
    p.FilterMax = 200;
    p.SetFilterMin(300);
    EXPECT_EQ(p.FilterMin, 199);
    p.FilterMin = 10;
    p.SetFilterMax(5);
    EXPECT_EQ(p.FilterMax, 11);
    p.FilterMax = 200;
    // Outside the gray range each end is clamped to it instead: -5 to GrayMin 20, 999 to GrayMax
    // 230.
    p.SetFilterMin(-5);
    EXPECT_EQ(p.FilterMin, 20);  // GrayMin
    p.SetFilterMax(999);
    EXPECT_EQ(p.FilterMax, 230);  // GrayMax
    p.SetFilterMin(100);
    p.SetFilterMax(150);
    EXPECT_EQ(p.FilterMin, 100);
    EXPECT_EQ(p.FilterMax, 150);
}

// Without an image the setters clamp to 0..255, and SetFilter and SetZoom only record their
// values; index 4 gives factor 1.5.
TEST_F(PictureTest, SettersWithoutImageOnlyClamp) {
    TPic& p = Make();  // GrayMin 0, GrayMax 255 before any load
    p.SetFilterMin(-5);
    EXPECT_EQ(p.FilterMin, 0);
    p.SetFilterMax(300);
    EXPECT_EQ(p.FilterMax, 255);
    p.SetFilter(true);
    p.SetZoom(4);
    EXPECT_EQ(p.ZoomFactor, 1.5);
    EXPECT_FALSE(p.HasImage());
}

// 10 x 8 image at 100 % (view = image + 8): gray = 10 * x + y, with a uniform 120 block.
class BandFromRectTest : public PictureTest {
protected:
    // The stored band 0..100 is fitted into the image's range 2..120 on load: FilterMin 0 becomes
    // 2, FilterMax 100 stays.
    void SetUp() override {
        PictureTest::SetUp();
        Settings("[PICTURE]\nZoom=3\nFilterMin=0\nFilterMax=100\n");
        std::vector<int> gray(80);
        for (int y = 0; y < 8; ++y)
            for (int x = 0; x < 10; ++x) gray[y * 10 + x] = 10 * x + y;
        // The top-left 3 x 2 pixels are set to 120, above every 10 * x + y, whose largest value is
        // 97 at (9, 7).
        for (int y = 0; y < 2; ++y)
            for (int x = 0; x < 3; ++x) gray[y * 10 + x] = 120;
        WritePgm(Image("g.pgm"), 10, 8, gray);
        ASSERT_TRUE(Make().LoadImage(Image("g.pgm")));
        ASSERT_EQ(Pic->FilterMin, 2);  // GrayMin: pixel (0, 2)
        ASSERT_EQ(Pic->FilterMax, 100);
    }
    // At 100 % a view point is the image pixel shifted by 8 on both axes, the offset ToView adds.
    static TPoint V(int x, int y) { return {x + 8, y + 8}; }  // image pixel to view point
};

// The rectangle covers only the 120 block; with that single level above the old band, the new band
// runs from the old FilterMax 100 less one up to 120.
TEST_F(BandFromRectTest, UniformRectangleAboveTheOldBandGivesOldMaxMinusOne) {
    Pic->BandFromRect(V(2, 1), V(0, 0));  // corners in any order
    EXPECT_EQ(Pic->FilterMin, 99);
    EXPECT_EQ(Pic->FilterMax, 120);
}

// The first rectangle runs from (6, 4) far past the corner and is cut to columns 6..9 and rows
// 4..7, so its extremes are 10 * 6 + 4 = 64 and 10 * 9 + 7 = 97.
TEST_F(BandFromRectTest, RectanglePartlyBeyondTheImageReadsUpToItsLastColumnAndRow) {
    Pic->BandFromRect(V(6, 4), V(60, 40));
    EXPECT_EQ(Pic->FilterMin, 64);  // (6, 4)
    EXPECT_EQ(Pic->FilterMax, 97);  // (9, 7)
    // The second reaches back over the block, which holds 120, and down through column 0, where
    // (0, 2) holds 2.
    Pic->BandFromRect(V(-20, -20), V(4, 5));  // partly beyond the top-left corner
    EXPECT_EQ(Pic->FilterMin, 2);
    EXPECT_EQ(Pic->FilterMax, 120);
}

// None of these rectangles shares a pixel with the image, so the band stays as SetUp left it.
TEST_F(BandFromRectTest, RectangleWhollyOutsideChangesNothing) {
    struct Case { TPoint a, b; };
    for (const Case c : {Case{V(-9, 2), V(0, 6)},     // x2 <= 0: left of the image
                         Case{V(2, -9), V(6, 0)},     // y2 <= 0: above it
                         Case{V(10, 2), V(30, 6)},    // right of it
                         Case{V(2, 8), V(6, 30)}}) {  // below it
        Pic->BandFromRect(c.a, c.b);
        EXPECT_EQ(Pic->FilterMin, 2);
        EXPECT_EQ(Pic->FilterMax, 100);
    }
}

// The zone starts at 2, 3, 15, 10 in a 20 x 12 image. An edge is held one pixel short of the
// opposite edge and inside the image; at 200 % a move of dx view pixels is dx / 2 rounded halves
// to even, at 10 % it is dx * 10.
TEST_F(PictureTest, MoveZoneEdgeClampsToImageAndOppositeEdge) {
    struct Case {
        std::uint8_t zoom, edge;
        int dx, dy;
        int left, top, right, bottom;  // zone afterwards, from 2, 3, 15, 10
    };
    const Case cases[] = {
        {3, 1, 100, 0, 14, 3, 15, 10},   // left past right: one left of it
        {3, 1, -50, 0, 0, 3, 15, 10},    // left past the border: 0
        {3, 2, 0, 100, 2, 9, 15, 10},    // top past bottom
        {3, 2, 0, -50, 2, 0, 15, 10},
        {3, 3, 0, 100, 2, 3, 15, 11},    // bottom beyond the image: last row
        {3, 3, 0, -100, 2, 3, 15, 4},    // bottom past top: one below it
        {3, 4, 100, 0, 2, 3, 19, 10},    // right beyond the image: last column
        {3, 4, -100, 0, 2, 3, 3, 10},
        {5, 4, 1, 0, 2, 3, 15, 10},      // 200 %: one view pixel is Round(0.5) = 0
        {5, 4, 3, 0, 2, 3, 17, 10},      // 200 %: three are Round(1.5) = 2
        {5, 4, -5, 0, 2, 3, 13, 10},     // Round(-2.5) = -2
        {0, 1, 1, 0, 12, 3, 15, 10},     // 10 %: one view pixel is ten image pixels
        {3, 0, 5, 5, 2, 3, 15, 10},      // unknown edges change nothing
        {3, 5, 5, 5, 2, 3, 15, 10},
    };
    Settings("[ZONE]\nLeft=2\nTop=3\nRight=15\nBottom=10\n");
    WritePgm(Image("m.pgm"), 20, 12, RandomGray(240, 5));
    // Each case builds a new picture from the same settings and image, so no case affects the
    // next.
    for (const Case& c : cases) {
        TPic& p = Make();
        ASSERT_TRUE(p.LoadImage(Image("m.pgm")));
        p.SetZoom(c.zoom);
        p.MoveZoneEdge(c.dx, c.dy, c.edge);
        EXPECT_EQ(p.Left, c.left) << int(c.edge) << " " << c.dx << " " << c.dy;
        EXPECT_EQ(p.Top, c.top) << int(c.edge) << " " << c.dx << " " << c.dy;
        EXPECT_EQ(p.Right, c.right) << int(c.edge) << " " << c.dx << " " << c.dy;
        EXPECT_EQ(p.Bottom, c.bottom) << int(c.edge) << " " << c.dx << " " << c.dy;
        // Restoring the zone before End keeps 2, 3, 15, 10 in the settings file for the next
        // case's Make.
        p.Left = 2, p.Top = 3, p.Right = 15, p.Bottom = 10;  // written back at destruction
        End();
    }
}

// In a one-column image Left and Right must both be 0, so the right edge cannot move and the zone
// stays one column wide; a bottom edge dragged far down stops at the last row, 3.
TEST_F(PictureTest, DraggedEdgeNeverLeavesAOneRowOrOneColumnImage) {
    TPic& p = Make();
    WritePgm(Image("line.pgm"), 1, 4, {1, 2, 3, 4});
    ASSERT_TRUE(p.LoadImage(Image("line.pgm")));
    p.SetZoom(3);
    p.MoveZoneEdge(5, 0, 4);  // right edge of a one-column image
    EXPECT_EQ(p.Left, 0);
    EXPECT_EQ(p.Right, 0);
    p.MoveZoneEdge(0, -10, 2);
    p.MoveZoneEdge(0, 10, 3);
    EXPECT_EQ(p.Bottom, 3);

    WritePgm(Image("row.pgm"), 4, 1, {1, 2, 3, 4});
    // Loading another image into the same picture fits the zone again, now to a single row, where
    // Top and Bottom both stay 0.
    ASSERT_TRUE(p.LoadImage(Image("row.pgm")));
    p.MoveZoneEdge(0, 5, 3);
    EXPECT_EQ(p.Top, 0);
    EXPECT_EQ(p.Bottom, 0);
}

// Stored zones fitted on load into a 20 x 15 image: ends past the right or bottom are cut to 19
// and 14, negative ones go to 0, and a zone starting beyond the image, with Top below Bottom, or
// wholly outside it is replaced by the whole image.
TEST_F(PictureTest, ZoneStoredForALargerImageIsFitted) {
    struct Case {
        const char* zone;
        int left, top, right, bottom;
    };
    const Case cases[] = {
        {"Left=5\nRight=500\nTop=4\nBottom=400", 5, 4, 19, 14},  // cut to the last column, row
        {"Left=-3\nRight=10\nTop=-1\nBottom=9", 0, 0, 10, 9},
        {"Left=50\nRight=60\nTop=2\nBottom=3", 0, 0, 19, 14},    // Left beyond the image
        {"Left=2\nRight=6\nTop=40\nBottom=50", 0, 0, 19, 14},    // Top beyond the image
        {"Left=2\nRight=6\nTop=9\nBottom=3", 0, 0, 19, 14},      // Top > Bottom as stored
        {"Left=-9\nRight=-5\nTop=1\nBottom=3", 0, 0, 19, 14},    // wholly left of it
    };
    WritePgm(Image("f.pgm"), 20, 15, RandomGray(300, 9));
    for (const Case& c : cases) {
        // Settings overwrites the whole file, so only the zone is stored and the rest take their
        // defaults.
        Settings(std::string("[ZONE]\n") + c.zone + "\n");
        TPic& p = Make();
        ASSERT_TRUE(p.LoadImage(Image("f.pgm")));
        EXPECT_EQ(p.Left, c.left) << c.zone;
        EXPECT_EQ(p.Top, c.top) << c.zone;
        EXPECT_EQ(p.Right, c.right) << c.zone;
        EXPECT_EQ(p.Bottom, c.bottom) << c.zone;
        End();
    }
}

// With no stored zone the load fits it to the whole 6 x 4 image, and the filtering done during the
// load must already cover all of it.
TEST_F(PictureTest, BandOverlayOfALoadCoversTheFittedZone) {
    Settings("[PICTURE]\nZoom=3\nFilter=1\n");  // unset zone: Left 100 > Right 0
    TPic& p = Make();
    WritePgm(Image("w.pgm"), 6, 4, RandomGray(24, 11));
    ASSERT_TRUE(p.LoadImage(Image("w.pgm")));
    EXPECT_EQ(p.Right, 5);
    EXPECT_EQ(p.Display()->Pixels, ExpectedDisplay(p, Params));
}

// A missing path gives false rather than an exception, and the image loaded before is gone: no
// source, no zoomed picture, size 0 x 0.
TEST_F(PictureTest, MissingFileReturnsFalseAndDropsThePreviousImage) {
    TPic& p = Make();
    WritePgm(Image("a.pgm"), 2, 2, {1, 2, 3, 4});
    ASSERT_TRUE(p.LoadImage(Image("a.pgm")));
    EXPECT_FALSE(p.LoadImage(Image("missing.pgm")));
    EXPECT_FALSE(p.HasImage());
    EXPECT_EQ(p.Source(), nullptr);
    EXPECT_EQ(p.Zoomed(), nullptr);
    EXPECT_EQ(p.ImageWidth(), 0);
    EXPECT_EQ(p.ImageHeight(), 0);
    // Files.Path() is the temporary folder itself.
    EXPECT_FALSE(p.LoadImage(Files.Path().string()));  // a folder is not an image file
}

// A file that exists but cannot be decoded throws TImageError out of LoadImage, and the earlier
// image is dropped as for a missing file.
TEST_F(PictureTest, UnreadableFileRaisesAndLeavesNoImage) {
    TPic& p = Make();
    WritePgm(Image("a.pgm"), 2, 2, {1, 2, 3, 4});
    ASSERT_TRUE(p.LoadImage(Image("a.pgm")));
    WriteFile(Image("bad.png"), "this is not an image");
    // The header promises 16 samples and only 3 follow.
    WriteFile(Image("cut.pgm"), "P2\n4 4\n255\n1 2 3\n");  // pixel data cut short
    for (const char* name : {"bad.png", "cut.pgm"}) {
        EXPECT_THROW(p.LoadImage(Image(name)), TImageError) << name;
        EXPECT_FALSE(p.HasImage());
        EXPECT_EQ(p.Source(), nullptr);
        EXPECT_EQ(p.Zoomed(), nullptr);
        EXPECT_EQ(p.ImageHeight(), 0);
        // Nothing works on a half-made image afterwards.
        p.SetFilter(true);
        p.SetFilterMin(3);
        p.BandFromRect({0, 0}, {100, 100});
        p.SetFilter(false);
    }
    // A good file afterwards loads just as on a fresh picture.
    ASSERT_TRUE(p.LoadImage(Image("a.pgm")));  // the picture recovers with a good file
    EXPECT_EQ(p.ImageWidth(), 2);
}

// With the overlay on from the settings, one load shows three stages in order, each text followed
// by an empty one that clears it, and the sink counts one pending-message run per text, six in
// all.
TEST_F(PictureTest, ProgressTextsAreShownAndCleared) {
    Settings("[PICTURE]\nFilter=1\n");
    TPic& p = Make();
    WritePgm(Image("s.pgm"), 4, 4, RandomGray(16, 2));
    const int pendingBefore = Scope.Sink.PendingCalls;
    ASSERT_TRUE(p.LoadImage(Image("s.pgm")));
    const std::vector<std::string> expected = {" Converting to grayscale ...", "", " Scaling image ...", "",
                                               " Filtering ...", ""};
    EXPECT_EQ(Panel.Texts, expected);
    EXPECT_EQ(Scope.Sink.PendingCalls - pendingBefore, 6);  // messages run after each text

    Panel.Texts.clear();
    p.SetFilter(false);
    // With the overlay off a band change has nothing to redraw, so no text appears.
    p.SetFilterMin(p.FilterMin + 1);  // overlay off: nothing long runs
    EXPECT_TRUE(Panel.Texts.empty());
}

TEST_F(PictureTest, WithoutStatusPanelNothingIsShown) {
    // A null panel is allowed; built here from default settings rather than from the file, the
    // picture still loads and filters with nothing shown.
    Pic = std::make_unique<TPic>(TPicSettings{}, &Params, nullptr);
    WritePgm(Image("s.pgm"), 4, 4, RandomGray(16, 2));
    Pic->SetFilter(true);
    ASSERT_TRUE(Pic->LoadImage(Image("s.pgm")));
    EXPECT_TRUE(Pic->HasImage());
}

// ToView scales by the factor, rounds halves to even and adds the view offset 8; with true it
// gives a length, without the offset. At 1.5, 3 gives 4.5, rounding to 4, plus 8 is 12; at 0.5, 5
// gives 2.5 and 3 gives 1.5, both rounding to 2.
TEST_F(PictureTest, ViewConversionsRoundHalvesToEven) {
    TPic& p = Make();
    struct Case { std::uint8_t zoom; int v; int view, length; };
    for (const Case c : {Case{5, 3, 14, 6}, Case{2, 1, 8, 0}, Case{2, 3, 10, 2}, Case{2, 5, 10, 2},
                         Case{1, 2, 8, 0}, Case{1, 6, 10, 2}, Case{4, 1, 10, 2}, Case{4, 3, 12, 4}}) {
        p.SetZoom(c.zoom);
        EXPECT_EQ(p.ToView(c.v), c.view) << int(c.zoom) << " " << c.v;
        EXPECT_EQ(p.ToView(c.v, true), c.length) << int(c.zoom) << " " << c.v;
    }
    // ToImage goes the other way: subtract 8, divide by the factor, round halves to even.
    p.SetZoom(5);  // (v - 8) / 2
    EXPECT_EQ(p.ToImage(9), 0);    // 0.5
    EXPECT_EQ(p.ToImage(11), 2);   // 1.5
    EXPECT_EQ(p.ToImage(7), 0);    // -0.5
    EXPECT_EQ(p.ToImage(5), -2);   // -1.5
    p.SetZoom(0);
    EXPECT_EQ(p.ToImage(10), 20);

    p.Left = 2, p.Top = 3, p.Right = 11, p.Bottom = 5;
    p.SetZoom(4);  // 1.5: 3 + 8 = 11, 4.5 + 8 = 12.5 -> 12, 16.5 + 8 = 24.5 -> 24, 7.5 + 8 = 15.5 -> 16
    const TViewRect r = p.ZoneInView();
    EXPECT_EQ(r.Left, 11);
    EXPECT_EQ(r.Top, 12);
    EXPECT_EQ(r.Right, 24);
    EXPECT_EQ(r.Bottom, 16);
}

// A picture at 10 % with overlay, band and zone set is ended; the file then holds each value as
// key=value, and a new picture made from it reads them back with no image loaded.
TEST_F(PictureTest, SettingsAreWrittenAtDestructionAndReadAtCreation) {
    {
        TPic& p = Make();
        // For a 30 x 20 image the fitted zone ends at Right 29 and Bottom 19.
        WritePgm(Image("a.pgm"), 30, 20, RandomGray(600, 4));
        ASSERT_TRUE(p.LoadImage(Image("a.pgm")));
        p.SetZoom(0);
        p.SetFilter(true);
        p.SetFilterMin(40);
        p.SetFilterMax(210);
        p.MoveZoneEdge(2, 0, 1);  // 10 %: Left += 20
        End();
    }
    // Only the presence of each key is checked, leaving section names and order in the file open.
    const std::string ini = ReadFile(Scope.SettingsFile);
    for (const char* key : {"Left=20", "Right=29", "Top=0", "Bottom=19", "Filter=1", "Zoom=0", "FilterMin=40",
                            "FilterMax=210"})
        EXPECT_NE(ini.find(key), std::string::npos) << key << "\n" << ini;

    TPic& q = Make();
    EXPECT_EQ(q.Left, 20);
    EXPECT_EQ(q.Right, 29);
    EXPECT_EQ(q.Bottom, 19);
    EXPECT_TRUE(q.Filter);
    EXPECT_EQ(q.Zoom, 0);
    EXPECT_EQ(q.ZoomFactor, 0.1);
    EXPECT_EQ(q.FilterMin, 40);
    EXPECT_EQ(q.FilterMax, 210);
}

using PictureDeathTest = PictureTest;

// Rendering with no image and zoom index 6, one past the table, each end the process with exit
// code 1; the threadsafe style runs each statement in a freshly started copy of the test program.
TEST_F(PictureDeathTest, RenderWithoutImageAndBadZoomIndexAreFatal) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    const std::string ini = Scope.SettingsFile;
    EXPECT_EXIT(
        {
            TPic p(TPicSettings{}, nullptr, nullptr);
            p.Render(false);
        },
        ::testing::ExitedWithCode(1), "");
    EXPECT_EXIT(
        {
            TPic p(TPicSettings{}, nullptr, nullptr);
            p.SetZoom(6);
        },
        ::testing::ExitedWithCode(1), "");
    // Neither fatal path writes settings on its way out, so the settings file was never created.
    EXPECT_FALSE(std::filesystem::exists(ini));  // nothing was written on the way out
}

}  // namespace
