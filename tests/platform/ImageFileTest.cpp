// Image reading: every format and sample layout against the gray conversion rules, and
// broken or hostile files. Fixtures are written by the tests (libpng, libjpeg, libtiff, or
// raw bytes for BMP and PNM).
#include <gtest/gtest.h>
#include <png.h>
#include <tiffio.h>
#include <zlib.h>

#include <csetjmp>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include <jpeglib.h>
#include <sys/resource.h>

#include "platform/ImageFile.h"
#include "support/TestSupport.h"

namespace {

using TBytes = std::vector<std::uint8_t>;

// Values lie in 0..limit-1 from a fixed seed; limit is a sample range such as 1 << bits or a
// palette size.
std::vector<std::uint32_t> RandomSamples(std::size_t n, std::uint32_t limit, unsigned seed) {
    std::mt19937 rng(seed);
    std::vector<std::uint32_t> v(n);
    for (auto& s : v) s = rng() % limit;
    return v;
}

// The size is checked first so the loop cannot index past the decoded pixels; a mismatch names the
// pixel by column and row.
void ExpectPixels(const TGrayImage& image, int w, int h, const TBytes& expected, const std::string& what) {
    ASSERT_EQ(image.Width, w) << what;
    ASSERT_EQ(image.Height, h) << what;
    ASSERT_EQ(image.Pixels.size(), expected.size()) << what;
    for (std::size_t i = 0; i < expected.size(); ++i)
        ASSERT_EQ(int(image.Pixels[i]), int(expected[i])) << what << ": pixel (" << i % w << ", " << i / w << ")";
}

// The stretch of 16-bit gray to 8 bits: (v - lo)*255/(hi - lo), halves up; 0 when flat.
TBytes Stretch(const std::vector<std::uint32_t>& v) {
    // Rounds by adding half the divisor before dividing: with lo 100 and hi 610, 101 gives (510 +
    // 510) / 1020 = 1. Products stay below 65535 * 510, well inside 32 bits.
    std::uint32_t lo = 65535, hi = 0;
    for (auto x : v) lo = std::min(lo, x), hi = std::max(hi, x);
    TBytes out(v.size(), 0);
    if (hi == lo) return out;
    for (std::size_t i = 0; i < v.size(); ++i) out[i] = static_cast<std::uint8_t>(((v[i] - lo) * 510 + (hi - lo)) / (2 * (hi - lo)));
    return out;
}

// What a pixel layout reads as, by the conversion rules: colour is the integer mean of the
// 8-bit channels (16-bit channels by their high byte), gray of b bits scales to 0..255,
// 16-bit gray is stretched, palettes are looked up, alpha and other extras ignored.
enum class TKind { Gray, Rgb, Palette };
struct TPal { std::uint8_t R, G, B; };

// s holds spp samples per pixel and only the first one, or the first three for colour, are read,
// so alpha and other extras have no effect; the pixel count comes separately because s may hold
// several samples each.
TBytes Expected(TKind kind, int bits, int spp, const std::vector<std::uint32_t>& s, std::size_t pixels,
                const std::vector<TPal>& palette = {}, bool minIsWhite = false) {
    TBytes out(pixels);
    // 16-bit gray is inverted first for min-is-white, 65535 - v, then stretched over its own
    // range, so inversion swaps which end maps to 0.
    if (kind == TKind::Gray && bits == 16) {
        std::vector<std::uint32_t> first(pixels);
        for (std::size_t i = 0; i < pixels; ++i) first[i] = minIsWhite ? 65535 - s[i * spp] : s[i * spp];
        return Stretch(first);
    }
    for (std::size_t i = 0; i < pixels; ++i) {
        const std::uint32_t* p = &s[i * spp];
        if (kind == TKind::Rgb) {
            const int shift = bits == 16 ? 8 : 0;
            // 16-bit channels are shifted right by 8 before the mean, keeping their high byte.
            out[i] = static_cast<std::uint8_t>(((p[0] >> shift) + (p[1] >> shift) + (p[2] >> shift)) / 3);
        } else if (kind == TKind::Palette) {
            // An index past the end of the palette reads as black.
            const TPal c = p[0] < palette.size() ? palette[p[0]] : TPal{0, 0, 0};
            out[i] = static_cast<std::uint8_t>((c.R + c.G + c.B) / 3);
        } else {
            // For 1, 2, 4 and 8 bits, 2^bits - 1 is 1, 3, 15 or 255, each a divisor of 255, so
            // this division is exact: a 2-bit 2 gives 510 / 3 = 170. Min-is-white inverts after
            // scaling.
            const std::uint32_t level = p[0] * 255 / ((1u << bits) - 1);
            out[i] = static_cast<std::uint8_t>(minIsWhite ? 255 - level : level);
        }
    }
    return out;
}

// Packs rows of samples: sub-byte samples most significant first, each row byte-aligned;
// 16-bit samples big-endian (PNG) or in host order (TIFF).
TBytes PackRows(const std::vector<std::uint32_t>& s, int w, int h, int spp, int bits, bool bigEndian,
                std::size_t* rowBytesOut = nullptr) {
    // Row length is rounded up to whole bytes: 37 two-bit samples take 74 bits and so 10 bytes.
    const std::size_t rowBytes = (static_cast<std::size_t>(w) * spp * bits + 7) / 8;
    TBytes out(rowBytes * h, 0);
    for (int y = 0; y < h; ++y) {
        std::uint8_t* row = out.data() + y * rowBytes;
        for (int j = 0; j < w * spp; ++j) {
            const std::uint32_t v = s[static_cast<std::size_t>(y) * w * spp + j];
            if (bits < 8) {
                // The first sample of a byte goes in its highest bits: with 2 bits, sample j = 1
                // lands in byte 0 shifted left by 4.
                row[(j * bits) / 8] |= static_cast<std::uint8_t>(v << (8 - bits - (j * bits) % 8));
            } else if (bits == 8) {
                row[j] = static_cast<std::uint8_t>(v);
            } else if (bigEndian) {
                // PNG stores 16-bit samples high byte first.
                row[2 * j] = static_cast<std::uint8_t>(v >> 8);
                row[2 * j + 1] = static_cast<std::uint8_t>(v);
            } else {
                // libtiff takes sample buffers in the machine's byte order and handles the file's
                // order itself, so the value is copied as it lies in memory.
                const auto v16 = static_cast<std::uint16_t>(v);
                std::memcpy(row + 2 * j, &v16, 2);
            }
        }
    }
    if (rowBytesOut) *rowBytesOut = rowBytes;
    return out;
}

// ---- PNG fixtures (libpng writer; setjmp in a frame without destructors) ----

bool WritePngRaw(const char* path, int w, int h, int colorType, int bits, bool interlaced,
                 const png_color* palette, int paletteCount, const png_byte* trns, int trnsCount,
                 const std::uint8_t* data, std::size_t rowBytes, const png_uint_32* phys = nullptr) {
    std::FILE* f = std::fopen(path, "wb");
    if (!f) return false;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    // libpng reports a failure by jumping back here, where the structures and the file are
    // released and false is returned.
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        std::fclose(f);
        return false;
    }
    png_init_io(png, f);
    png_set_IHDR(png, info, w, h, bits, colorType, interlaced ? PNG_INTERLACE_ADAM7 : PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    // A palette and its transparency table are set only when entries are given.
    if (paletteCount > 0) png_set_PLTE(png, info, palette, paletteCount);
    if (trnsCount > 0) png_set_tRNS(png, info, trns, trnsCount, nullptr);
    // phys holds x and y pixels per unit and then the unit type.
    if (phys) png_set_pHYs(png, info, phys[0], phys[1], static_cast<int>(phys[2]));
    png_write_info(png, info);
    // png_set_interlace_handling returns the number of passes, 7 for Adam7 and 1 otherwise; every
    // pass is fed all full rows and libpng takes from them the pixels of that pass.
    const int passes = png_set_interlace_handling(png);
    for (int pass = 0; pass < passes; ++pass)
        for (int y = 0; y < h; ++y) png_write_row(png, data + y * rowBytes);
    png_write_end(png, info);
    png_destroy_write_struct(&png, &info);
    std::fclose(f);
    return true;
}

void WritePng(const std::string& path, int w, int h, int colorType, int bits, const std::vector<std::uint32_t>& s,
              bool interlaced = false, const std::vector<TPal>& palette = {}) {
    // Samples per pixel follow the colour type: 2 for gray with alpha, 3 for RGB, 4 for RGB with
    // alpha, and 1 for gray and palette, whose single sample is the level or the index.
    const int spp = colorType == PNG_COLOR_TYPE_GRAY_ALPHA ? 2 : colorType == PNG_COLOR_TYPE_RGB ? 3
                  : colorType == PNG_COLOR_TYPE_RGB_ALPHA ? 4 : 1;
    std::size_t rowBytes = 0;
    const TBytes data = PackRows(s, w, h, spp, bits, true, &rowBytes);
    std::vector<png_color> pal;
    for (const TPal& c : palette) pal.push_back({c.R, c.G, c.B});
    // A transparency table on palette images, which the reader must ignore.
    std::vector<png_byte> trns(pal.size(), 0);
    // The transparency table has one zero byte per palette entry, marking every colour fully
    // transparent, while the expected gray comes from the colours alone. ASSERT_TRUE here stops
    // only this helper; the calling test records the failure and goes on.
    ASSERT_TRUE(WritePngRaw(path.c_str(), w, h, colorType, bits, interlaced, pal.data(), int(pal.size()),
                            trns.data(), int(trns.size()), data.data(), rowBytes));
}

// A small 8-bit gray PNG with a pHYs chunk: x and y pixels per unit.
void WritePngPhys(const std::string& path, png_uint_32 x, png_uint_32 y, int unit) {
    // Twelve pixels, all 99, one byte each, so a row is 4 bytes.
    const TBytes data(4 * 3, 99);
    const png_uint_32 phys[3] = {x, y, static_cast<png_uint_32>(unit)};
    ASSERT_TRUE(WritePngRaw(path.c_str(), 4, 3, PNG_COLOR_TYPE_GRAY, 8, false, nullptr, 0, nullptr, 0, data.data(), 4,
                            phys));
}

std::vector<TPal> RandomPalette(std::size_t n, unsigned seed) {
    std::mt19937 rng(seed);
    std::vector<TPal> p(n);
    // Each entry takes the low byte of three draws.
    for (auto& c : p) c = {std::uint8_t(rng()), std::uint8_t(rng()), std::uint8_t(rng())};
    return p;
}

// ---- TIFF fixtures (libtiff writer) ----

struct TTiffSpec {
    // Defaults: one 8-bit sample per pixel with 0 as black, contiguous, uncompressed, in strips of
    // 3 rows.
    int W = 0, H = 0, Bits = 8, Spp = 1;
    std::uint16_t Photometric = PHOTOMETRIC_MINISBLACK;
    std::uint16_t Planar = PLANARCONFIG_CONTIG;
    std::uint16_t Compression = COMPRESSION_NONE;
    std::uint16_t SampleFormat = SAMPLEFORMAT_UINT;
    int TileW = 0, TileH = 0;   // tiled when non-zero
    int RowsPerStrip = 3;
    std::vector<TPal> Palette;  // for PHOTOMETRIC_PALETTE, 1 << Bits entries
    std::string Description;    // ImageDescription when not empty
    float XRes = 0, YRes = 0;   // resolution tags when not 0
    int ResUnit = 0;            // ResolutionUnit when not 0
};

// Writes the tags and data of one page; the caller closes the page with TIFFWriteDirectory.
void WriteTiffPage(TIFF* tif, const TTiffSpec& t, const std::vector<std::uint32_t>& s) {
    TIFFSetField(tif, TIFFTAG_IMAGEWIDTH, t.W);
    TIFFSetField(tif, TIFFTAG_IMAGELENGTH, t.H);
    TIFFSetField(tif, TIFFTAG_BITSPERSAMPLE, t.Bits);
    TIFFSetField(tif, TIFFTAG_SAMPLESPERPIXEL, t.Spp);
    TIFFSetField(tif, TIFFTAG_PHOTOMETRIC, t.Photometric);
    TIFFSetField(tif, TIFFTAG_PLANARCONFIG, t.Planar);
    TIFFSetField(tif, TIFFTAG_COMPRESSION, t.Compression);
    TIFFSetField(tif, TIFFTAG_SAMPLEFORMAT, t.SampleFormat);
    if (!t.Description.empty()) TIFFSetField(tif, TIFFTAG_IMAGEDESCRIPTION, t.Description.c_str());
    if (t.XRes != 0) TIFFSetField(tif, TIFFTAG_XRESOLUTION, t.XRes);
    if (t.YRes != 0) TIFFSetField(tif, TIFFTAG_YRESOLUTION, t.YRes);
    if (t.ResUnit != 0) TIFFSetField(tif, TIFFTAG_RESOLUTIONUNIT, t.ResUnit);
    // Samples beyond the colour ones, one for gray and three for RGB, are declared unassociated
    // alpha, so a 4-sample RGB or 2-sample gray page carries a channel the reader must skip.
    const int colours = t.Photometric == PHOTOMETRIC_RGB ? 3 : 1;
    if (t.Spp > colours) {
        std::vector<std::uint16_t> extra(t.Spp - colours, EXTRASAMPLE_UNASSALPHA);
        TIFFSetField(tif, TIFFTAG_EXTRASAMPLES, static_cast<std::uint16_t>(extra.size()), extra.data());
    }
    // TIFF colour maps hold 16-bit values; multiplying by 257 spreads 0..255 over 0..65535
    // exactly, 255 becoming 65535. The three arrays must each hold 1 << Bits entries.
    if (t.Photometric == PHOTOMETRIC_PALETTE) {
        std::vector<std::uint16_t> r, g, b;
        for (const TPal& c : t.Palette) r.push_back(c.R * 257), g.push_back(c.G * 257), b.push_back(c.B * 257);
        TIFFSetField(tif, TIFFTAG_COLORMAP, r.data(), g.data(), b.data());
    }
    // With separate planes each sample index becomes a plane of one sample per pixel; contiguous
    // data is a single plane of all samples.
    const bool separate = t.Planar == PLANARCONFIG_SEPARATE;
    const int planes = separate ? t.Spp : 1;
    const int pspp = separate ? 1 : t.Spp;
    // Samples of one plane (or all, interleaved), as rows of w samples per pixel.
    auto planeSamples = [&](int plane, int x0, int y0, int w, int h) {
        // Positions past the image width or height stay 0, filling the fixed-size tiles that
        // overhang the image.
        std::vector<std::uint32_t> out(static_cast<std::size_t>(w) * h * pspp, 0);
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x)
                for (int k = 0; k < pspp; ++k) {
                    const int sx = x0 + x, sy = y0 + y;
                    if (sx >= t.W || sy >= t.H) continue;  // tile padding
                    out[(static_cast<std::size_t>(y) * w + x) * pspp + k] =
                        s[(static_cast<std::size_t>(sy) * t.W + sx) * t.Spp + (separate ? plane : k)];
                }
        return out;
    };
    if (t.TileW > 0) {
        TIFFSetField(tif, TIFFTAG_TILEWIDTH, t.TileW);
        TIFFSetField(tif, TIFFTAG_TILELENGTH, t.TileH);
        for (int plane = 0; plane < planes; ++plane)
            for (int y0 = 0; y0 < t.H; y0 += t.TileH)
                for (int x0 = 0; x0 < t.W; x0 += t.TileW) {
                    // Tiles go out plane by plane and row of tiles by row, each packed in host
                    // order and addressed by its top-left pixel and plane.
                    TBytes tile = PackRows(planeSamples(plane, x0, y0, t.TileW, t.TileH), t.TileW, t.TileH, pspp, t.Bits, false);
                    // TIFFWriteTile returns -1 on failure.
                    ASSERT_GE(TIFFWriteTile(tif, tile.data(), x0, y0, 0, static_cast<std::uint16_t>(plane)), 0);
                }
    } else {
        TIFFSetField(tif, TIFFTAG_ROWSPERSTRIP, t.RowsPerStrip);
        for (int plane = 0; plane < planes; ++plane) {
            TBytes rows = PackRows(planeSamples(plane, 0, 0, t.W, t.H), t.W, t.H, pspp, t.Bits, false);
            // Every row has the same byte length, so it is the total divided by the row count.
            const std::size_t rowBytes = rows.size() / t.H;
            for (int y = 0; y < t.H; ++y)
                ASSERT_EQ(TIFFWriteScanline(tif, rows.data() + y * rowBytes, y, static_cast<std::uint16_t>(plane)), 1);
        }
    }
}

