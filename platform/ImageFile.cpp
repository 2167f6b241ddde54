// Image file reading: the table of formats, the dispatch, and what the format readers share.
// Our own readers pick the format by the file's first bytes; the older formats go to
// ImageMagick, always to the one reader the extension names.
#include "platform/ImageFile.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <memory>
#include <new>
#include <system_error>

#include "platform/ImageMagick.h"
#include "platform/ImageReaders.h"


namespace {

using imagefile::Fail;

struct TFileCloser {
    void operator()(std::FILE* f) const { std::fclose(f); }
};

enum class TFormat { Unknown, Png, Jpeg, Tiff, Bmp, Pnm };

TFormat DetectFormat(const unsigned char* m, std::size_t n) {
    static const unsigned char png[8] = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A};
    if (n >= 8 && std::memcmp(m, png, 8) == 0) return TFormat::Png;
    if (n >= 3 && m[0] == 0xFF && m[1] == 0xD8 && m[2] == 0xFF) return TFormat::Jpeg;
    // Classic TIFF (42) and BigTIFF (43), either byte order.
    if (n >= 4 && ((m[0] == 'I' && m[1] == 'I' && (m[2] == 42 || m[2] == 43) && m[3] == 0) ||
                   (m[0] == 'M' && m[1] == 'M' && m[2] == 0 && (m[3] == 42 || m[3] == 43))))
        return TFormat::Tiff;
    if (n >= 2 && m[0] == 'B' && m[1] == 'M') return TFormat::Bmp;
    if (n >= 3 && m[0] == 'P' && m[1] >= '1' && m[1] <= '6' &&
        (m[2] == ' ' || m[2] == '\t' || m[2] == '\n' || m[2] == '\r' || m[2] == '#'))
        return TFormat::Pnm;
    return TFormat::Unknown;
}

// The image formats, one line per extension (lower case, without the dot). Content: our own
// readers, chosen by the file's first bytes (Name says what the extension promised when the
// content is none of them; a Coder here is read instead in that case: ".rle" is a run-length
// BMP or else a Utah RLE file). Magick: ImageMagick's reader Coder, never anything else.
// Nothing: no library here reads the format; Why says so.
enum class TReadBy { Content, Magick, Nothing };
struct TImageFormat {
    const char* Ext;
    const char* Name;
    TReadBy ReadBy;
    const char* Coder;
    bool FirstOfSeveral;  // the file may hold several images: only the first is read
    const char* Why;
};
constexpr TImageFormat Formats[] = {
    {"png", "PNG", TReadBy::Content, nullptr, false, nullptr},
    {"jpg", "JPEG", TReadBy::Content, nullptr, false, nullptr},
    {"jpeg", "JPEG", TReadBy::Content, nullptr, false, nullptr},
    {"jpe", "JPEG", TReadBy::Content, nullptr, false, nullptr},
    {"jfif", "JPEG", TReadBy::Content, nullptr, false, nullptr},
    {"tif", "TIFF", TReadBy::Content, nullptr, false, nullptr},
    {"tiff", "TIFF", TReadBy::Content, nullptr, false, nullptr},
    {"bmp", "BMP", TReadBy::Content, nullptr, false, nullptr},
    {"dib", "BMP", TReadBy::Content, nullptr, false, nullptr},
    {"rle", "RLE", TReadBy::Content, "RLE", false, nullptr},
    {"pbm", "PBM", TReadBy::Content, nullptr, false, nullptr},
    {"pgm", "PGM", TReadBy::Content, nullptr, false, nullptr},
    {"ppm", "PPM", TReadBy::Content, nullptr, false, nullptr},
    {"pnm", "PNM", TReadBy::Content, nullptr, false, nullptr},
    {"tga", "TGA", TReadBy::Magick, "TGA", false, nullptr},
    {"icb", "TGA", TReadBy::Magick, "TGA", false, nullptr},
    {"vda", "TGA", TReadBy::Magick, "TGA", false, nullptr},
    {"vst", "TGA", TReadBy::Magick, "TGA", false, nullptr},
    {"win", "TGA", TReadBy::Magick, "TGA", false, nullptr},
    {"pcx", "PCX", TReadBy::Magick, "PCX", false, nullptr},
    {"pcc", "PCX", TReadBy::Magick, "PCX", false, nullptr},
    {"scr", "PCX", TReadBy::Magick, "PCX", false, nullptr},
    {"sgi", "SGI", TReadBy::Magick, "SGI", false, nullptr},
    {"rgb", "SGI", TReadBy::Magick, "SGI", false, nullptr},
    {"rgba", "SGI", TReadBy::Magick, "SGI", false, nullptr},
    {"bw", "SGI", TReadBy::Magick, "SGI", false, nullptr},
    {"rla", "RLA", TReadBy::Magick, "RLA", false, nullptr},
    {"rpf", "RLA", TReadBy::Magick, "RLA", false, nullptr},
    {"ico", "ICO", TReadBy::Magick, "ICO", true, nullptr},
    {"cut", "CUT", TReadBy::Magick, "CUT", false, nullptr},
    {"fax", "FAX", TReadBy::Magick, "FAX", false, nullptr},
    {"pcd", "PCD", TReadBy::Magick, "PCD", false, nullptr},
    {"wmf", "WMF", TReadBy::Magick, "WMF", false, nullptr},
    {"eps", "EPS", TReadBy::Magick, "EPS", false, nullptr},
    {"psd", "PSD", TReadBy::Magick, "PSD", true, nullptr},
    {"pdd", "PSD", TReadBy::Magick, "PSD", true, nullptr},
    {"emf", "EMF", TReadBy::Nothing, nullptr, false, "ImageMagick reads enhanced metafiles only on Windows"},
    {"psp", "PSP", TReadBy::Nothing, nullptr, false, "ImageMagick has no Paint Shop Pro reader"},
    {"cel", "CEL", TReadBy::Nothing, nullptr, false, "ImageMagick has no Autodesk Animator reader"},
    {"pic", "PIC", TReadBy::Nothing, nullptr, false, "ImageMagick has no Autodesk Animator reader"},
};

