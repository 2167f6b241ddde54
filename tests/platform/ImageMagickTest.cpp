// The image pack's older formats through ImageMagick: every readable extension reads to the
// same gray picture as its PNG twin, the extension alone chooses the reader, unsupported
// formats and hostile files fail clearly. Fixtures are written at test time: a source
// picture as PNM/PAM bytes, its PNG twin and the format file by ImageMagick's `convert`;
// formats `convert` cannot write (CUT, Utah RLE, WMF) are small hand-made byte strings.
// RLA, which it cannot write either, is met only by the fuzz target.
#include <gtest/gtest.h>
#include <sys/resource.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "platform/ImageFile.h"
#include "platform/ImageMagick.h"
#include "support/TestSupport.h"

namespace {

using TBytes = std::vector<std::uint8_t>;

void WriteBytes(const std::string& path, const TBytes& bytes) {
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

void Append(TBytes& out, const std::string& text) { out.insert(out.end(), text.begin(), text.end()); }

// A W x H source picture in a PNM/PAM file: random samples with a fixed seed.
enum class TSource { Rgb, Gray, Alpha, Rgb16, Gray16, Bilevel };
constexpr int W = 13, H = 7;

std::string WriteSource(const TTempDir& dir, TSource source) {
    std::mt19937 rng(static_cast<unsigned>(source) + 17);
    TBytes out;
    int channels = 3, bytesPer = 1;
    std::string path;
    switch (source) {
        case TSource::Rgb: Append(out, "P6\n13 7\n255\n"); break;
        case TSource::Gray: Append(out, "P5\n13 7\n255\n"); channels = 1; break;
        case TSource::Rgb16: Append(out, "P6\n13 7\n65535\n"); bytesPer = 2; break;
        case TSource::Gray16: Append(out, "P5\n13 7\n65535\n"); channels = 1; bytesPer = 2; break;
        case TSource::Alpha:
            Append(out, "P7\nWIDTH 13\nHEIGHT 7\nDEPTH 4\nMAXVAL 255\nTUPLTYPE RGB_ALPHA\nENDHDR\n");
            channels = 4;
            break;
        case TSource::Bilevel: Append(out, "P5\n13 7\n255\n"); channels = 1; break;
    }
    for (int i = 0; i < W * H * channels * bytesPer; ++i) {
        std::uint8_t v = static_cast<std::uint8_t>(rng());
        if (source == TSource::Bilevel) v = (v & 1) ? 255 : 0;
        // Alpha from 1 up: a fully transparent pixel's colour is not something every
        // writer keeps, and the reader's rule (alpha ignored) is seen as well without it.
        if (source == TSource::Alpha && i % 4 == 3) v = static_cast<std::uint8_t>(1 + v % 255);
        out.push_back(v);
    }
    path = dir.File(source == TSource::Alpha ? "source.pam" : source == TSource::Rgb || source == TSource::Rgb16
                                                                  ? "source.ppm"
                                                                  : "source.pgm");
    WriteBytes(path, out);
    return path;
}

std::string Quote(const std::string& s) { return "'" + s + "'"; }

// Runs ImageMagick's convert; false (with the command in the failure) when it fails.
::testing::AssertionResult Convert(const std::string& args) {
    const std::string command = "convert " + args + " 2>&1";
    const int rc = std::system(command.c_str());
    if (rc != 0) return ::testing::AssertionFailure() << "failed (" << rc << "): " << command;
    return ::testing::AssertionSuccess();
}

void ExpectSame(const TGrayImage& got, const TGrayImage& twin, const std::string& what) {
    ASSERT_EQ(got.Width, twin.Width) << what;
    ASSERT_EQ(got.Height, twin.Height) << what;
    ASSERT_EQ(got.Pixels.size(), twin.Pixels.size()) << what;
    for (std::size_t i = 0; i < twin.Pixels.size(); ++i)
        ASSERT_EQ(int(got.Pixels[i]), int(twin.Pixels[i]))
            << what << ": pixel (" << i % twin.Width << ", " << i / twin.Width << ")";
}

std::string ErrorOf(const std::string& path, std::int64_t maxPixels = DefaultMaxPixels, std::int32_t page = 0) {
    try {
        ReadGrayImage(path, maxPixels, page);
    } catch (const TImageError& e) {
        return e.what();
    }
    return "(no error)";
}

// One fixture: the source, how convert writes it, and the file's extension. twinFromFile:
// the format changes the picture on the way (CMYK, Photo CD's YCC, the fax's page width),
// so the twin is ImageMagick's own 16-bit RGB PNG of the file, and what is checked is the
// conversion of the decoded pixels to gray (16-bit colour: high bytes) rather than the codec.
struct TCase {
    const char* Name;
    TSource Source;
    const char* Options;  // convert options before the output
    const char* Output;   // CODER for convert's output
    const char* Ext;
    bool TwinFromFile;
};

const TCase Cases[] = {
    {"TGA RGB", TSource::Rgb, "", "TGA", "tga", false},
    {"TGA RGB run-length", TSource::Rgb, "-compress RLE", "TGA", "icb", false},
    {"TGA palette", TSource::Rgb, "-colors 9 -type Palette", "TGA", "vda", false},
    {"TGA alpha", TSource::Alpha, "", "TGA", "vst", false},
    {"TGA gray", TSource::Gray, "", "TGA", "win", false},
    {"PCX RGB", TSource::Rgb, "", "PCX", "pcx", false},
    {"PCX palette", TSource::Rgb, "-colors 9 -type Palette", "PCX", "pcc", false},
    {"PCX gray", TSource::Gray, "", "PCX", "scr", false},
    {"PCX bilevel", TSource::Bilevel, "-type Bilevel", "PCX", "pcx", false},
    {"SGI RGB", TSource::Rgb, "", "SGI", "sgi", false},
    {"SGI alpha", TSource::Alpha, "", "SGI", "rgba", false},
    {"SGI gray", TSource::Gray, "", "SGI", "bw", false},
    {"SGI 16-bit RGB", TSource::Rgb16, "-depth 16", "SGI", "rgb", false},
    {"SGI 16-bit gray", TSource::Gray16, "-depth 16", "SGI", "sgi", false},
    {"ICO RGB", TSource::Rgb, "", "ICO", "ico", false},
    {"ICO palette", TSource::Rgb, "-colors 9 -type Palette", "ICO", "ico", false},
    {"ICO alpha", TSource::Alpha, "", "ICO", "ico", false},
    {"PSD RGB", TSource::Rgb, "-type TrueColor", "PSD", "psd", false},
    {"PSD alpha", TSource::Alpha, "-type TrueColorAlpha", "PSD", "pdd", false},
    {"PSD gray", TSource::Gray, "", "PSD", "psd", false},
    {"PSD 16-bit RGB", TSource::Rgb16, "-depth 16", "PSD", "psd", false},
    {"PSD 16-bit gray", TSource::Gray16, "-depth 16", "PSD", "psd", false},
    {"PSD CMYK", TSource::Rgb, "-colorspace CMYK", "PSD", "psd", true},
    {"PCD", TSource::Rgb, "", "PCD", "pcd", true},
    {"FAX", TSource::Bilevel, "-type Bilevel", "FAX", "fax", true},
    // A run-length BMP named .rle goes to our own BMP reader.
    {"BMP run-length as .rle", TSource::Rgb, "-colors 9 -type Palette -compress RLE", "BMP3", "rle", false},
};

TEST(ImageMagick, EveryWritableFormatReadsAsItsPngTwin) {
    TTempDir dir;
    for (const TCase& c : Cases) {
        SCOPED_TRACE(c.Name);
        const std::string source = WriteSource(dir, c.Source);
        const std::string twin = dir.File("twin.png");
        const std::string file = dir.File(std::string("x.") + c.Ext);
        std::filesystem::remove(twin);
        const std::string depth = c.Source == TSource::Rgb16 || c.Source == TSource::Gray16 ? "-depth 16 " : "-depth 8 ";
        ASSERT_TRUE(Convert(Quote(source) + " " + depth + c.Options + " " + Quote("PNG:" + twin)));
        ASSERT_TRUE(Convert(Quote(twin) + " " + c.Options + " " + Quote(std::string(c.Output) + ":" + file)));
        if (c.TwinFromFile) {
            // A PSD's first image is the flattened one (convert would write its layers too).
            const std::string first = std::string(c.Output) == "PSD" ? "[0]" : "";
            ASSERT_TRUE(Convert(Quote(file + first) + " -colorspace sRGB -depth 16 " + Quote("PNG48:" + twin)));
        }
        TGrayImage got, expected;
        try {
            got = ReadGrayImage(file);
            expected = ReadGrayImage(twin);
        } catch (const TImageError& e) {
            FAIL() << e.what();
        }
        ExpectSame(got, expected, c.Name);
        // Not a flat picture: the comparison sees the pixels.
        const auto [lo, hi] = std::minmax_element(got.Pixels.begin(), got.Pixels.end());
        EXPECT_LT(*lo, *hi);
        std::filesystem::remove(file);
    }
}

// CUT (Dr. Halo) and Utah RLE: ImageMagick reads but cannot write them.
TEST(ImageMagick, HandMadeCutAndUtahRle) {
    TTempDir dir;
    // CUT: width, height, reserved (16-bit little-endian), then per row a byte count and
    // run-length codes: n < 0x80 copies n bytes, 0x80 | n repeats the next byte n times,
    // 0 ends the row. Without a palette file beside it the values are gray levels.
    const TBytes cut = {4, 0, 2, 0, 0, 0,
                        6, 0, 0x02, 10, 200, 0x82, 77, 0,
                        3, 0, 0x84, 255, 0};
    const std::string cutPath = dir.File("x.cut");
    WriteBytes(cutPath, cut);
    try {
        const TGrayImage image = ReadGrayImage(cutPath);
        ASSERT_EQ(image.Width, 4);
        ASSERT_EQ(image.Height, 2);
        EXPECT_EQ(TBytes(image.Pixels.begin(), image.Pixels.end()), (TBytes{10, 200, 77, 77, 255, 255, 255, 255}));
    } catch (const TImageError& e) {
        FAIL() << e.what();
    }

    // Utah RLE: magic 0xCC52, x/y origin, width, height (16-bit little-endian), flags (2: no
    // background), channels, bits per pixel, colour maps and their length; then opcodes
    // with one operand byte: 2 = channel, 6 = run (count - 1, 16-bit value), 1 = skip lines,
    // 5 = literal bytes (count - 1, bytes, padded to even), 7 = end. Rows bottom-up.
    TBytes rle = {0x52, 0xCC, 0, 0, 0, 0, 3, 0, 2, 0, 0x02, 1, 8, 0, 0};
    const TBytes ops = {0x02, 0, 0x06, 2, 40, 0,               // bottom row: three of 40
                        0x01, 1,                               // next row
                        0x02, 0, 0x05, 2, 90, 120, 250, 0,     // top row: 90 120 250
                        0x07, 0};
    rle.insert(rle.end(), ops.begin(), ops.end());
    const std::string rlePath = dir.File("y.rle");
    WriteBytes(rlePath, rle);
    try {
        const TGrayImage image = ReadGrayImage(rlePath);
        ASSERT_EQ(image.Width, 3);
        ASSERT_EQ(image.Height, 2);
        EXPECT_EQ(TBytes(image.Pixels.begin(), image.Pixels.end()), (TBytes{90, 120, 250, 40, 40, 40}));
    } catch (const TImageError& e) {
        FAIL() << e.what();
    }
}

// WMF, which ImageMagick renders (through libwmf) but cannot write: a placeable metafile
// of 40 x 30 units at 72 units an inch with one filled rectangle. The twin is ImageMagick's
// own rendering, so what is checked is the way there: the coder and the gray conversion.
TEST(ImageMagick, HandMadeMetafileReadsAsItsRendering) {
    TTempDir dir;
    TBytes body;
    const auto word = [](TBytes& out, unsigned v) { out.insert(out.end(), {std::uint8_t(v), std::uint8_t(v >> 8)}); };
    const auto record = [&](unsigned function, std::initializer_list<unsigned> params) {
        const unsigned words = 3 + static_cast<unsigned>(params.size());
        word(body, words);
        word(body, 0);
        word(body, function);
        for (unsigned p : params) word(body, p);
    };
    record(0x020B, {0, 0});                    // window origin
    record(0x020C, {30, 40});                  // window extent: height, width
    record(0x02FC, {0, 0x40C0, 0x0020, 0});    // solid brush of colour (0xC0, 0x40, 0x20)
    record(0x012D, {0});                       // select it
    record(0x041B, {20, 30, 5, 10});           // rectangle: bottom, right, top, left
    record(0x0000, {});                        // end
    TBytes file;
    for (unsigned v : {0xCDD7u, 0x9AC6u, 0u, 0u, 0u, 40u, 30u, 72u, 0u, 0u}) word(file, v);
    unsigned checksum = 0;
    for (std::size_t i = 0; i < file.size(); i += 2) checksum ^= file[i] | file[i + 1] << 8;
    word(file, checksum);
    const unsigned total = 9 + static_cast<unsigned>(body.size() / 2);
    for (unsigned v : {1u, 9u, 0x0300u, total & 0xFFFF, total >> 16, 1u, 7u, 0u, 0u}) word(file, v);
    file.insert(file.end(), body.begin(), body.end());
    const std::string wmf = dir.File("x.wmf");
    WriteBytes(wmf, file);
    const std::string twin = dir.File("twin.png");
    ASSERT_TRUE(Convert(Quote(wmf) + " -colorspace sRGB -depth 16 " + Quote("PNG48:" + twin)));
    try {
        const TGrayImage got = ReadGrayImage(wmf);
        ExpectSame(got, ReadGrayImage(twin), "WMF");
        EXPECT_EQ(got.Width, 40);
        EXPECT_EQ(got.Height, 30);
        // Inside the rectangle: the brush's colour, (0xC0 + 0x40 + 0x20) / 3.
        EXPECT_EQ(int(got.Pixels[12 * 40 + 20]), (0xC0 + 0x40 + 0x20) / 3);
    } catch (const TImageError& e) {
        FAIL() << e.what();
    }
}

TEST(ImageMagick, ExtensionsOfTheTable) {
    const std::vector<std::string>& exts = SupportedImageExtensions();
    const auto has = [&exts](const char* e) { return std::find(exts.begin(), exts.end(), e) != exts.end(); };
    for (const char* e : {"png", "jpg", "tif", "bmp", "dib", "rle", "pgm", "tga", "icb", "vda", "vst", "win", "pcx",
                          "pcc", "scr", "sgi", "rgb", "rgba", "bw", "rla", "rpf", "ico", "cut", "fax", "pcd", "wmf",
                          "psd", "pdd"})
        EXPECT_TRUE(has(e)) << e;
    for (const char* e : {"emf", "psp", "cel", "pic"}) EXPECT_FALSE(has(e)) << e;
    // EPS is offered exactly when ImageMagick may run Ghostscript here.
    EXPECT_EQ(has("eps"), imagefile::MagickUnavailableReason("EPS").empty());
}

TEST(ImageMagick, UnsupportedAndUnavailableFormatsSayWhy) {
    TTempDir dir;
    struct TNo { const char* Ext; const char* Message; };
    for (const TNo& no : {TNo{"emf", "unsupported format: EMF (ImageMagick reads enhanced metafiles only on Windows)"},
                          TNo{"psp", "unsupported format: PSP (ImageMagick has no Paint Shop Pro reader)"},
                          TNo{"cel", "unsupported format: CEL (ImageMagick has no Autodesk Animator reader)"},
                          TNo{"PIC", "unsupported format: PIC (ImageMagick has no Autodesk Animator reader)"}}) {
        const std::string path = dir.File(std::string("a.") + no.Ext);
        WriteFile(path, "anything");
        EXPECT_EQ(ErrorOf(path), path + ": " + no.Message);
    }

    // EPS needs ImageMagick's security policy to allow it and Ghostscript to be installed.
    const std::string eps = dir.File("a.eps");
    WriteFile(eps, "%!PS-Adobe-3.0 EPSF-3.0\n%%BoundingBox: 0 0 4 3\n0.5 setgray 0 0 4 3 rectfill\nshowpage\n");
    const std::string why = imagefile::MagickUnavailableReason("EPS");
    if (!why.empty()) {
        EXPECT_EQ(ErrorOf(eps), eps + ": cannot read EPS: " + why);
        EXPECT_TRUE(why.find("policy") != std::string::npos || why.find("Ghostscript") != std::string::npos) << why;
    } else {
        TTempDir out;
        ASSERT_TRUE(Convert(Quote(eps) + " " + Quote("PNG:" + out.File("twin.png"))));
        try {
            ExpectSame(ReadGrayImage(eps), ReadGrayImage(out.File("twin.png")), "EPS");
        } catch (const TImageError& e) {
            FAIL() << e.what();
        }
    }
}

// The extension names the reader: a PNG named .tga is read as TGA and fails as one; a file
// of one format is never recognised by its content as another.
TEST(ImageMagick, TheExtensionAloneChoosesTheReader) {
    TTempDir dir;
    const std::string source = WriteSource(dir, TSource::Rgb);
    const std::string tga = dir.File("png-inside.tga");
    ASSERT_TRUE(Convert(Quote(source) + " " + Quote("PNG:" + tga)));
    EXPECT_EQ(ErrorOf(tga).rfind(tga + ": not a readable TGA file: ", 0), 0u) << ErrorOf(tga);

    const std::string psd = dir.File("pcx-inside.psd");
    ASSERT_TRUE(Convert(Quote(source) + " " + Quote("PCX:" + psd)));
    EXPECT_EQ(ErrorOf(psd).rfind(psd + ": not a readable PSD file: ", 0), 0u) << ErrorOf(psd);

    // One image per file: a second page does not exist; a size limit holds before decoding.
    const std::string sgi = dir.File("x.sgi");
    ASSERT_TRUE(Convert(Quote(source) + " " + Quote("SGI:" + sgi)));
    EXPECT_EQ(ErrorOf(sgi, DefaultMaxPixels, 1), sgi + ": page 2 of 1 does not exist");
    EXPECT_EQ(ErrorOf(sgi, 90), sgi + ": image too large: 13 x 7 (limit 90 pixels)");
}

long MaxRssMb() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss / 1024;
}

// Headers that promise far more than the file holds: a clear error, fast, without the memory.
TEST(ImageMagick, HostileFilesFailFastWithinTheLimits) {
    TTempDir dir;
    const auto tgaHeader = [](int w, int h) {
        return TBytes{0, 0, 2, 0, 0, 0, 0, 0, 0, 0, 0, 0, std::uint8_t(w), std::uint8_t(w >> 8),
                      std::uint8_t(h), std::uint8_t(h >> 8), 24, 0x20};
    };
    // PSD: signature, version 1, reserved, 3 channels, height, width (big-endian), depth 8,
    // RGB mode, then empty colour-mode, resource and layer sections, raw data: none of it.
    const auto psdHeader = [](int w, int h) {
        TBytes b = {'8', 'B', 'P', 'S', 0, 1, 0, 0, 0, 0, 0, 0, 0, 3};
        for (int v : {h, w}) b.insert(b.end(), {std::uint8_t(v >> 24), std::uint8_t(v >> 16), std::uint8_t(v >> 8), std::uint8_t(v)});
        b.insert(b.end(), {0, 8, 0, 3, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0});
        return b;
    };
    TBytes truncated = tgaHeader(13, 7);
    truncated.resize(truncated.size() + 13 * 7 * 3 / 2, 99);

    struct THostile { const char* Name; TBytes Bytes; const char* Expected; };
    const THostile files[] = {
        {"huge.tga", tgaHeader(60000, 60000), "image too large: 60000 x 60000"},
        {"big.tga", tgaHeader(16000, 16000), "cannot read TGA: beyond ImageMagick's resource limits"},
        {"big.psd", psdHeader(30000, 30000), "cannot read PSD: beyond ImageMagick's resource limits"},
        {"truncated.tga", truncated, "not a readable TGA file: "},
    };
    const long rssBefore = MaxRssMb();
    for (const THostile& f : files) {
        const std::string path = dir.File(f.Name);
        WriteBytes(path, f.Bytes);
        const auto start = std::chrono::steady_clock::now();
        const std::string error = ErrorOf(path);
        const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        EXPECT_EQ(error.rfind(path + ": ", 0), 0u) << error;
        EXPECT_NE(error.find(f.Expected), std::string::npos) << error;
        EXPECT_LT(seconds, 5.0) << f.Name << ": " << error;
    }
    EXPECT_LT(MaxRssMb() - rssBefore, 300) << "memory taken by hostile headers";
}

}  // namespace