// mode "w" writes a classic TIFF, "w8" a BigTIFF.
void WriteTiff(const std::string& path, const std::vector<std::pair<TTiffSpec, std::vector<std::uint32_t>>>& pages,
               const char* mode = "w") {
    // Each page ends with TIFFWriteDirectory, which also opens the next one, so pages reach the
    // file in the order given.
    TIFF* tif = TIFFOpen(path.c_str(), mode);
    ASSERT_NE(tif, nullptr);
    for (const auto& [spec, samples] : pages) {
        WriteTiffPage(tif, spec, samples);
        ASSERT_EQ(TIFFWriteDirectory(tif), 1);
    }
    TIFFClose(tif);
}

// ---- JPEG fixtures (libjpeg writer and its own decoder as the reference) ----

void WriteJpeg(const std::string& path, int w, int h, int components, const TBytes& data, bool progressive) {
    // libjpeg's standard error manager prints and exits the process on a fatal error, so a writer
    // failure ends the test program rather than returning.
    jpeg_compress_struct c;
    jpeg_error_mgr err;
    c.err = jpeg_std_error(&err);
    jpeg_create_compress(&c);
    std::FILE* f = std::fopen(path.c_str(), "wb");
    ASSERT_NE(f, nullptr);
    jpeg_stdio_dest(&c, f);
    c.image_width = w;
    c.image_height = h;
    c.input_components = components;
    c.in_color_space = components == 1 ? JCS_GRAYSCALE : JCS_RGB;
    jpeg_set_defaults(&c);
    // Quality 85 with baseline-compatible tables; progressive mode adds a scan script on top.
    jpeg_set_quality(&c, 85, TRUE);
    if (progressive) jpeg_simple_progression(&c);
    jpeg_start_compress(&c, TRUE);
    for (int y = 0; y < h; ++y) {
        // libjpeg takes non-const row pointers even for input, hence the cast; rows lie w *
        // components bytes apart.
        JSAMPROW row = const_cast<JSAMPLE*>(data.data() + static_cast<std::size_t>(y) * w * components);
        jpeg_write_scanlines(&c, &row, 1);
    }
    jpeg_finish_compress(&c);
    jpeg_destroy_compress(&c);
    std::fclose(f);
}

