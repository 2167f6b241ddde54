// Writes the whole-process benchmark's images, the same on every run (BenchImages' fixed
// seeds). The features are made bright (each level inverted) so that the band 120..255
// selects them, as a user with bright grains on a dark ground would set it.
//   morvex-bench-images DIR SIDE          dense.pgm, sparse.pgm and huge.pgm of SIDE x SIDE
//   morvex-bench-images DIR SIDE COUNT    batch-000.png ... : COUNT dense gray PNG images
#include <png.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "BenchImages.h"

namespace {

bool WritePgm(const std::string& path, const BenchImages::TImage& img) {
    std::FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) return false;
    std::fprintf(f, "P5\n%d %d\n255\n", img.Width, img.Height);
    std::string row(static_cast<std::size_t>(img.Width), '\0');
    bool ok = true;
    for (std::int32_t y = 0; y < img.Height && ok; ++y) {
        const std::uint8_t* src = img.Pixels.data() + static_cast<std::size_t>(y) * static_cast<std::size_t>(img.Width);
        for (std::int32_t x = 0; x < img.Width; ++x) row[static_cast<std::size_t>(x)] = static_cast<char>(255 - src[x]);
        ok = std::fwrite(row.data(), 1, row.size(), f) == row.size();
    }
    return std::fclose(f) == 0 && ok;
}

bool WritePng(const std::string& path, const BenchImages::TImage& img) {
    std::vector<std::uint8_t> inverted(img.Pixels.size());
    for (std::size_t i = 0; i < inverted.size(); ++i) inverted[i] = static_cast<std::uint8_t>(255 - img.Pixels[i]);
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    image.width = static_cast<png_uint_32>(img.Width);
    image.height = static_cast<png_uint_32>(img.Height);
    image.format = PNG_FORMAT_GRAY;
    const bool ok = png_image_write_to_file(&image, path.c_str(), 0, inverted.data(), img.Width, nullptr) != 0;
    png_image_free(&image);
    return ok;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 3 && argc != 4) {
        std::fprintf(stderr, "usage: %s DIR SIDE [COUNT]\n", argv[0]);
        return 2;
    }
    const std::string dir = argv[1];
    const int side = std::atoi(argv[2]);
    if (side < 16 || side > 20000) {
        std::fprintf(stderr, "SIDE must lie in 16..20000\n");
        return 2;
    }
    using BenchImages::TKind;
    if (argc == 4) {
        const int count = std::atoi(argv[3]);
        for (int i = 0; i < count; ++i) {
            char name[32];
            std::snprintf(name, sizeof name, "/batch-%03d.png", i);
            if (!WritePng(dir + name, BenchImages::Make(TKind::Dense, side, static_cast<std::uint64_t>(i) + 1))) return 1;
        }
        return 0;
    }
    const struct {
        TKind Kind;
        const char* Name;
    } kinds[] = {{TKind::Dense, "dense"}, {TKind::Sparse, "sparse"}, {TKind::Huge, "huge"}};
    for (const auto& k : kinds)
        if (!WritePgm(dir + "/" + k.Name + ".pgm", BenchImages::Make(k.Kind, side))) return 1;
    return 0;
}