std::string LowerExtension(const std::string& path) {
    std::string ext = std::filesystem::path(path).extension().string();
    std::transform(ext.begin(), ext.end(), ext.begin(), [](unsigned char c) { return std::tolower(c); });
    if (!ext.empty()) ext.erase(0, 1);
    return ext;
}

const TImageFormat* FindFormat(const std::string& ext) {
    for (const TImageFormat& format : Formats)
        if (ext == format.Ext) return &format;
    return nullptr;
}

// For a file whose content matches no reader: name the format its extension promises.
std::string UnknownFormatReason(const std::string& path) {
    const TImageFormat* format = FindFormat(LowerExtension(path));
    if (format != nullptr) return std::string("not a ") + format->Name + " file";
    return "unknown image format";
}

// What the file's first bytes say: one of our formats, a run-length BMP (which our BMP
// reader leaves to ImageMagick's), or none of ours.
enum class TContent { Ours, BmpRunLength, Other };
TContent PeekContent(const std::string& path) {
    std::unique_ptr<std::FILE, TFileCloser> file(std::fopen(path.c_str(), "rb"));
    if (!file) return TContent::Ours;  // the content readers report why it cannot be opened
    unsigned char head[34] = {};
    const std::size_t n = std::fread(head, 1, sizeof head, file.get());
    if (n == 0) return TContent::Ours;
    const TFormat format = DetectFormat(head, n);
    if (format == TFormat::Unknown) return TContent::Other;
    const auto le32 = [&head](int at) {
        return std::uint32_t(head[at]) | std::uint32_t(head[at + 1]) << 8 | std::uint32_t(head[at + 2]) << 16 |
               std::uint32_t(head[at + 3]) << 24;
    };
    // BITMAPINFOHEADER and later: compression 1 (RLE8) of 8-bit or 2 (RLE4) of 4-bit pixels.
    // Any other use of those codes is left to our reader, which refuses it.
    const unsigned bits = head[28] | head[29] << 8;
    if (format == TFormat::Bmp && n == sizeof head && le32(14) >= 40 &&
        ((le32(30) == 1 && bits == 8) || (le32(30) == 2 && bits == 4)))
        return TContent::BmpRunLength;
    return TContent::Ours;
}

// Only a TIFF has pages; any other file has its one. Checked before anything is decoded.
void CheckOnePage(const std::string& path, std::int32_t page) {
    if (page != 0)
        Fail(path, "page " + std::to_string(std::int64_t(page) + 1) + " of 1 does not exist");
}