// libjpeg's default decode of the file, averaged to gray.
TBytes ReferenceJpegGray(const std::string& path) {
    jpeg_decompress_struct d;
    jpeg_error_mgr err;
    d.err = jpeg_std_error(&err);
    jpeg_create_decompress(&d);
    std::FILE* f = std::fopen(path.c_str(), "rb");
    jpeg_stdio_src(&d, f);
    jpeg_read_header(&d, TRUE);
    // Output is gray for a gray JPEG and RGB otherwise, and colour is averaged by integer
    // division, the rule the reader is held to, so the test can demand exact equality.
    d.out_color_space = d.jpeg_color_space == JCS_GRAYSCALE ? JCS_GRAYSCALE : JCS_RGB;
    jpeg_start_decompress(&d);
    const int n = d.output_components;
    TBytes row(static_cast<std::size_t>(d.output_width) * n), out;
    // One scanline at a time, appended until output_scanline reaches the height.
    while (d.output_scanline < d.output_height) {
        JSAMPROW r = row.data();
        jpeg_read_scanlines(&d, &r, 1);
        for (std::size_t x = 0; x < d.output_width; ++x)
            out.push_back(n == 1 ? row[x] : static_cast<std::uint8_t>((row[3 * x] + row[3 * x + 1] + row[3 * x + 2]) / 3));
    }
    jpeg_finish_decompress(&d);
    jpeg_destroy_decompress(&d);
    std::fclose(f);
    return out;
}

// ---- raw-byte fixtures ----

void Put16(std::string& b, std::uint32_t v) { b += char(v & 0xFF); b += char((v >> 8) & 0xFF); }
// Put16 and Put32 write little-endian, low byte first, as BMP and the little-endian TIFF below
// need.
void Put32(std::string& b, std::uint32_t v) { Put16(b, v & 0xFFFF); Put16(b, v >> 16); }

// A BMP with a 40-byte (or given) info header. value(x, y) gives the stored pixel: palette
// index, 16/32-bit word, or 0xRRGGBB for 24 bits.
// With a 124-byte (version 5) header the masks sit inside the header.
template <class F>
std::string MakeBmp(int w, int h, int bits, bool topDown, const std::vector<TPal>& palette, F value,
                    std::uint32_t compression = 0, std::vector<std::uint32_t> masks = {}, std::uint32_t infoSize = 40) {
    // Each BMP row is padded to a multiple of 4 bytes: 13 pixels at 24 bits need 39 bytes and take
    // 40.
    const std::size_t stride = (static_cast<std::size_t>(w) * bits + 31) / 32 * 4;
    // A 40-byte header is followed by the masks; a larger header holds them inside, so they add
    // nothing after it.
    const std::size_t masksAfter = infoSize == 40 ? masks.size() * 4 : 0;
    // Pixel data starts after the 14-byte file header, the info header, any trailing masks and 4
    // bytes per palette entry.
    const std::uint32_t offset = static_cast<std::uint32_t>(14 + infoSize + masksAfter + palette.size() * 4);
    std::string b = "BM";
    Put32(b, static_cast<std::uint32_t>(offset + stride * h));
    Put32(b, 0);
    Put32(b, offset);
    Put32(b, infoSize);
    Put32(b, static_cast<std::uint32_t>(w));
    // A negative height marks rows stored top to bottom.
    Put32(b, static_cast<std::uint32_t>(topDown ? -h : h));
    Put16(b, 1);
    Put16(b, static_cast<std::uint32_t>(bits));
    Put32(b, compression);
    Put32(b, static_cast<std::uint32_t>(stride * h));
    Put32(b, 2835);
    Put32(b, 2835);
    Put32(b, static_cast<std::uint32_t>(palette.size()));
    Put32(b, 0);
    for (auto m : masks) Put32(b, m);
    // Zero-fills the rest of a larger header, so masks written right after its first 40 bytes stay
    // there and every other field is 0.
    if (infoSize > 40) b.resize(14 + infoSize, '\0');
    // Palette entries are blue, green, red and a zero byte.
    for (const TPal& c : palette) b += {char(c.B), char(c.G), char(c.R), 0};
    for (int k = 0; k < h; ++k) {
        // In a bottom-up file the first stored row is the image's last.
        const int y = topDown ? k : h - 1 - k;
        std::string row(stride, '\0');
        for (int x = 0; x < w; ++x) {
            const std::uint32_t v = value(x, y);
            // Sub-byte pixels fill each byte from its high bits; wider pixels are stored
            // little-endian, so 0xRRGGBB at 24 bits becomes blue, green, red.
            if (bits < 8)
                row[(x * bits) / 8] = char(std::uint8_t(row[(x * bits) / 8]) | (v << (8 - bits - (x * bits) % 8)));
            else
                for (int i = 0; i < bits / 8; ++i) row[x * bits / 8 + i] = char((v >> (8 * i)) & 0xFF);
        }
        b += row;
    }
    return b;
}

// A PNG file from hand-made chunks (for headers libpng's writer refuses to produce).
std::string PngChunk(const char* type, const std::string& data) {
    // The length is big-endian and counts only the data; the CRC, zlib's crc32 started at 0,
    // covers type and data but not the length.
    std::string c;
    const auto n = static_cast<std::uint32_t>(data.size());
    c += {char(n >> 24), char(n >> 16), char(n >> 8), char(n)};
    const std::string body = std::string(type, 4) + data;
    c += body;
    const auto crc = static_cast<std::uint32_t>(crc32(0, reinterpret_cast<const Bytef*>(body.data()), static_cast<uInt>(body.size())));
    c += {char(crc >> 24), char(crc >> 16), char(crc >> 8), char(crc)};
    return c;
}

std::string PngHeaderOnly(std::uint32_t w, std::uint32_t h, const std::string& idat) {
    // IHDR: width and height big-endian, then bit depth 8, colour type 0 (gray), and compression,
    // filter and interlace methods all 0.
    std::string ihdr = {char(w >> 24), char(w >> 16), char(w >> 8), char(w), char(h >> 24), char(h >> 16), char(h >> 8), char(h),
                        8, 0, 0, 0, 0};
    // The standard eight-byte PNG signature starts the file; IDAT holds the given bytes, which may
    // be far too few for the declared size.
    return std::string("\x89PNG\r\n\x1a\n", 8) + PngChunk("IHDR", ihdr) + PngChunk("IDAT", idat) + PngChunk("IEND", "");
}

// A little-endian TIFF with one strip of uncompressed 8-bit gray and the given size.
std::string TinyTiff(std::uint32_t w, std::uint32_t h, std::uint32_t stripBytes, std::uint16_t bits = 8,
                     std::uint16_t sampleFormat = 1) {
    // "II" marks little-endian and '*' is 42, the classic TIFF version; the first directory
    // follows at offset 8.
    std::string b = "II*";
    b += '\0';
    Put32(b, 8);
    const std::uint16_t count = 10;
    Put16(b, count);
    // Pixel data follows the header (8), the entry count (2), ten 12-byte entries and the 4-byte
    // next-directory link: 134.
    const std::uint32_t dataOffset = 8 + 2 + count * 12 + 4;
    auto entry = [&](std::uint16_t tag, std::uint16_t type, std::uint32_t value) {
        Put16(b, tag);
        Put16(b, type);
        Put32(b, 1);
        // A SHORT value sits in the first two bytes of the four-byte value field, padded with
        // zero.
        if (type == 3) { Put16(b, value); Put16(b, 0); } else Put32(b, value);
    };
    // Tags in ascending order: width, length, bits per sample, compression 1 (none), photometric 1
    // (0 is black), strip offset, samples per pixel, rows per strip (the whole height, so one
    // strip), strip byte count and sample format.
    entry(256, 4, w);
    entry(257, 4, h);
    entry(258, 3, bits);
    entry(259, 3, 1);
    entry(262, 3, 1);
    entry(273, 4, dataOffset);
    entry(277, 3, 1);
    entry(278, 4, h);
    entry(279, 4, stripBytes);
    entry(339, 3, sampleFormat);
    // Link 0: no further directory.
    Put32(b, 0);
    // Sixteen bytes of 0x40 are all the data there is, whatever stripBytes declares; the file
    // comes to 150 bytes.
    b += std::string(16, '\x40');
    return b;
}

class ImageFileTest : public ::testing::Test {
protected:
    TTempDir Temp;
    // Each test writes its fixtures into a temporary folder of its own.
    std::string Path(const std::string& name) const { return Temp.File(name); }
};

// ---- PNG ----

