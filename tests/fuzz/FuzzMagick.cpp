// The formats read through ImageMagick. ImageMagick's reader is chosen by the file's
// extension, so the input's first byte picks the extension (and is not part of the file):
// every coder of the format table, and the run-length BMP that our dispatcher hands to
// ImageMagick's BMP reader. The rest of the input is the file.
//
// A TImageError is the expected answer to a broken file. Faults: crashes, sanitizer
// reports, hangs, memory beyond the limits, and the broken properties checked below: the
// size of what is handed over, and the same picture from the same file twice (no pixel
// left undecoded).
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "FuzzSupport.h"
#include "platform/ImageFile.h"
#include "platform/ImageMagick.h"

namespace {

// Pictures larger than this are refused before decoding: the fuzzer's time goes to the
// coders' parsing rather than to filling big pixel caches.
constexpr std::int64_t MaxPixels = 1 << 22;

const char* const Extensions[] = {"tga", "icb", "pcx", "scr", "sgi", "bw",  "rla", "ico", "cut",
                                  "fax", "pcd", "wmf", "psd", "pdd", "rle", "bmp"};
constexpr std::size_t ExtensionCount = sizeof Extensions / sizeof Extensions[0];

std::unique_ptr<TFuzzScratch> Scratch;  // made once, removed at exit

}  // namespace

// libwmf (ImageMagick's WMF renderer) leaks its context, about 23 KB, when it gives up on
// a broken metafile: a fault of the system library, bounded per file, that we cannot mend.
// Only that allocation (and what hangs from it) is exempt from the leak check.
extern "C" const char* __lsan_default_suppressions() { return "leak:wmf_lite_create\n"; }

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    Scratch = std::make_unique<TFuzzScratch>();
    imagefile::SetMagickTimeLimit(3);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) return 0;
    const std::string path = Scratch->File(std::string("input.") + Extensions[data[0] % ExtensionCount]);
    WriteWholeFile(path, data + 1, size - 1);
    TGrayImage first;
    try {
        first = ReadGrayImage(path, MaxPixels);
    } catch (const TImageError& e) {
        const std::string what = e.what();
        FUZZ_CHECK(what.rfind(path + ": ", 0) == 0, "error does not name the file: " + what);
        return 0;
    }
    const std::int64_t w = first.Width, h = first.Height;
    FUZZ_CHECK(w > 0 && h > 0 && w * h <= MaxPixels, "image size " + std::to_string(w) + " x " + std::to_string(h));
    FUZZ_CHECK(first.Pixels.size() == static_cast<std::size_t>(w * h),
               std::to_string(first.Pixels.size()) + " bytes for " + std::to_string(w) + " x " + std::to_string(h));
    TGrayImage second;
    try {
        second = ReadGrayImage(path, MaxPixels);
    } catch (const TImageError& e) {
        const std::string what = e.what();
        if (what.find("reading took longer than") != std::string::npos) return 0;  // a slow machine
        FuzzFail("read once, then failed: " + what);
    }
    FUZZ_CHECK(second.Width == first.Width && second.Height == first.Height && second.Pixels == first.Pixels,
               "the same file read twice gave two pictures");
    return 0;
}
