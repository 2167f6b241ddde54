// What the format readers share: the failure, the size checks and the 16-bit stretch.
// Also compiled into the ImageMagick module, which must not depend on the rest of the core.
#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "platform/ImageReaders.h"

namespace imagefile {

// Every reader failure goes through here, so each message has the form "path: reason".
void Fail(const std::string& path, const std::string& reason) {
    throw TImageError(path + ": " + reason);
}

void CheckImageSize(const std::string& path, std::int64_t width, std::int64_t height, std::int64_t maxPixels) {
    const std::string size = std::to_string(width) + " x " + std::to_string(height);
    // A zero or negative side is rejected first, so the later checks only ever see a real image.
    if (width <= 0 || height <= 0) Fail(path, "invalid image size: " + size);
    if (width > MaxImageSide || height > MaxImageSide)
        Fail(path, "image too large: " + size + " (limit " + std::to_string(MaxImageSide) + " pixels a side)");
    // The product is formed only after both sides have passed the MaxImageSide check.
    if (width * height > maxPixels)
        Fail(path, "image too large: " + size + " (limit " + std::to_string(maxPixels) + " pixels)");
}

void CheckDataBound(const std::string& path, const char* format, std::int64_t width, std::int64_t height,
                    double minBytes, std::int64_t fileBytes) {
    // The comparison is in doubles because minBytes is a quotient; a minBytes of 0 always passes.
    if (static_cast<double>(fileBytes) >= minBytes) return;
    Fail(path, "too little data for a " + std::to_string(width) + " x " + std::to_string(height) + " " + format +
                   " image: " + std::to_string(fileBytes) + " bytes");
}

std::int64_t BytesLeft(std::FILE* file) {
    const long here = std::ftell(file);
    // A stream that cannot tell or seek reports 0 bytes left.
    if (here < 0 || std::fseek(file, 0, SEEK_END) != 0) return 0;
    const long end = std::ftell(file);
    // Restores the position so the caller's reader continues from where it was.
    std::fseek(file, here, SEEK_SET);
    return end > here ? end - here : 0;
}

TGrayImage StretchToGray(std::int32_t width, std::int32_t height, const TBigVector<std::uint16_t>& values) {
    TGrayImage image;
    image.Width = width;
    image.Height = height;
    // Pixels start at 0, which is already the result for an empty or flat image.
    image.Pixels.assign(values.size(), 0);
    if (values.empty()) return image;
    const auto [minIt, maxIt] = std::minmax_element(values.begin(), values.end());
    const std::uint32_t lo = *minIt;
    const std::uint32_t range = *maxIt - lo;
    if (range == 0) return image;
    // One division per possible level rather than per pixel.
    std::vector<std::uint8_t> table(range + 1);
    for (std::uint32_t d = 0; d <= range; ++d)
        table[d] = static_cast<std::uint8_t>((d * 510 + range) / (2 * range));
    std::uint8_t* out = image.Pixels.data();
    // values[i] - lo always lies in 0..range, so the table index stays in bounds.
    for (std::size_t i = 0; i < values.size(); ++i) out[i] = table[values[i] - lo];
    return image;
}

}  // namespace imagefile