TEST_F(ImageFileTest, PngLayoutsReadByTheConversionRules) {
    struct TCase { const char* Name; int ColorType; int Bits; bool Interlaced; };
    const TCase cases[] = {
        {"gray1", PNG_COLOR_TYPE_GRAY, 1, false},       {"gray2", PNG_COLOR_TYPE_GRAY, 2, false},
        {"gray4", PNG_COLOR_TYPE_GRAY, 4, false},       {"gray8", PNG_COLOR_TYPE_GRAY, 8, false},
        {"gray16", PNG_COLOR_TYPE_GRAY, 16, false},     {"ga8", PNG_COLOR_TYPE_GRAY_ALPHA, 8, false},
        {"ga16", PNG_COLOR_TYPE_GRAY_ALPHA, 16, false}, {"rgb8", PNG_COLOR_TYPE_RGB, 8, false},
        {"rgb16", PNG_COLOR_TYPE_RGB, 16, false},       {"rgba8", PNG_COLOR_TYPE_RGB_ALPHA, 8, false},
        {"rgba16", PNG_COLOR_TYPE_RGB_ALPHA, 16, false}, {"pal1", PNG_COLOR_TYPE_PALETTE, 1, false},
        {"pal4", PNG_COLOR_TYPE_PALETTE, 4, false},     {"pal8", PNG_COLOR_TYPE_PALETTE, 8, false},
        {"gray8-adam7", PNG_COLOR_TYPE_GRAY, 8, true},  {"gray2-adam7", PNG_COLOR_TYPE_GRAY, 2, true},
        {"gray16-adam7", PNG_COLOR_TYPE_GRAY, 16, true}, {"rgba8-adam7", PNG_COLOR_TYPE_RGB_ALPHA, 8, true},
        {"pal8-adam7", PNG_COLOR_TYPE_PALETTE, 8, true},
    };
    const int w = 37, h = 23;  // odd sizes: partial bytes and uneven interlace passes
    unsigned seed = 1;
    // Samples are drawn below 1 << Bits, so every value is legal for its depth; palette images
    // draw below the palette size instead.
    for (const TCase& c : cases) {
        const int spp = c.ColorType == PNG_COLOR_TYPE_GRAY_ALPHA ? 2 : c.ColorType == PNG_COLOR_TYPE_RGB ? 3
                      : c.ColorType == PNG_COLOR_TYPE_RGB_ALPHA ? 4 : 1;
        const bool pal = c.ColorType == PNG_COLOR_TYPE_PALETTE;
        // An 8-bit palette shorter than 256 entries, with indices only into it.
        const std::vector<TPal> palette = pal ? RandomPalette(c.Bits == 8 ? 200 : 1u << c.Bits, seed) : std::vector<TPal>{};
        // seed++ gives each layout different data while the run stays repeatable.
        const auto s = RandomSamples(std::size_t(w) * h * spp, pal ? std::uint32_t(palette.size()) : 1u << c.Bits, seed++);
        const std::string file = Path(std::string(c.Name) + ".png");
        WritePng(file, w, h, c.ColorType, c.Bits, s, c.Interlaced, palette);
        // Gray with alpha counts as gray, and RGB with or without alpha as colour.
        const TKind kind = pal ? TKind::Palette : spp >= 3 ? TKind::Rgb : TKind::Gray;
        ExpectPixels(ReadGrayImage(file), w, h, Expected(kind, c.Bits, spp, s, std::size_t(w) * h, palette), c.Name);
    }
}

// The stretch rounds halves up: with lo 100 and hi 610, 101 is exactly 0.5 and reads 1, and
// 355 is exactly 127.5 and reads 128 (halves-to-even would give 0 and 128, 102 and 103
// tell the two apart too). A flat image reads all 0. The same for every 16-bit gray reader.
TEST_F(ImageFileTest, SixteenBitGrayIsStretchedWithHalvesUp) {
    struct TCase { std::vector<std::uint32_t> In; TBytes Out; };
    // In the second case lo is 0 and hi 65535: 32767 gives 16776705 / 131070, just under 128, so
    // 127, while 32768 gives exactly 128; 1 reads 0 and 65534 reads 255.
    const TCase cases[] = {
        {{100, 101, 102, 103, 355, 610}, {0, 1, 1, 2, 128, 255}},
        {{0, 65535, 32767, 32768, 1, 65534}, {0, 255, 127, 128, 0, 255}},
        {{4242, 4242, 4242, 4242, 4242, 4242}, {0, 0, 0, 0, 0, 0}},
    };
    int n = 0;
    for (const TCase& c : cases) {
        const std::string tag = std::to_string(n++);
        const std::string png = Path("s" + tag + ".png");
        WritePng(png, 3, 2, PNG_COLOR_TYPE_GRAY, 16, c.In);
        ExpectPixels(ReadGrayImage(png), 3, 2, c.Out, "png " + tag);

        const std::string tif = Path("s" + tag + ".tif");
        TTiffSpec t;
        // The other defaults give one min-is-black sample in strips of 3 rows, so this 3 x 2
        // picture is one strip.
        t.W = 3, t.H = 2, t.Bits = 16;
        WriteTiff(tif, {{t, c.In}});
        ExpectPixels(ReadGrayImage(tif), 3, 2, c.Out, "tiff " + tag);

        // With maxval 65535 a raw PGM holds two bytes per sample, high byte first.
        std::string pgm = "P5\n3 2\n65535\n";
        for (auto v : c.In) pgm += {char(v >> 8), char(v & 0xFF)};
        WriteFile(Path("s" + tag + ".pgm"), pgm);
        ExpectPixels(ReadGrayImage(Path("s" + tag + ".pgm")), 3, 2, c.Out, "pgm " + tag);
    }
}

TEST_F(ImageFileTest, FormatComesFromContentNotExtension) {
    const auto s = RandomSamples(5 * 4, 256, 7);
    // A PNG named .bmp and a plain PGM named .jpg, with all its fields on one line, must each be
    // read by their content.
    WritePng(Path("really-png.bmp"), 5, 4, PNG_COLOR_TYPE_GRAY, 8, s);
    WriteFile(Path("really-pgm.jpg"), "P2 2 1 255 7 9\n");
    ExpectPixels(ReadGrayImage(Path("really-png.bmp")), 5, 4, Expected(TKind::Gray, 8, 1, s, 20), "png");
    ExpectPixels(ReadGrayImage(Path("really-pgm.jpg")), 2, 1, {7, 9}, "pgm");
}

// ---- TIFF ----

TEST_F(ImageFileTest, TiffLayoutsReadByTheConversionRules) {
    struct TCase {
        const char* Name;
        int Bits, Spp;
        std::uint16_t Photometric, Planar, Compression;
        int TileW, TileH;
    };
    const std::uint16_t C = PLANARCONFIG_CONTIG, S = PLANARCONFIG_SEPARATE;
    const TCase cases[] = {
        {"gray8 strips", 8, 1, PHOTOMETRIC_MINISBLACK, C, COMPRESSION_NONE, 0, 0},
        {"gray8 deflate", 8, 1, PHOTOMETRIC_MINISBLACK, C, COMPRESSION_ADOBE_DEFLATE, 0, 0},
        {"gray8 tiles", 8, 1, PHOTOMETRIC_MINISBLACK, C, COMPRESSION_LZW, 16, 16},
        {"gray1 white", 1, 1, PHOTOMETRIC_MINISWHITE, C, COMPRESSION_NONE, 0, 0},
        {"gray4", 4, 1, PHOTOMETRIC_MINISBLACK, C, COMPRESSION_PACKBITS, 0, 0},
        {"gray2 tiles", 2, 1, PHOTOMETRIC_MINISBLACK, C, COMPRESSION_NONE, 16, 32},
        {"gray8 white", 8, 1, PHOTOMETRIC_MINISWHITE, C, COMPRESSION_NONE, 0, 0},
        {"gray16", 16, 1, PHOTOMETRIC_MINISBLACK, C, COMPRESSION_LZW, 0, 0},
        {"gray16 white tiles", 16, 1, PHOTOMETRIC_MINISWHITE, C, COMPRESSION_NONE, 32, 16},
        {"gray+alpha separate", 8, 2, PHOTOMETRIC_MINISBLACK, S, COMPRESSION_NONE, 0, 0},
        {"rgb8", 8, 3, PHOTOMETRIC_RGB, C, COMPRESSION_ADOBE_DEFLATE, 0, 0},
        {"rgba8", 8, 4, PHOTOMETRIC_RGB, C, COMPRESSION_NONE, 0, 0},
        {"rgb8 separate", 8, 3, PHOTOMETRIC_RGB, S, COMPRESSION_LZW, 0, 0},
        {"rgb8 separate tiles", 8, 3, PHOTOMETRIC_RGB, S, COMPRESSION_NONE, 16, 16},
        {"rgb16", 16, 3, PHOTOMETRIC_RGB, C, COMPRESSION_NONE, 0, 0},
        {"rgba16 tiles", 16, 4, PHOTOMETRIC_RGB, C, COMPRESSION_ADOBE_DEFLATE, 16, 16},
        {"rgb16 separate", 16, 3, PHOTOMETRIC_RGB, S, COMPRESSION_NONE, 0, 0},
        {"palette8", 8, 1, PHOTOMETRIC_PALETTE, C, COMPRESSION_NONE, 0, 0},
        {"palette4 tiles", 4, 1, PHOTOMETRIC_PALETTE, C, COMPRESSION_NONE, 16, 16},
    };
    const int w = 41, h = 37;  // not a multiple of strips, tiles or bytes
    unsigned seed = 100;
    for (const TCase& c : cases) {
        TTiffSpec t;
        t.W = w, t.H = h, t.Bits = c.Bits, t.Spp = c.Spp;
        t.Photometric = c.Photometric, t.Planar = c.Planar, t.Compression = c.Compression;
        t.TileW = c.TileW, t.TileH = c.TileH;
        const bool pal = c.Photometric == PHOTOMETRIC_PALETTE;
        // A palette of 1 << Bits entries covers every index the samples can hold.
        if (pal) t.Palette = RandomPalette(1u << c.Bits, seed);
        const auto s = RandomSamples(std::size_t(w) * h * c.Spp, 1u << c.Bits, seed++);
        // seed has already been advanced, so each case writes a file of its own name.
        const std::string file = Path("t" + std::to_string(seed) + ".tif");
        WriteTiff(file, {{t, s}});
        const TKind kind = pal ? TKind::Palette : c.Photometric == PHOTOMETRIC_RGB ? TKind::Rgb : TKind::Gray;
        // Min-is-white is passed only for PHOTOMETRIC_MINISWHITE; colour cases use the first three
        // samples, ignoring the alpha of rgba.
        ExpectPixels(ReadGrayImage(file), w, h,
                     Expected(kind, c.Bits, c.Spp, s, std::size_t(w) * h, t.Palette, c.Photometric == PHOTOMETRIC_MINISWHITE),
                     c.Name);
    }
}

