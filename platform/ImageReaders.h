#pragma once
// Internal to the image reader: the per-format readers and the helpers they share.
// Every reader returns a TGrayImage or throws TImageError("<path>: <reason>").
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "platform/ImageFile.h"

namespace imagefile {

[[noreturn]] void Fail(const std::string& path, const std::string& reason);

// Rejects empty images ("invalid image size: W x H") and images beyond MaxImageSide a side
// or maxPixels in all ("image too large: W x H (limit ...)") before anything is allocated.
void CheckImageSize(const std::string& path, std::int64_t width, std::int64_t height, std::int64_t maxPixels);

// Rejects a declared size that fileBytes cannot hold when the format needs at least
// minBytes for it ("too little data for a W x H <format> image: N bytes").
void CheckDataBound(const std::string& path, const char* format, std::int64_t width, std::int64_t height,
                    double minBytes, std::int64_t fileBytes);

// Largest expansion of deflate data (PNG, TIFF): a 258-byte match in two bits.
inline constexpr double DeflateMaxRatio = 1032.0;

// Bytes left in the file from its current position (0 when the size cannot be told).
std::int64_t BytesLeft(std::FILE* file);

// The gray level of an 8-bit colour pixel: the plain integer mean of its channels.
inline std::uint8_t Gray3(unsigned r, unsigned g, unsigned b) {
    return static_cast<std::uint8_t>((r + g + b) / 3);
}

// Rows of an image collected while it is decoded, in storage of the whole declared size
// from the start: its pages are committed only as rows are written (BigAllocator.h), so a
// file that declares a huge size but carries little data fails long before much memory is
// taken, and no row is ever moved. Rows may be written in any order; all must be written
// before Take.
template <class T>
class TRowStore {
public:
    TRowStore(std::int32_t width, std::int32_t height)
        : Width(width), Total(static_cast<std::size_t>(width) * static_cast<std::size_t>(height)) {
        Data.reserve(Total);
    }

    T* Row(std::int32_t y) {
        const std::size_t needed = (static_cast<std::size_t>(y) + 1) * static_cast<std::size_t>(Width);
        if (needed > Data.size()) Data.resize(needed);
        return Data.data() + static_cast<std::size_t>(y) * static_cast<std::size_t>(Width);
    }

    TBigVector<T> Take() {
        Data.resize(Total);
        return std::move(Data);
    }

private:
    std::int32_t Width;
    std::size_t Total;
    TBigVector<T> Data;
};

// 16-bit gray to 8 bits by the linear min-max stretch
// v8 = ((v - lo)*510 + (hi - lo)) div (2*(hi - lo)), i.e. (v - lo)*255/(hi - lo) with halves
// rounded up; every pixel becomes 0 when hi = lo.
TGrayImage StretchToGray(std::int32_t width, std::int32_t height, const TBigVector<std::uint16_t>& values);

// The readers. The FILE-based ones get the file positioned at its first byte; the dispatcher
// owns and closes it.
TGrayImage ReadPng(const std::string& path, std::FILE* file, std::int64_t maxPixels);
TGrayImage ReadJpeg(const std::string& path, std::FILE* file, std::int64_t maxPixels);
TGrayImage ReadBmp(const std::string& path, std::FILE* file, std::int64_t maxPixels);
TGrayImage ReadPnm(const std::string& path, std::FILE* file, std::int64_t maxPixels);
// page: the TIFF directory to read (from 0); the result's PageCount counts them all.
TGrayImage ReadTiff(const std::string& path, std::int64_t maxPixels, std::int32_t page);
// The pages of a TIFF as ReadTiff counts them (its chain of directories, loops and
// absurd counts cut), without decoding any.
std::int32_t TiffPageCount(const std::string& path);
// An older format through ImageMagick (ImageMagick.h): coder names ImageMagick's reader
// ("TGA"), name the format in messages; firstOfSeveral reads only a file's first image.
TGrayImage ReadMagick(const std::string& path, const std::string& coder, const std::string& name,
                      std::int64_t maxPixels, bool firstOfSeveral);

}  // namespace imagefile
