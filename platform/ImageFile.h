#pragma once
#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "platform/BigAllocator.h"

// An image file read and converted to 8-bit gray, one byte per pixel, row-major.
// 8-bit images: gray = (r + g + b) div 3 of the stored colour channels (palette expanded,
// alpha ignored); one-channel images give r = g = b; 16-bit gray is min-max stretched,
// v8 = ((v - lo)*510 + (hi - lo)) div (2*(hi - lo)), all 0 when hi = lo. 16-bit colour takes
// the high byte of each channel (PPM: each channel scaled by its maxval), then the mean.
// Gray of 1, 2 or 4 bits and PGM/PPM with maxval < 255 are scaled to 0..255; bilevel images
// give 0 and 255 with the format's polarity (PBM: 1 is black).
// The physical size of one pixel as the file records it (a microscope's calibration), in
// metres along x and y; Source names where it was found ("OME-TIFF", "ImageJ", "TIFF
// resolution", "PNG pHYs").
struct TPixelSize {
    double X = 0.0;
    double Y = 0.0;
    std::string Source;
};

struct TGrayImage {
    std::int32_t Width = 0;
    std::int32_t Height = 0;
    TPixels Pixels;  // Width * Height bytes, row 0 first
    std::int32_t Page = 0;       // the page read, counted from 0
    std::int32_t PageCount = 1;  // pages in the file (the directories of a TIFF; 1 otherwise)
    std::optional<TPixelSize> PixelSize;  // when the file records one
};

// Raised when a file cannot be read; what() names the file and the reason,
// e.g. "/x/a.png: not a PNG file". Visible to modules, which raise it too.
class __attribute__((visibility("default"))) TImageError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Largest picture the reader makes unless told otherwise: one gigapixel.
inline constexpr std::int64_t DefaultMaxPixels = 1000000000;
// Longest side of any picture.
inline constexpr std::int64_t MaxImageSide = 65535;

// Reads PNG, JPEG, TIFF, BMP, PBM/PGM/PPM, chosen by the file's content; the older formats
// (TGA, PCX, SGI, RLA, ICO, CUT, FAX, PCD, WMF, EPS, PSD and their family extensions) through
// ImageMagick, the reader named by the extension alone, never guessed from the content;
// extensions nothing here reads are "unsupported format: NAME (why)". A reader never
// makes more pixels than its data can describe: a picture of more than maxPixels pixels
// ("image too large: W x H (limit N pixels)") or whose declared size the file is too small
// to hold, even at its format's best compression ("too little data for a W x H image"), is
// refused before anything is allocated for it or decoded.
// page: which page of a multi-page file (from 0); a page the file does not have is an error
// ("page 4 of 3 does not exist", pages counted from 1 in messages).
TGrayImage ReadGrayImage(const std::string& path, std::int64_t maxPixels = DefaultMaxPixels, std::int32_t page = 0);

// Pages in the file without decoding them: a TIFF's directories, 1 for any other file.
// The count follows the TIFF's directory chain as the TIFF reader does (loops and absurd counts
// cut). Raises TImageError when the file cannot be opened.
std::int32_t ImagePageCount(const std::string& path);

// Extensions (lower case, without the dot) the reader accepts, for open dialogs.
const std::vector<std::string>& SupportedImageExtensions();