// YCbCr inside JPEG compression comes out as RGB from libjpeg; lossy, so only near the source.
TEST_F(ImageFileTest, TiffWithJpegCompressedYCbCr) {
    const int w = 48, h = 32;
    std::vector<std::uint32_t> s(std::size_t(w) * h * 3);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            for (int k = 0; k < 3; ++k) s[(std::size_t(y) * w + x) * 3 + k] = std::uint32_t(40 + x * 2 + y + k * 30);
    // Written with libtiff directly, because TTiffSpec has no JPEG fields.
    TIFF* tif = TIFFOpen(Path("ycc.tif").c_str(), "w");
    ASSERT_NE(tif, nullptr);
    TIFFSetField(tif, TIFFTAG_IMAGEWIDTH, w);
    TIFFSetField(tif, TIFFTAG_IMAGELENGTH, h);
    TIFFSetField(tif, TIFFTAG_BITSPERSAMPLE, 8);
    TIFFSetField(tif, TIFFTAG_SAMPLESPERPIXEL, 3);
    TIFFSetField(tif, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
    TIFFSetField(tif, TIFFTAG_COMPRESSION, COMPRESSION_JPEG);
    TIFFSetField(tif, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_YCBCR);
    // JPEGCOLORMODE_RGB lets the writer take RGB rows and convert them to YCbCr itself.
    TIFFSetField(tif, TIFFTAG_JPEGCOLORMODE, JPEGCOLORMODE_RGB);
    TIFFSetField(tif, TIFFTAG_JPEGQUALITY, 95);
    TIFFSetField(tif, TIFFTAG_ROWSPERSTRIP, 16);
    // Scanlines are RGB triples, w * 3 bytes per row.
    const TBytes rows = PackRows(s, w, h, 3, 8, false);
    for (int y = 0; y < h; ++y)
        ASSERT_EQ(TIFFWriteScanline(tif, const_cast<std::uint8_t*>(rows.data()) + std::size_t(y) * w * 3, y, 0), 1);
    TIFFClose(tif);
    const TGrayImage image = ReadGrayImage(Path("ycc.tif"));
    const TBytes expected = Expected(TKind::Rgb, 8, 3, s, std::size_t(w) * h);
    ASSERT_EQ(image.Pixels.size(), expected.size());
    // Each pixel may differ from the exact mean by up to 4 levels, room for JPEG loss at quality
    // 95.
    for (std::size_t i = 0; i < expected.size(); ++i)
        ASSERT_NEAR(image.Pixels[i], expected[i], 4) << "pixel " << i;
}

// The message of the TImageError that read() raises, or "no error".
std::string ErrorOf(const std::function<void()>& read) {
    // Only TImageError is caught; any other exception leaves ErrorOf and fails the test.
    try {
        read();
    } catch (const TImageError& e) {
        return e.what();
    }
    return "no error";
}

using TPages = std::vector<std::pair<TTiffSpec, std::vector<std::uint32_t>>>;

// Every page of a multi-page TIFF reads on its own, with its own layout and size, and the
// reader's limits hold page by page. A BigTIFF of the same pages reads the same.
TEST_F(ImageFileTest, TiffPagesReadOneByOne) {
    // gray8 is 6 x 5; gray16 copies it and changes width, depth and compression, giving 9 x 5; rgb
    // is 20 x 17 in 16 x 16 tiles, so its tiles overhang the image on both axes.
    TTiffSpec gray8;
    gray8.W = 6, gray8.H = 5;
    TTiffSpec gray16 = gray8;
    gray16.W = 9, gray16.Bits = 16, gray16.Compression = COMPRESSION_LZW;
    TTiffSpec rgb;
    rgb.W = 20, rgb.H = 17, rgb.Spp = 3, rgb.Photometric = PHOTOMETRIC_RGB;
    rgb.TileW = 16, rgb.TileH = 16, rgb.Compression = COMPRESSION_ADOBE_DEFLATE;
    const auto a = RandomSamples(30, 256, 11), b = RandomSamples(45, 65536, 12), c = RandomSamples(20 * 17 * 3, 256, 13);
    const TPages pages = {{gray8, a}, {gray16, b}, {rgb, c}};
    const std::vector<TBytes> expected = {Expected(TKind::Gray, 8, 1, a, 30), Expected(TKind::Gray, 16, 1, b, 45),
                                          Expected(TKind::Rgb, 8, 3, c, 20 * 17)};
    for (const std::string mode : {"w", "w8"}) {
        const std::string file = Path("pages-" + mode + ".tif");
        WriteTiff(file, pages, mode.c_str());
        // Byte 2 of the header holds the version: 42 for classic TIFF, 43 for BigTIFF.
        ASSERT_EQ(int(ReadFile(file)[2]), mode == "w8" ? 43 : 42) << "TIFF version in the header";
        for (int page = 0; page < 3; ++page) {
            // Pages are counted from 0 in the call and in image.Page, while the messages below
            // number them from 1.
            const TGrayImage image = ReadGrayImage(file, DefaultMaxPixels, page);
            EXPECT_EQ(image.Page, page) << mode;
            EXPECT_EQ(image.PageCount, 3) << mode;
            ExpectPixels(image, pages[page].first.W, pages[page].first.H, expected[page],
                         mode + " page " + std::to_string(page + 1));
        }
        EXPECT_EQ(ErrorOf([&] { ReadGrayImage(file, DefaultMaxPixels, 3); }), file + ": page 4 of 3 does not exist");
        // A limit of 45 pixels lets the second page (9 x 5) through but not the third.
        EXPECT_EQ(ReadGrayImage(file, 45, 1).Width, 9) << mode;
        // The third page has 20 * 17 = 340 pixels, over the limit of 45.
        EXPECT_EQ(ErrorOf([&] { ReadGrayImage(file, 45, 2); }), file + ": image too large: 20 x 17 (limit 45 pixels)");
    }
    // Other formats have one page.
    WritePng(Path("one.png"), 2, 2, PNG_COLOR_TYPE_GRAY, 8, {1, 2, 3, 4});
    // A PNG reports page 0 of 1, and asking for index 1 names page 2 of 1.
    const TGrayImage png = ReadGrayImage(Path("one.png"));
    EXPECT_EQ(png.Page, 0);
    EXPECT_EQ(png.PageCount, 1);
    EXPECT_EQ(ErrorOf([&] { ReadGrayImage(Path("one.png"), DefaultMaxPixels, 1); }),
              Path("one.png") + ": page 2 of 1 does not exist");
}

// Directory chains from hostile files: loops end the count, a chain of empty directories is
// counted no further than 65535, and a page that is no image is an error for that page only.
TEST_F(ImageFileTest, TiffDirectoryChainsAreBounded) {
    // TinyTiff: the first directory at 8 with 10 entries, its link at 130, the file 150 bytes.
    const auto link = [](std::string& b, std::size_t at, std::uint32_t to) {
        // Writes a 4-byte little-endian offset over the next-directory link at position at.
        for (int k = 0; k < 4; ++k) b[at + k] = char((to >> (8 * k)) & 0xFF);
    };
    // An empty directory is 6 bytes: a zero entry count and the link.
    const auto emptyDirectory = [](std::uint32_t next) {
        std::string d;
        Put16(d, 0);
        Put32(d, next);
        return d;
    };
    std::string self = TinyTiff(4, 4, 16);
    ASSERT_EQ(self.size(), 150u);
    // The only directory links back to itself.
    link(self, 130, 8);
    std::string pair = TinyTiff(4, 4, 16);
    // The first directory links to an empty one at 150, which links back to 8, so two directories
    // form a loop.
    link(pair, 130, 150);
    pair += emptyDirectory(8);
    std::string chain = TinyTiff(4, 4, 16);
    link(chain, 130, 150);
    const std::uint32_t extra = 70000;
    // 70000 empty directories, the k-th at 150 + 6k, each linking to the next and the last to 0.
    for (std::uint32_t k = 0; k < extra; ++k) chain += emptyDirectory(k + 1 < extra ? 150 + 6 * (k + 1) : 0);

    struct TCase { const char* Name; std::string Bytes; std::int32_t Pages; };
    const TCase cases[] = {{"self.tif", self, 1}, {"pair.tif", pair, 2}, {"chain.tif", chain, 65535}};
    for (const TCase& c : cases) {
        const std::string file = Path(c.Name);
        WriteFile(file, c.Bytes);
        // The first page reads as the 4 x 4 gray of 0x40 in every file, whatever follows it.
        const TGrayImage image = ReadGrayImage(file);
        EXPECT_EQ(image.PageCount, c.Pages) << c.Name;
        ExpectPixels(image, 4, 4, TBytes(16, 0x40), c.Name);
        const std::string beyond = std::to_string(c.Pages + 1);
        // Asking for index c.Pages, one past the last, names page c.Pages + 1 of c.Pages.
        EXPECT_EQ(ErrorOf([&] { ReadGrayImage(file, DefaultMaxPixels, c.Pages); }),
                  file + ": page " + beyond + " of " + std::to_string(c.Pages) + " does not exist");
        // The last page of pair and chain is an empty directory, so reading it gives the
        // invalid-page error with its 1-based number.
        if (c.Pages > 1) {
            const std::string error = ErrorOf([&] { ReadGrayImage(file, DefaultMaxPixels, c.Pages - 1); });
            EXPECT_EQ(error.rfind(file + ": invalid TIFF page " + std::to_string(c.Pages) + ": ", 0), 0u) << error;
        }
    }
}

// The pixel size as the file records it: OME-XML or ImageJ descriptions of the first
// directory (for every page), else the resolution tags of the page read; PNG pHYs.
TEST_F(ImageFileTest, PixelSizeFromTheFile) {
    // A minimal OME-XML description: X size 0.25 in micrometres, the schema's default unit, and Y
    // 500 nm, that is 2.5e-7 m and 5e-7 m.
    const std::string ome =
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>"
        "<OME xmlns=\"http://www.openmicroscopy.org/Schemas/OME/2016-06\"><Image ID=\"Image:0\" Name=\"a\">"
        "<Pixels ID=\"Pixels:0\" DimensionOrder=\"XYZCT\" Type=\"uint8\" SizeX=\"4\" SizeY=\"3\" SizeZ=\"1\" "
        "SizeC=\"1\" SizeT=\"2\" PhysicalSizeX=\"0.25\" PhysicalSizeY=\"500\" PhysicalSizeYUnit=\"nm\">"
        "<Channel ID=\"Channel:0:0\" SamplesPerPixel=\"1\"/><TiffData/></Pixels></Image></OME>";
    // The ImageJ description names the unit micron, so its resolution tags are read as pixels per
    // micron.
    const std::string imagej = "ImageJ=1.54f\nimages=2\nframes=2\nunit=micron\nloop=false\n";
    // Builds a 4 x 3 page spec; zero values leave the matching tags out.
    const auto spec = [](std::string description, float xRes, float yRes, int unit) {
        TTiffSpec t;
        t.W = 4, t.H = 3, t.Description = std::move(description), t.XRes = xRes, t.YRes = yRes, t.ResUnit = unit;
        return t;
    };
    const TTiffSpec plain = spec("", 0, 0, 0);
    struct TCase {
        const char* Name;
        TTiffSpec First, Second;
        int Page;
        double X, Y;  // metres; 0: no size
        const char* Source;
    };
    // Traced: ImageJ 4 and 2 pixels per micron give 0.25 and 0.5 micrometres; 40000 and 20000 per
    // centimetre give 2.5e-5 and 5e-5 cm, the same sizes; 25400 per inch gives 1e-6 m on page 1,
    // while page 0 at 300 per inch reports none; RESUNIT_NONE gives no size either.
    const TCase cases[] = {
        // The description wins over resolution tags that say otherwise, on every page.
        {"ome", spec(ome, 10000, 10000, RESUNIT_CENTIMETER), plain, 1, 2.5e-7, 5e-7, "OME-TIFF"},
        // ImageJ: pixels per micron, whatever ResolutionUnit says.
        {"imagej", spec(imagej, 4, 2, RESUNIT_CENTIMETER), plain, 1, 2.5e-7, 5e-7, "ImageJ"},
        {"cm", spec("", 40000, 20000, RESUNIT_CENTIMETER), plain, 0, 2.5e-7, 5e-7, "TIFF resolution"},
        // Plain resolution tags belong to their page.
        {"page 2 inch", spec("", 300, 300, RESUNIT_INCH), spec("", 25400, 25400, RESUNIT_INCH), 1, 1e-6, 1e-6,
         "TIFF resolution"},
        {"300 dpi", spec("", 300, 300, RESUNIT_INCH), spec("", 25400, 25400, RESUNIT_INCH), 0, 0, 0, ""},
        {"no unit", spec("", 40000, 40000, RESUNIT_NONE), plain, 0, 0, 0, ""},
        {"no tags", plain, plain, 0, 0, 0, ""},
    };
    for (const TCase& c : cases) {
        const std::string file = Path(std::string(c.Name) + ".tif");
        // Each file has two 4 x 3 pages, First then Second, with different samples.
        WriteTiff(file, {{c.First, RandomSamples(12, 256, 1)}, {c.Second, RandomSamples(12, 256, 2)}});
        const TGrayImage image = ReadGrayImage(file, DefaultMaxPixels, c.Page);
        // When no size is expected the result must hold none.
        if (c.X == 0) {
            EXPECT_FALSE(image.PixelSize.has_value()) << c.Name << ": " << image.PixelSize->X;
            continue;
        }
        ASSERT_TRUE(image.PixelSize.has_value()) << c.Name;
        EXPECT_DOUBLE_EQ(image.PixelSize->X, c.X) << c.Name;
        EXPECT_DOUBLE_EQ(image.PixelSize->Y, c.Y) << c.Name;
        EXPECT_EQ(image.PixelSize->Source, c.Source) << c.Name;
    }

    // pHYs counts pixels per metre: 4,000,000 gives 2.5e-7 m and 2,000,000 gives 5e-7 m.
    WritePngPhys(Path("phys.png"), 4000000, 2000000, PNG_RESOLUTION_METER);
    const TGrayImage png = ReadGrayImage(Path("phys.png"));
    ASSERT_TRUE(png.PixelSize.has_value());
    EXPECT_DOUBLE_EQ(png.PixelSize->X, 2.5e-7);
    EXPECT_DOUBLE_EQ(png.PixelSize->Y, 5e-7);
    EXPECT_EQ(png.PixelSize->Source, "PNG pHYs");
    ExpectPixels(png, 4, 3, TBytes(12, 99), "png with pHYs");
    WritePngPhys(Path("300dpi.png"), 11811, 11811, PNG_RESOLUTION_METER);  // 300 dpi
    EXPECT_FALSE(ReadGrayImage(Path("300dpi.png")).PixelSize.has_value());
    // With an unknown unit pHYs gives only an aspect ratio, so no size is reported.
    WritePngPhys(Path("aspect.png"), 4000000, 4000000, PNG_RESOLUTION_UNKNOWN);
    EXPECT_FALSE(ReadGrayImage(Path("aspect.png")).PixelSize.has_value());
}

// ---- JPEG ----

TEST_F(ImageFileTest, JpegMatchesLibjpegDefaultDecode) {
    struct TCase { const char* Name; int Components; bool Progressive; };
    const TCase cases[] = {{"gray", 1, false}, {"colour", 3, false}, {"colour progressive", 3, true}};
    // 53 x 29 is not a multiple of the 8 x 8 block size, so partial blocks at the right and bottom
    // are decoded too.
    const int w = 53, h = 29;
    for (const TCase& c : cases) {
        // Smooth content with some noise, so the decoded values are far from trivial.
        TBytes data(std::size_t(w) * h * c.Components);
        // The seed is reset for each case, so all three get the same noise.
        std::mt19937 rng(5);
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x)
                for (int k = 0; k < c.Components; ++k)
                    data[(std::size_t(y) * w + x) * c.Components + k] = std::uint8_t((x * 4 + y * 3 + k * 60 + rng() % 20) & 0xFF);
        const std::string file = Path(std::string(c.Name) + ".jpg");
        WriteJpeg(file, w, h, c.Components, data, c.Progressive);
        // The reader must match libjpeg's default decode byte for byte, not just nearly.
        const TBytes reference = ReferenceJpegGray(file);
        ASSERT_EQ(reference.size(), std::size_t(w) * h);
        ExpectPixels(ReadGrayImage(file), w, h, reference, c.Name);
    }
}

