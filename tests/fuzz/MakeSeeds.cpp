// Writes the image seeds of fuzz_image: one tiny picture (a few bright spots on a darker,
// slightly uneven background) in the layouts the readers handle, each file a few KB at most:
// multi-page TIFF and BigTIFF, and files that record a pixel size (OME-XML and ImageJ
// descriptions, TIFF resolution tags, PNG pHYs) among them.
//   morvex-fuzz-seeds FOLDER
// The files in tests/fuzz/corpus/fuzz_image/ named like "png-gray8.png" were made by it.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

// jpeglib.h needs size_t and FILE declared before it.
#include <jpeglib.h>
#include <png.h>
#include <tiffio.h>

namespace {

// Every seed is this one picture, 24 x 20; the smaller pages of the multi-page TIFFs are cut from
// its top-left corner.
constexpr int W = 24;
constexpr int H = 20;

struct TRgb {
    std::uint8_t R, G, B;
};

// The picture: spots of radius 2 to 3 at level ~200, background 40..55.
TRgb Pixel(int x, int y) {
    struct TSpot {
        int X, Y, R2;
    };
    // R2 is the squared radius, so {16, 6, 9} covers the pixels within 3 of (16, 6). At that
    // centre the colour is (190 + 16, 200, 210 - 6) = (206, 200, 204).
    static const TSpot spots[] = {{5, 5, 6}, {16, 6, 9}, {10, 14, 5}, {19, 15, 4}};
    for (const TSpot& s : spots)
        if ((x - s.X) * (x - s.X) + (y - s.Y) * (y - s.Y) <= s.R2)
            return {static_cast<std::uint8_t>(190 + x), 200, static_cast<std::uint8_t>(210 - y)};
    // (x * 7 + y * 3) % 16 lies in 0..15, so the background runs 40..55 with green 2 higher. For
    // example, x = 3, y = 2 gives 27 % 16 = 11, so the pixel is (51, 53, 51).
    const auto v = static_cast<std::uint8_t>(40 + (x * 7 + y * 3) % 16);
    return {v, static_cast<std::uint8_t>(v + 2), v};
}

// Integer mean of the three channels, truncated. The spot centre above gives 610 / 3 = 203.
std::uint8_t Gray(int x, int y) {
    const TRgb c = Pixel(x, y);
    return static_cast<std::uint8_t>((c.R + c.G + c.B) / 3);
}

// Always returns false, so callers can write "return Fail(...)" or "return ok || Fail(...)" and
// report and fail in one step.
bool Fail(const std::string& what) {
    std::fprintf(stderr, "morvex-fuzz-seeds: %s\n", what.c_str());
    return false;
}

// ---- PNG (libpng) ----

// phys: a pHYs chunk of 4,000,000 pixels per metre (0.25 µm pixels).
bool WritePng(const std::string& path, int colorType, int bits, bool interlaced, bool phys = false) {
    std::FILE* f = std::fopen(path.c_str(), "wb");
    if (f == nullptr) return Fail("cannot write " + path);
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    // All rows are packed in memory before libpng starts, so the write loop below only hands them
    // over.
    std::vector<std::vector<png_byte>> rows(H);
    std::vector<png_color> palette;
    // Sixteen gray levels 0, 17, ..., 255, so Gray / 17 maps 0..255 onto the indices 0..15. A gray
    // of 203 becomes index 11, which is level 187.
    for (int i = 0; i < 16; ++i) {
        const auto v = static_cast<png_byte>(i * 17);
        palette.push_back({v, v, v});
    }
    for (int y = 0; y < H; ++y) {
        std::vector<png_byte>& row = rows[y];
        for (int x = 0; x < W; ++x) {
            const TRgb c = Pixel(x, y);
            switch (colorType) {
                case PNG_COLOR_TYPE_RGB: row.insert(row.end(), {c.R, c.G, c.B}); break;
                case PNG_COLOR_TYPE_PALETTE: {
                    const int index = Gray(x, y) / 17;
                    // Two 4-bit indices per byte, the even x in the high nibble. Because W is
                    // even, each row ends on a whole byte (12 bytes).
                    if (x % 2 == 0) row.push_back(static_cast<png_byte>(index << 4));
                    else row.back() = static_cast<png_byte>(row.back() | index);
                    break;
                }
                default:
                    // The default branch serves the gray types. A 16-bit PNG sample is stored most
                    // significant byte first, so the gray value is the high byte and x * 9 (at
                    // most 207) is the low byte.
                    if (bits == 16) row.insert(row.end(), {Gray(x, y), static_cast<png_byte>(x * 9)});
                    else row.push_back(Gray(x, y));
            }
        }
    }
    // libpng jumps back here when a later call fails. Both structs are then freed and the file
    // closed before reporting.
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        std::fclose(f);
        return Fail("libpng failed on " + path);
    }
    png_init_io(png, f);
    png_set_IHDR(png, info, W, H, bits, colorType, interlaced ? PNG_INTERLACE_ADAM7 : PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    if (colorType == PNG_COLOR_TYPE_PALETTE) png_set_PLTE(png, info, palette.data(), 16);
    if (phys) png_set_pHYs(png, info, 4000000, 4000000, PNG_RESOLUTION_METER);
    png_write_info(png, info);
    // Returns 7 for Adam7 and 1 otherwise. Each pass is given every full row, and libpng takes
    // from each row the pixels of that pass.
    const int passes = png_set_interlace_handling(png);
    for (int pass = 0; pass < passes; ++pass)
        for (int y = 0; y < H; ++y) png_write_row(png, rows[y].data());
    png_write_end(png, info);
    png_destroy_write_struct(&png, &info);
    return std::fclose(f) == 0 || Fail("cannot write " + path);
}

// ---- JPEG (libjpeg) ----

bool WriteJpeg(const std::string& path, bool color, bool progressive) {
    std::FILE* f = std::fopen(path.c_str(), "wb");
    if (f == nullptr) return Fail("cannot write " + path);
    jpeg_compress_struct c;
    jpeg_error_mgr err;
    // With libjpeg's standard error manager, a fatal error ends the process instead of returning
    // to this function.
    c.err = jpeg_std_error(&err);
    jpeg_create_compress(&c);
    jpeg_stdio_dest(&c, f);
    c.image_width = W;
    c.image_height = H;
    c.input_components = color ? 3 : 1;
    c.in_color_space = color ? JCS_RGB : JCS_GRAYSCALE;
    // jpeg_set_defaults reads in_color_space, so it must come after that field is set.
    jpeg_set_defaults(&c);
    jpeg_set_quality(&c, 75, TRUE);
    if (progressive) jpeg_simple_progression(&c);
    jpeg_start_compress(&c, TRUE);
    // One reused row buffer, cleared for each scanline and written one row at a time.
    std::vector<JSAMPLE> row;
    for (int y = 0; y < H; ++y) {
        row.clear();
        for (int x = 0; x < W; ++x) {
            const TRgb p = Pixel(x, y);
            if (color) row.insert(row.end(), {p.R, p.G, p.B});
            else row.push_back(Gray(x, y));
        }
        JSAMPROW rows[1] = {row.data()};
        jpeg_write_scanlines(&c, rows, 1);
    }
    jpeg_finish_compress(&c);
    jpeg_destroy_compress(&c);
    return std::fclose(f) == 0 || Fail("cannot write " + path);
}

// ---- TIFF (libtiff) ----

struct TTiffLayout {
    int Bits;         // 1, 8 or 16 per sample
    int Samples;      // 1 gray, 3 RGB
    int Compression;  // COMPRESSION_*
    int Tile;         // tile side, 0: strips of 8 rows
};

// The tags that give a page its pixel size: an ImageDescription (OME-XML, ImageJ) and the
// resolution tags (none when unit is 0).
struct TTiffScale {
    std::string Description;
    float Resolution;
    int Unit;
};

// One page: the top-left w x h of the picture in layout t.
bool WriteTiffPage(TIFF* tif, const TTiffLayout& t, int w, int h, const TTiffScale& scale) {
    // libtiff needs the tags in place before the first scanline or tile of the page is written.
    TIFFSetField(tif, TIFFTAG_IMAGEWIDTH, w);
    TIFFSetField(tif, TIFFTAG_IMAGELENGTH, h);
    TIFFSetField(tif, TIFFTAG_BITSPERSAMPLE, t.Bits);
    TIFFSetField(tif, TIFFTAG_SAMPLESPERPIXEL, t.Samples);
    // Bilevel pages use MINISWHITE, which matches pack setting the bit for dark pixels (gray <=
    // 120).
    TIFFSetField(tif, TIFFTAG_PHOTOMETRIC,
                 t.Samples == 3 ? PHOTOMETRIC_RGB : (t.Bits == 1 ? PHOTOMETRIC_MINISWHITE : PHOTOMETRIC_MINISBLACK));
    TIFFSetField(tif, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
    TIFFSetField(tif, TIFFTAG_COMPRESSION, t.Compression);
    if (!scale.Description.empty()) TIFFSetField(tif, TIFFTAG_IMAGEDESCRIPTION, scale.Description.c_str());
    if (scale.Unit != 0) {
        TIFFSetField(tif, TIFFTAG_XRESOLUTION, scale.Resolution);
        TIFFSetField(tif, TIFFTAG_YRESOLUTION, scale.Resolution);
        TIFFSetField(tif, TIFFTAG_RESOLUTIONUNIT, scale.Unit);
    }
    // One row of the picture in this layout, x0..x0+n-1 (zero past the page's edge).
    const auto pack = [&t, w, h](int y, int x0, int n) {
        std::vector<std::uint8_t> row;
        for (int x = x0; x < x0 + n; ++x) {
            const bool inside = x < w && y < h;
            const TRgb c = inside ? Pixel(x, y) : TRgb{0, 0, 0};
            const std::uint8_t g = inside ? Gray(x, y) : 0;
            if (t.Bits == 1) {
                // A new byte begins every 8 pixels counted from x0, filled most significant bit
                // first. A 24-pixel row packs into 3 bytes.
                if ((x - x0) % 8 == 0) row.push_back(0);
                if (g <= 120) row.back() = static_cast<std::uint8_t>(row.back() | (0x80 >> ((x - x0) % 8)));  // 1 is black
            } else if (t.Bits == 16) {
                row.insert(row.end(), {static_cast<std::uint8_t>(x * 11), g});  // little-endian samples
            } else if (t.Samples == 3) {
                row.insert(row.end(), {c.R, c.G, c.B});
            } else {
                row.push_back(g);
            }
        }
        return row;
    };
    bool ok = true;
    // Tiles are written in rows of tile origins. For the 16 x 16 RGB tiles on the 24 x 20 page the
    // origins are (0,0), (16,0), (0,16) and (16,16): four tiles of 768 bytes each.
    if (t.Tile > 0) {
        TIFFSetField(tif, TIFFTAG_TILEWIDTH, t.Tile);
        TIFFSetField(tif, TIFFTAG_TILELENGTH, t.Tile);
        for (int y0 = 0; y0 < h; y0 += t.Tile)
            for (int x0 = 0; x0 < w; x0 += t.Tile) {
                std::vector<std::uint8_t> tile;
                for (int y = y0; y < y0 + t.Tile; ++y) {
                    const std::vector<std::uint8_t> row = pack(y, x0, t.Tile);
                    tile.insert(tile.end(), row.begin(), row.end());
                }
                // TIFFWriteTile returns -1 on failure, so any non-negative result counts as
                // success.
                ok &= TIFFWriteTile(tif, tile.data(), static_cast<std::uint32_t>(x0), static_cast<std::uint32_t>(y0), 0, 0) >= 0;
            }
    } else {
        // With 8 rows per strip, 20 rows make 3 strips, the last one holding 4 rows.
        // TIFFWriteScanline returns 1 on success.
        TIFFSetField(tif, TIFFTAG_ROWSPERSTRIP, 8);
        for (int y = 0; y < h; ++y) {
            std::vector<std::uint8_t> row = pack(y, 0, w);
            ok &= TIFFWriteScanline(tif, row.data(), static_cast<std::uint32_t>(y), 0) == 1;
        }
    }
    return ok;
}

struct TTiffPage {
    TTiffLayout Layout;
    int Width, Height;
    TTiffScale Scale;
};

// mode "w": classic TIFF, "w8": BigTIFF.
bool WriteTiffPages(const std::string& path, const char* mode, const std::vector<TTiffPage>& pages) {
    // libtiff's mode "w8" makes a BigTIFF file, and "w" makes a classic one.
    TIFF* tif = TIFFOpen(path.c_str(), mode);
    if (tif == nullptr) return Fail("cannot write " + path);
    bool ok = true;
    for (const TTiffPage& page : pages) {
        ok &= WriteTiffPage(tif, page.Layout, page.Width, page.Height, page.Scale);
        // Each TIFFWriteDirectory closes the current page and starts the next, so the vector's
        // order is the file's page order.
        ok &= TIFFWriteDirectory(tif) == 1;
    }
    TIFFClose(tif);
    return ok || Fail("libtiff failed on " + path);
}

bool WriteTiff(const std::string& path, const TTiffLayout& t) {
    // A single page of the full picture, with no description and no resolution tags.
    return WriteTiffPages(path, "w", {{t, W, H, {"", 0.0f, 0}}});
}

// An OME-XML description of a two-page image, 0.25 x 0.5 µm pixels.
std::string OmeDescription() {
    // SizeX and SizeY follow W and H, and SizeT and PlaneCount are 2, to match the two full-size
    // pages this description is written with in main.
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>"
           "<OME xmlns=\"http://www.openmicroscopy.org/Schemas/OME/2016-06\"><Image ID=\"Image:0\" Name=\"seed\">"
           "<Pixels ID=\"Pixels:0\" DimensionOrder=\"XYZCT\" Type=\"uint8\" SizeX=\"" + std::to_string(W) +
           "\" SizeY=\"" + std::to_string(H) + "\" SizeZ=\"1\" SizeC=\"1\" SizeT=\"2\" "
           "PhysicalSizeX=\"0.25\" PhysicalSizeXUnit=\"\xC2\xB5m\" PhysicalSizeY=\"500\" PhysicalSizeYUnit=\"nm\">"
           "<Channel ID=\"Channel:0:0\" SamplesPerPixel=\"1\"/><TiffData IFD=\"0\" PlaneCount=\"2\"/>"
           "</Pixels></Image></OME>";
}

// ---- BMP and PNM (by hand: small formats) ----

void Put16(std::string& b, std::uint32_t v) {
    // Least significant byte first, as every BMP header field is stored.
    b += static_cast<char>(v & 0xFF);
    b += static_cast<char>((v >> 8) & 0xFF);
}
void Put32(std::string& b, std::uint32_t v) {
    Put16(b, v & 0xFFFF);
    Put16(b, v >> 16);
}

// bits 1 (two-colour palette), 8 (gray palette) or 24; rows bottom-up unless topDown.
std::string Bmp(int bits, bool topDown) {
    // 2 palette entries for 1 bit, 256 for 8 bits, and none for 24 bits.
    const std::uint32_t colours = bits == 24 ? 0 : (1u << bits);
    // Row length in bytes, rounded up to a multiple of 4. At 24 bits: (576 + 31) / 32 * 4 = 72. At
    // 8 bits: 24. At 1 bit: (24 + 31) / 32 * 4 = 4 bytes, of which 3 are used.
    const std::uint32_t stride = (static_cast<std::uint32_t>(W) * bits + 31) / 32 * 4;
    // The 14-byte file header, the 40-byte info header, and 4 bytes per palette entry. At 8 bits
    // this is 14 + 40 + 1024 = 1078.
    const std::uint32_t offset = 14 + 40 + colours * 4;
    std::string b = "BM";
    Put32(b, offset + stride * H);
    Put32(b, 0);
    Put32(b, offset);
    Put32(b, 40);
    Put32(b, W);
    // A negative height marks a top-down file. The cast keeps the two's complement bits of -H.
    Put32(b, static_cast<std::uint32_t>(topDown ? -H : H));
    Put16(b, 1);
    Put16(b, static_cast<std::uint32_t>(bits));
    Put32(b, 0);  // uncompressed
    Put32(b, stride * H);
    Put32(b, 2835);
    Put32(b, 2835);
    Put32(b, colours);
    Put32(b, 0);
    for (std::uint32_t i = 0; i < colours; ++i) {
        // Palette entries are blue, green, red, then a zero byte. The two-colour palette is black
        // then white, and the 256-entry one is a gray ramp.
        const auto v = static_cast<char>(bits == 1 ? i * 255 : i);
        b += {v, v, v, '\0'};
    }
    for (int k = 0; k < H; ++k) {
        // A bottom-up file stores the picture's last row first.
        const int y = topDown ? k : H - 1 - k;
        std::string row(stride, '\0');
        for (int x = 0; x < W; ++x) {
            const TRgb c = Pixel(x, y);
            if (bits == 24) {
                row[3 * x] = static_cast<char>(c.B);
                row[3 * x + 1] = static_cast<char>(c.G);
                row[3 * x + 2] = static_cast<char>(c.R);
            } else if (bits == 8) {
                row[x] = static_cast<char>(Gray(x, y));
            } else if (Gray(x, y) > 120) {
                row[x / 8] = static_cast<char>(row[x / 8] | (0x80 >> (x % 8)));
            }
        }
        b += row;
    }
    return b;
}

// P1..P6: plain (text) and raw forms of bitmap, graymap and pixmap.
std::string Pnm(int kind) {
    // Kinds 1..3 are the plain forms and 4..6 the raw ones of the same three forms, so kind 5 is a
    // raw graymap.
    const bool plain = kind <= 3;
    const int form = plain ? kind : kind - 3;  // 1 bitmap, 2 graymap, 3 pixmap
    std::string b = "P" + std::to_string(kind) + "\n# seed\n" + std::to_string(W) + " " + std::to_string(H) + "\n";
    // Only graymaps and pixmaps carry a maximum-value line; bitmaps have none.
    if (form != 1) b += "255\n";
    for (int y = 0; y < H; ++y) {
        std::uint8_t bits = 0;
        for (int x = 0; x < W; ++x) {
            const TRgb c = Pixel(x, y);
            const std::uint8_t g = Gray(x, y);
            if (form == 1) {
                const bool black = g <= 120;  // 1 is black
                if (plain) b += black ? "1 " : "0 ";
                else bits = static_cast<std::uint8_t>(bits | (black ? 0x80 >> (x % 8) : 0));
                // A byte is flushed after every eighth pixel or at the row's end, so a partial
                // last byte is zero-padded. With W = 24 each row takes exactly 3 bytes.
                if (!plain && (x % 8 == 7 || x == W - 1)) {
                    b += static_cast<char>(bits);
                    bits = 0;
                }
            } else if (form == 2) {
                if (plain) b += std::to_string(g) + " ";
                else b += static_cast<char>(g);
            } else if (plain) {
                b += std::to_string(c.R) + " " + std::to_string(c.G) + " " + std::to_string(c.B) + " ";
            } else {
                b += {static_cast<char>(c.R), static_cast<char>(c.G), static_cast<char>(c.B)};
            }
        }
        // The plain forms write one picture row per text line.
        if (plain) b += "\n";
    }
    return b;
}

bool WriteBytes(const std::string& path, const std::string& bytes) {
    std::FILE* f = std::fopen(path.c_str(), "wb");
    if (f == nullptr) return Fail("cannot write " + path);
    const bool ok = std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
    // The write result is kept so that the file is closed before the outcome is decided.
    return (std::fclose(f) == 0 && ok) || Fail("cannot write " + path);
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: morvex-fuzz-seeds FOLDER\n");
        return 2;
    }
    // FOLDER must already exist; files of the same names in it are overwritten.
    const std::string dir = std::string(argv[1]) + "/";
    // The &= chain keeps going after a failure, so every seed is attempted and each failure is
    // reported.
    bool ok = WritePng(dir + "png-gray8.png", PNG_COLOR_TYPE_GRAY, 8, false);
    ok &= WritePng(dir + "png-rgb8-interlaced.png", PNG_COLOR_TYPE_RGB, 8, true);
    ok &= WritePng(dir + "png-palette4.png", PNG_COLOR_TYPE_PALETTE, 4, false);
    ok &= WritePng(dir + "png-gray16.png", PNG_COLOR_TYPE_GRAY, 16, false);
    ok &= WritePng(dir + "png-gray8-phys.png", PNG_COLOR_TYPE_GRAY, 8, false, true);
    ok &= WriteJpeg(dir + "jpeg-gray.jpg", false, false);
    ok &= WriteJpeg(dir + "jpeg-rgb-progressive.jpg", true, true);
    ok &= WriteTiff(dir + "tiff-gray8-strips.tif", {8, 1, COMPRESSION_NONE, 0});
    ok &= WriteTiff(dir + "tiff-rgb8-lzw-tiles.tif", {8, 3, COMPRESSION_LZW, 16});
    ok &= WriteTiff(dir + "tiff-gray16-deflate.tif", {16, 1, COMPRESSION_ADOBE_DEFLATE, 0});
    ok &= WriteTiff(dir + "tiff-bilevel-packbits.tif", {1, 1, COMPRESSION_PACKBITS, 0});
    // Pages of different sizes and layouts; the pixel size from descriptions and tags.
    const TTiffScale noScale{"", 0.0f, 0};
    const TTiffLayout gray8{8, 1, COMPRESSION_NONE, 0}, gray16{16, 1, COMPRESSION_LZW, 0};
    const TTiffLayout rgb8{8, 3, COMPRESSION_ADOBE_DEFLATE, 16};
    // Three pages that differ in size, bit depth, compression and strip or tile layout.
    ok &= WriteTiffPages(dir + "tiff-pages3.tif", "w",
                         {{gray8, W, H, noScale}, {gray16, W - 8, H - 4, noScale}, {rgb8, W, H - 10, noScale}});
    ok &= WriteTiffPages(dir + "bigtiff-pages2.tif", "w8", {{gray8, W, H, noScale}, {rgb8, W - 5, H, noScale}});
    ok &= WriteTiffPages(dir + "tiff-ome-pages2.tif", "w",
                         {{gray8, W, H, {OmeDescription(), 10000.0f, RESUNIT_CENTIMETER}}, {gray8, W, H, noScale}});
    ok &= WriteTiffPages(dir + "tiff-imagej.tif", "w",
                         {{gray8, W, H, {"ImageJ=1.54f\nunit=micron\n", 4.0f, RESUNIT_NONE}}});
    ok &= WriteTiffPages(dir + "tiff-resolution-cm.tif", "w", {{gray8, W, H, {"", 40000.0f, RESUNIT_CENTIMETER}}});
    ok &= WriteBytes(dir + "bmp-gray8.bmp", Bmp(8, false));
    ok &= WriteBytes(dir + "bmp-rgb24-topdown.bmp", Bmp(24, true));
    ok &= WriteBytes(dir + "bmp-bilevel.bmp", Bmp(1, false));
    for (int kind = 1; kind <= 6; ++kind) {
        // Indexed by kind, so entry 0 is never used.
        static const char* const names[] = {"", "pbm-plain.pbm", "pgm-plain.pgm", "ppm-plain.ppm",
                                            "pbm-raw.pbm", "pgm-raw.pgm", "ppm-raw.ppm"};
        ok &= WriteBytes(dir + "pnm-" + names[kind], Pnm(kind));
    }
    // Exit code 0 when every file was written, 1 when any failed, and 2 for a wrong argument
    // count.
    return ok ? 0 : 1;
}