TGrayImage ReadByContent(const std::string& path, std::int64_t maxPixels, std::int32_t page) {
    std::error_code ec;
    const auto status = std::filesystem::status(path, ec);
    if (!std::filesystem::exists(status)) Fail(path, "file not found");
    if (std::filesystem::is_directory(status)) Fail(path, "is a folder, not an image file");

    std::unique_ptr<std::FILE, TFileCloser> file(std::fopen(path.c_str(), "rb"));
    if (!file) Fail(path, "cannot open file: " + std::generic_category().message(errno));
    unsigned char magic[8] = {};
    const std::size_t n = std::fread(magic, 1, sizeof magic, file.get());
    if (n == 0) Fail(path, "empty file");
    std::rewind(file.get());

    const TFormat format = DetectFormat(magic, n);
    if (format != TFormat::Tiff && format != TFormat::Unknown) CheckOnePage(path, page);
    switch (format) {
        case TFormat::Png: return imagefile::ReadPng(path, file.get(), maxPixels);
        case TFormat::Jpeg: return imagefile::ReadJpeg(path, file.get(), maxPixels);
        case TFormat::Bmp: return imagefile::ReadBmp(path, file.get(), maxPixels);
        case TFormat::Pnm: return imagefile::ReadPnm(path, file.get(), maxPixels);
        case TFormat::Tiff:
            file.reset();  // libtiff opens the file itself
            return imagefile::ReadTiff(path, maxPixels, page);
        case TFormat::Unknown: break;
    }
    Fail(path, UnknownFormatReason(path));
}

}  // namespace

TGrayImage ReadGrayImage(const std::string& path, std::int64_t maxPixels, std::int32_t page) {
    try {
        if (page < 0) Fail(path, "page " + std::to_string(std::int64_t(page) + 1) + " does not exist");
        const TImageFormat* format = FindFormat(LowerExtension(path));
        if (format != nullptr && format->ReadBy == TReadBy::Nothing)
            Fail(path, std::string("unsupported format: ") + format->Name + " (" + format->Why + ")");
        const char* coder = format != nullptr && format->ReadBy == TReadBy::Magick ? format->Coder : nullptr;
        const char* name = coder != nullptr ? format->Name : nullptr;
        const bool firstOfSeveral = coder != nullptr && format->FirstOfSeveral;
        if (coder == nullptr) {
            const TContent content = PeekContent(path);
            if (content == TContent::BmpRunLength) {
                coder = "BMP";
                name = "BMP";
            } else if (content == TContent::Other && format != nullptr && format->Coder != nullptr) {
                coder = format->Coder;
                name = format->Coder;
            }
        }
        if (coder == nullptr) return ReadByContent(path, maxPixels, page);
        std::error_code ec;
        const auto status = std::filesystem::status(path, ec);
        if (!std::filesystem::exists(status)) Fail(path, "file not found");
        if (std::filesystem::is_directory(status)) Fail(path, "is a folder, not an image file");
        CheckOnePage(path, page);
        return imagefile::ReadMagick(path, coder, name, maxPixels, firstOfSeveral);
    } catch (const std::bad_alloc&) {
        Fail(path, "not enough memory to read the image");
    } catch (const std::length_error&) {
        Fail(path, "not enough memory to read the image");
    }
}

std::int32_t ImagePageCount(const std::string& path) {
    std::unique_ptr<std::FILE, TFileCloser> file(std::fopen(path.c_str(), "rb"));
    if (!file) Fail(path, "cannot open file: " + std::generic_category().message(errno));
    unsigned char magic[8] = {};
    const std::size_t n = std::fread(magic, 1, sizeof magic, file.get());
    // Only a TIFF has pages; counting them decodes nothing.
    return DetectFormat(magic, n) == TFormat::Tiff ? imagefile::TiffPageCount(path) : 1;
}

const std::vector<std::string>& SupportedImageExtensions() {
    // ImageMagick's formats only where its security policy and outside programs let it read.
    static const std::vector<std::string> extensions = [] {
        std::vector<std::string> list;
        for (const TImageFormat& format : Formats) {
            if (format.ReadBy == TReadBy::Nothing) continue;
            if (format.ReadBy == TReadBy::Magick && !imagefile::MagickUnavailableReason(format.Coder).empty()) continue;
            list.push_back(format.Ext);
        }
        return list;
    }();
    return extensions;
}