// ---- BMP ----

TEST_F(ImageFileTest, BmpLayoutsReadByTheConversionRules) {
    const int w = 13, h = 7;  // rows need padding for every depth
    const auto rgb = RandomSamples(std::size_t(w) * h, 1u << 24, 21);
    const auto idx = RandomSamples(std::size_t(w) * h, 256, 22);
    const auto pal = RandomPalette(256, 23);
    // at reads a value from a row-major table, meanOf is the integer mean, and meanRgb splits
    // 0xRRGGBB into its channels.
    auto at = [&](const std::vector<std::uint32_t>& v, int x, int y) { return v[std::size_t(y) * w + x]; };
    auto meanOf = [](std::uint32_t r, std::uint32_t g, std::uint32_t b) { return std::uint8_t((r + g + b) / 3); };
    auto meanRgb = [&](std::uint32_t c) { return meanOf(c >> 16, (c >> 8) & 0xFF, c & 0xFF); };
    // Maps a channel of max levels onto 0..255, rounding halves up: a 5-bit 16 gives (4080 + 15) /
    // 31 = 132.
    auto scale = [](std::uint32_t v, std::uint32_t max) { return (v * 255 + max / 2) / max; };

    struct TCase { std::string Name; std::string Bytes; std::function<std::uint8_t(int, int)> Gray; };
    std::vector<TCase> cases;
    // 24-bit and 8-bit palette files are written both bottom-up and top-down, and each must read
    // the same pixels.
    for (bool topDown : {false, true}) {
        const std::string dir = topDown ? " top-down" : " bottom-up";
        cases.push_back({"24-bit" + dir, MakeBmp(w, h, 24, topDown, {}, [&](int x, int y) { return at(rgb, x, y); }),
                         [&](int x, int y) { return meanRgb(at(rgb, x, y)); }});
        cases.push_back({"8-bit palette" + dir, MakeBmp(w, h, 8, topDown, pal, [&](int x, int y) { return at(idx, x, y); }),
                         [&](int x, int y) { const TPal c = pal[at(idx, x, y)]; return meanOf(c.R, c.G, c.B); }});
    }
    // A 16-entry and a 2-entry palette taken from the start of the large one; indices are masked
    // to fit them.
    const std::vector<TPal> pal16(pal.begin(), pal.begin() + 16), pal2(pal.begin(), pal.begin() + 2);
    cases.push_back({"4-bit palette", MakeBmp(w, h, 4, false, pal16, [&](int x, int y) { return at(idx, x, y) & 15; }),
                     [&](int x, int y) { const TPal c = pal16[at(idx, x, y) & 15]; return meanOf(c.R, c.G, c.B); }});
    cases.push_back({"1-bit palette", MakeBmp(w, h, 1, false, pal2, [&](int x, int y) { return at(idx, x, y) & 1; }),
                     [&](int x, int y) { const TPal c = pal2[at(idx, x, y) & 1]; return meanOf(c.R, c.G, c.B); }});
    // 32 bits: the fourth byte (alpha or padding) is ignored.
    cases.push_back({"32-bit", MakeBmp(w, h, 32, false, {}, [&](int x, int y) { return at(rgb, x, y) | (at(idx, x, y) << 24); }),
                     [&](int x, int y) { return meanRgb(at(rgb, x, y)); }});
    // With compression 0 the 16-bit word is read as 5 bits each of red, green and blue from bit 14
    // down; the values keep bit 15 at 0.
    cases.push_back({"16-bit 555", MakeBmp(w, h, 16, false, {}, [&](int x, int y) { return at(rgb, x, y) & 0x7FFF; }),
                     [&](int x, int y) {
                         const std::uint32_t v = at(rgb, x, y) & 0x7FFF;
                         return meanOf(scale(v >> 10, 31), scale((v >> 5) & 31, 31), scale(v & 31, 31));
                     }});
    // Compression 3 with masks for red, green and blue gives the 5-6-5 layout, green's 6 bits
    // scaled by 63.
    cases.push_back({"16-bit 565 bit fields",
                     MakeBmp(w, h, 16, false, {}, [&](int x, int y) { return at(rgb, x, y) & 0xFFFF; }, 3, {0xF800, 0x07E0, 0x001F}),
                     [&](int x, int y) {
                         const std::uint32_t v = at(rgb, x, y) & 0xFFFF;
                         return meanOf(scale(v >> 11, 31), scale((v >> 5) & 63, 63), scale(v & 31, 31));
                     }});
    // Version 5 header: masks in the header, the alpha channel ignored.
    cases.push_back({"32-bit version 5 bit fields",
                     MakeBmp(w, h, 32, true, {}, [&](int x, int y) { return (at(rgb, x, y) << 8) | at(idx, x, y); }, 3,
                             {0xFF000000, 0x00FF0000, 0x0000FF00, 0x000000FF}, 124),
                     [&](int x, int y) { return meanRgb(at(rgb, x, y)); }});
    // Every case overwrites the same file b.bmp.
    for (const TCase& c : cases) {
        const std::string file = Path("b.bmp");
        WriteFile(file, c.Bytes);
        TBytes expected(std::size_t(w) * h);
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) expected[std::size_t(y) * w + x] = c.Gray(x, y);
        ExpectPixels(ReadGrayImage(file), w, h, expected, c.Name);
    }
}

// ---- PNM ----

TEST_F(ImageFileTest, PnmAllSixForms) {
    struct TCase { const char* Name; std::string Bytes; int W, H; TBytes Gray; };
    // A P4 row of 10 pixels takes 2 bytes, 6 bits of them padding. With maxval 1000, 300 and 800
    // read as 0 and 255, the ends of their own range, not 77 and 204 as scaling by maxval would
    // give.
    const TCase cases[] = {
        // PBM: 1 is black. Plain bits may run together; raw rows are byte-padded.
        {"P1", "P1\n# comment\n3 2\n1 0 1\n011\n", 3, 2, {0, 255, 0, 255, 0, 0}},
        {"P4", std::string("P4 10 2\n") + "\xA5\xC0\x0F\x40", 10, 2,
         {0, 255, 0, 255, 255, 0, 255, 0, 0, 0, 255, 255, 255, 255, 0, 0, 0, 0, 255, 0}},
        // PGM: scaled by maxval, halves up (maxval 10: 5 -> 127.5 -> 128).
        {"P2", "P2 3 1 10\n0 5 10\n", 3, 1, {0, 128, 255}},
        {"P5", std::string("P5 3 1 255\n") + std::string("\x00\x7F\xFF", 3), 3, 1, {0, 127, 255}},
        // PPM: the integer mean of the channels.
        {"P3", "P3 2 1 255\n10 20 31  255 255 254\n", 2, 1, {20, 254}},
        {"P6", std::string("P6\n2 1\n255\n") + "\x0A\x14\x1F\x01\x01\x02", 2, 1, {20, 1}},
        // 16-bit PPM: each channel scaled by maxval first (65535 * 255 / 65535 etc.).
        {"P6 16-bit", std::string("P6 1 1 65535\n") + std::string("\xFF\xFF\x00\x00\x80\x00", 6), 1, 1, {(255 + 0 + 128) / 3}},
        {"P2 16-bit", "P2 2 1 1000\n300 800\n", 2, 1, {0, 255}},
    };
    // All cases use the same name p.pnm, so the form is decided by content.
    for (const TCase& c : cases) {
        WriteFile(Path("p.pnm"), c.Bytes);
        ExpectPixels(ReadGrayImage(Path("p.pnm")), c.W, c.H, c.Gray, c.Name);
    }
}

// ---- broken and hostile files ----

TEST_F(ImageFileTest, BrokenFilesGiveAClearError) {
    // A valid PNG, JPEG and TIFF to cut short.
    WritePng(Path("ok.png"), 64, 64, PNG_COLOR_TYPE_RGB, 8, RandomSamples(64 * 64 * 3, 256, 3));
    TBytes jpegData(64 * 64 * 3);
    for (std::size_t i = 0; i < jpegData.size(); ++i) jpegData[i] = std::uint8_t(i * 7);
    WriteJpeg(Path("ok.jpg"), 64, 64, 3, jpegData, false);
    WriteJpeg(Path("okp.jpg"), 64, 64, 3, jpegData, true);
    TTiffSpec t;
    // One strip of 64 rows holds the whole image, so cutting the file in half cuts into the data.
    t.W = 64, t.H = 64, t.RowsPerStrip = 64;
    WriteTiff(Path("ok.tif"), {{t, RandomSamples(64 * 64, 256, 4)}});
    const std::string png = ReadFile(Path("ok.png")), jpg = ReadFile(Path("ok.jpg"));
    const std::string jpgp = ReadFile(Path("okp.jpg")), tif = ReadFile(Path("ok.tif"));
    // An 8 x 8 24-bit BMP from MakeBmp; offsets 18 and 30 are its width and compression fields.
    const std::string bmp = MakeBmp(8, 8, 24, false, {}, [](int, int) { return 0x102030u; });

    std::string rle = bmp;
    // 1 in the compression field, read as RLE8.
    rle[30] = 1;  // compression: RLE8
    std::string bmpZero = bmp;
    // Width 8 has only its low byte set, so zeroing it gives width 0.
    bmpZero[18] = 0;  // width 0

    struct TCase { const char* Name; std::string Bytes; std::string Reason; };
    // When content matches no format the extension chooses the message: j.png says not a PNG file,
    // l.dat unknown image format. v.tif declares 16,000,000 strip bytes with 16 present; t.pbm
    // holds a 2 among plain bits.
    const TCase cases[] = {
        {"a.png", png.substr(0, png.size() / 2), "truncated PNG data"},
        {"b.png", png.substr(0, 20), "truncated PNG data"},
        {"c.jpg", jpg.substr(0, jpg.size() / 2), "truncated JPEG data"},
        {"d.jpg", jpgp.substr(0, jpgp.size() / 2), "truncated JPEG data"},
        {"e.jpg", jpg.substr(0, 40), "truncated JPEG data"},
        {"f.bmp", bmp.substr(0, bmp.size() - 10), "truncated BMP data"},
        {"g.bmp", bmp.substr(0, 30), "truncated BMP data"},
        {"h.pgm", "P5 4 4 255\nabc", "truncated PNM data"},
        {"i.pgm", "P2 2 2 255\n1 2 3", "truncated PNM data"},
        {"j.png", "hello, world", "not a PNG file"},
        {"k.jpeg", "\xFF\xD9", "not a JPEG file"},
        {"l.dat", "hello, world", "unknown image format"},
        {"m.tif", "", "empty file"},
        {"n.bmp", rle, "unsupported BMP: RLE compression"},
        {"o.bmp", bmpZero, "invalid image size: 0 x 8"},
        {"p.pgm", "P5 0 5 255\n", "invalid image size: 0 x 5"},
        {"q.pgm", "P2 2 1 100\n50 101\n", "invalid PNM data: sample above maxval 100"},
        {"r.pgm", "P5 2 1 0\n\x01\x01", "invalid PNM header: maxval 0"},
        {"s.pgm", "P5 2 x 255\n\x01\x01", "invalid PNM header"},
        {"t.pbm", "P1 2 2 0 1 0 2", "invalid PNM data: not a bit"},
        {"u.tif", TinyTiff(8, 2, 16, 32, 3), "unsupported TIFF: 32-bit float samples"},
        // A declared strip far beyond the end of the file.
        {"v.tif", TinyTiff(4000, 4000, 4000u * 4000u), "too little data for a 4000 x 4000 TIFF image"},
        {"w.tif", tif.substr(0, tif.size() / 2), "invalid TIFF"},
    };
    for (const TCase& c : cases) {
        const std::string file = Path(c.Name);
        WriteFile(file, c.Bytes);
        try {
            ReadGrayImage(file);
            ADD_FAILURE() << c.Name << ": no error";
        } catch (const TImageError& e) {
            const std::string text = e.what();
            // rfind at 0 requires the message to begin with the path, a colon and the reason; any
            // detail after that is free.
            EXPECT_EQ(text.rfind(file + ": " + c.Reason, 0), 0u) << c.Name << ": " << text;
        }
    }
}

TEST_F(ImageFileTest, MissingFileAndFolder) {
    const std::string missing = Path("nothing.png");
    // The inner handler checks the exact message and rethrows, so EXPECT_THROW still sees the
    // TImageError.
    EXPECT_THROW({
        try { ReadGrayImage(missing); } catch (const TImageError& e) { EXPECT_EQ(std::string(e.what()), missing + ": file not found"); throw; }
    }, TImageError);
    // A folder throws rather than being read.
    EXPECT_THROW(ReadGrayImage(Temp.Path().string()), TImageError);
}

// Each format's own check of the declared size, before any data is read.
TEST_F(ImageFileTest, AbsurdSizesAreRefusedByName) {
    // A P5 header alone; no pixel data is needed, since the size is refused first.
    std::string pgm = "P5 70000 70000 255\n";
    const std::string bmp = MakeBmp(2, 2, 24, false, {}, [](int, int) { return 0u; });
    std::string bmpHuge = bmp;
    // Rewrites the little-endian width at 18 and height at 22 with 70000.
    for (int i : {18, 22}) {  // width and height: 70000 = 0x11170
        bmpHuge[i] = '\x70', bmpHuge[i + 1] = '\x11', bmpHuge[i + 2] = '\x01', bmpHuge[i + 3] = 0;
    }
    // JPEG: a 60000 x 60000 frame header (the format cannot say 70000).
    std::string jpeg = "\xFF\xD8";
    jpeg += std::string("\xFF\xC0\x00\x0B\x08\xEA\x60\xEA\x60\x01\x01\x11\x00", 13);
    jpeg += std::string("\xFF\xDA\x00\x08\x01\x01\x00\x00\x3F\x00", 10);
    // Sides above 65535 are refused by the side limit; the JPEG and the 40000 x 40000 PNG fall to
    // the pixel limit instead: 60000 * 60000 = 3.6e9 and 40000 * 40000 = 1.6e9, both above 1e9.
    const std::string side = " (limit 65535 pixels a side)";
    struct TCase { const char* Name; std::string Bytes; std::string Size; };
    const TCase cases[] = {
        {"a.png", PngHeaderOnly(70000, 70000, ""), "70000 x 70000" + side},
        {"b.pgm", pgm, "70000 x 70000" + side},
        {"c.bmp", bmpHuge, "70000 x 70000" + side},
        {"d.tif", TinyTiff(70000, 70000, 16), "70000 x 70000" + side},
        {"e.jpg", jpeg, "60000 x 60000 (limit 1000000000 pixels)"},
        // Within the side limit, beyond the pixel limit.
        {"f.png", PngHeaderOnly(40000, 40000, ""), "40000 x 40000 (limit 1000000000 pixels)"},
    };
    for (const TCase& c : cases) {
        WriteFile(Path(c.Name), c.Bytes);
        try {
            ReadGrayImage(Path(c.Name));
            ADD_FAILURE() << c.Name << ": no error";
        } catch (const TImageError& e) {
            EXPECT_EQ(std::string(e.what()), Path(c.Name) + ": image too large: " + c.Size) << c.Name;
        }
    }
}

// A JPEG whose frame header declares w x h over the data of a smaller picture.
std::string JpegDeclaring(std::string jpeg, std::uint16_t w, std::uint16_t h) {
    // Only the first SOF0 marker is edited, and the file must have one, as baseline files from
    // WriteJpeg do; after the marker come a 2-byte length and a 1-byte precision, so height sits
    // at +5 and width at +7, both big-endian.
    const std::size_t sof = jpeg.find("\xFF\xC0");  // the baseline frame header
    jpeg[sof + 5] = char(h >> 8), jpeg[sof + 6] = char(h & 0xFF);
    jpeg[sof + 7] = char(w >> 8), jpeg[sof + 8] = char(w & 0xFF);
    return jpeg;
}

// Decompression bombs: a declared size the data cannot describe is refused before
// decoding, corrupt data is an error rather than gray padding, and the pixel limit holds.
TEST_F(ImageFileTest, BombsAreRefusedBeforeDecoding) {
    // A 16 x 16 flat gray JPEG under 1000 bytes, whose frame header the cases rewrite.
    WriteJpeg(Path("small.jpg"), 16, 16, 1, TBytes(256, 128), false);
    const std::string small = ReadFile(Path("small.jpg"));
    ASSERT_LT(small.size(), 1000u);
    // The zlib stream of 100 zero bytes: a valid but tiny IDAT.
    const std::string z = [] {
        std::string out(64, '\0');
        uLongf n = out.size();
        const std::string row(100, '\0');
        compress(reinterpret_cast<Bytef*>(out.data()), &n, reinterpret_cast<const Bytef*>(row.data()), row.size());
        out.resize(n);
        return out;
    }();
    const std::string bytes = " bytes";
    struct TCase { const char* Name; std::string Bytes; std::int64_t Limit; std::string Reason; };
    // 16408 * 62991 = 1,033,556,328, above the default 1e9, so bomb.jpg is refused by size; with a
    // limit of 2e9 it passes that check and is refused because the file's bytes, counted in the
    // message, cannot describe that many blocks. big.png declares 9e8 pixels, within the limit,
    // and fails on its data.
    const TCase cases[] = {
        // The fuzzers' bomb: about 1000 bytes declaring 16408 x 62991 pixels.
        {"bomb.jpg", JpegDeclaring(small, 16408, 62991), DefaultMaxPixels,
         "image too large: 16408 x 62991 (limit 1000000000 pixels)"},
        {"bomb2.jpg", JpegDeclaring(small, 16408, 62991), 2000000000,
         "too little data for a 16408 x 62991 JPEG image: " + std::to_string(small.size()) + bytes},
        {"big.jpg", JpegDeclaring(small, 4096, 4096), DefaultMaxPixels, "too little data for a 4096 x 4096 JPEG image"},
        // Few enough blocks for the bytes, but the data ends early: corrupt, not padded.
        {"short.jpg", JpegDeclaring(small, 64, 64), DefaultMaxPixels, "corrupt JPEG data: "},
        {"big.png", PngHeaderOnly(30000, 30000, z), DefaultMaxPixels, "too little data for a 30000 x 30000 PNG image"},
        // The limit is a setting: at it a picture opens, above it not.
        {"limit.pgm", "P5 11 10 255\n" + std::string(110, '\x40'), 100, "image too large: 11 x 10 (limit 100 pixels)"},
    };
    for (const TCase& c : cases) {
        WriteFile(Path(c.Name), c.Bytes);
        try {
            ReadGrayImage(Path(c.Name), c.Limit);
            ADD_FAILURE() << c.Name << ": no error";
        } catch (const TImageError& e) {
            EXPECT_EQ(std::string(e.what()).rfind(Path(c.Name) + ": " + c.Reason, 0), 0u) << c.Name << ": " << e.what();
        }
    }
    // Exactly at the limit a picture opens: 10 x 10 = 100 and 16 x 16 = 256.
    WriteFile(Path("at.pgm"), "P5 10 10 255\n" + std::string(100, '\x40'));
    EXPECT_EQ(ReadGrayImage(Path("at.pgm"), 100).Pixels.size(), 100u);
    EXPECT_EQ(ReadGrayImage(Path("small.jpg"), 256).Pixels.size(), 256u);
}

// Files that declare a large image (allowed: under the limits) but carry only a few bytes
// must fail before memory for the whole image is taken. The check runs in a child process
// whose address space is capped well below the declared size.
TEST_F(ImageFileTest, LargeDeclaredSizeWithLittleDataFailsWithoutTheMemory) {
#if defined(__SANITIZE_ADDRESS__)
    // AddressSanitizer reserves a large shadow address space, which an address-space limit would
    // break.
    GTEST_SKIP() << "address space limits do not mix with AddressSanitizer";
#else
    // The same zlib stream of zeros as in the bombs test.
    const std::string z = [] {
        std::string out(64, '\0');
        uLongf n = out.size();
        const std::string row(100, '\0');  // a few filtered rows of zeros
        compress(reinterpret_cast<Bytef*>(out.data()), &n, reinterpret_cast<const Bytef*>(row.data()), row.size());
        out.resize(n);
        return out;
    }();
    std::string jpeg = "\xFF\xD8";
    jpeg += std::string("\xFF\xC2\x00\x0B\x08\x7D\x00\x7D\x00\x01\x01\x11\x00", 13);  // progressive 32000 x 32000
    jpeg += std::string("\xFF\xDA\x00\x08\x01\x01\x00\x00\x00\x00", 10);  // first DC scan
    jpeg += std::string("\xFF\xD9", 2);
    struct TCase { const char* Name; std::string Bytes; };
    const TCase cases[] = {
        {"a.png", PngHeaderOnly(32000, 32000, z)},
        {"b.tif", TinyTiff(32000, 32000, 32000u * 32000u)},
        {"c.jpg", jpeg},
    };
    for (const TCase& c : cases) {
        WriteFile(Path(c.Name), c.Bytes);
        const std::string file = Path(c.Name);
        // The statement runs in a child, so lowering RLIMIT_AS there leaves the test process
        // untouched. The first field of /proc/self/statm is the current size in pages, taken as
        // 4096 bytes each. The exit code reports the outcome: 0 for a TImageError not mentioning
        // memory, 2 if it does, 3 for another exception, 4 if the read succeeds.
        EXPECT_EXIT(
            {
                rlimit limit{};
                getrlimit(RLIMIT_AS, &limit);
                // Current use plus 300 MB; the declared image alone would need about 1 GB.
                std::ifstream statm("/proc/self/statm");
                std::size_t pages = 0;
                statm >> pages;
                limit.rlim_cur = pages * 4096 + (300u << 20);
                setrlimit(RLIMIT_AS, &limit);
                try {
                    ReadGrayImage(file);
                } catch (const TImageError& e) {
                    const std::string text = e.what();
                    // std::_Exit ends the child at once, without destructors or atexit handlers,
                    // so nothing afterwards can change the code.
                    std::_Exit(text.find("memory") == std::string::npos ? 0 : 2);
                } catch (...) {
                    std::_Exit(3);
                }
                std::_Exit(4);
            },
            ::testing::ExitedWithCode(0), "")
            << c.Name;
    }
#endif
}

}  // namespace
