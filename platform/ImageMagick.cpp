// The ImageMagick reader: one coder named by the caller, resource limits set before any
// decoding, a deadline per read, and the pixels converted to gray by the same rules as the
// other readers (ImageFile.h). Built as the module libmorvex-magick.so, which the core loads
// on first use (MagickModule.cpp); only the Morvex* functions at the end are exported.
#include "platform/ImageMagick.h"

#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <mutex>
#include <vector>

#include <Magick++.h>

#include "platform/ImageReaders.h"
#include "platform/Modules.h"

namespace imagefile {
namespace {

namespace MC = MagickCore;

std::atomic<int> TimeLimitSeconds{DefaultMagickSeconds};

// ImageMagick 6 has a "time" resource too, but exceeding it is a fatal error that ends the
// process, and it counts from the process's first pixel cache rather than per image; the
// deadline is therefore our own, checked by the progress monitor every coder calls per row.
void Initialise() {
    static std::once_flag once;
    std::call_once(once, [] {
        Magick::InitializeMagick(nullptr);
        Magick::ResourceLimits::width(static_cast<MC::MagickSizeType>(MaxImageSide));
        Magick::ResourceLimits::height(static_cast<MC::MagickSizeType>(MaxImageSide));
        Magick::ResourceLimits::area(static_cast<MC::MagickSizeType>(DefaultMaxPixels));
        Magick::ResourceLimits::memory(MC::MagickSizeType(1) << 30);  // 1 GiB of pixel cache in memory
        Magick::ResourceLimits::map(MC::MagickSizeType(1) << 30);     // then 1 GiB memory-mapped
        Magick::ResourceLimits::disk(0);                              // never a pixel cache on disk
        Magick::ResourceLimits::listLength(64);
        // The core runs several reads at once in its own threads; ImageMagick's OpenMP
        // threads inside each would only compete with them.
        Magick::ResourceLimits::thread(1);
    });
}

struct TImageInfoFree {
    void operator()(MC::ImageInfo* p) const { MC::DestroyImageInfo(p); }
};
struct TImageFree {
    void operator()(MC::Image* p) const { MC::DestroyImageList(p); }
};
struct TExceptionFree {
    void operator()(MC::ExceptionInfo* p) const { MC::DestroyExceptionInfo(p); }
};
using TImageInfoPtr = std::unique_ptr<MC::ImageInfo, TImageInfoFree>;
using TImagePtr = std::unique_ptr<MC::Image, TImageFree>;
using TExceptionPtr = std::unique_ptr<MC::ExceptionInfo, TExceptionFree>;

struct TDeadline {
    std::chrono::steady_clock::time_point End;
    bool Expired = false;
};

// Called by the coders while they decode; returning false makes them stop.
MC::MagickBooleanType Monitor(const char*, const MC::MagickOffsetType, const MC::MagickSizeType, void* data) {
    auto* deadline = static_cast<TDeadline*>(data);
    if (std::chrono::steady_clock::now() > deadline->End) deadline->Expired = true;
    return deadline->Expired ? MC::MagickFalse : MC::MagickTrue;
}

// ImageMagick's message without its decoration: it comes as "reason `file' @ module/line",
// and the file is named by our own message already.
std::string MagickMessage(const MC::ExceptionInfo* e) {
    std::string text = e->reason != nullptr && *e->reason != '\0' ? e->reason : "unknown ImageMagick error";
    for (const char* cut : {" `", " @ "}) {
        const std::size_t at = text.find(cut);
        if (at != std::string::npos && at > 0) text.erase(at);
    }
    if (e->description != nullptr && *e->description != '\0' && e->description[0] != '`')
        text += std::string(" (") + e->description + ")";
    return text;
}

// Whether an SGI file holds gray (one channel, or gray and alpha): ImageMagick reads those
// as RGB and would lose the difference between 16-bit gray and 16-bit colour. The header:
// magic 474, storage, bytes per sample, dimension, x size, y size, z size (big-endian).
bool SgiIsGray(const std::string& path) {
    std::FILE* file = std::fopen(path.c_str(), "rb");
    if (file == nullptr) return false;
    unsigned char h[12] = {};
    const std::size_t n = std::fread(h, 1, sizeof h, file);
    std::fclose(file);
    if (n < sizeof h || h[0] != 0x01 || h[1] != 0xDA) return false;
    const unsigned dimension = h[4] << 8 | h[5];
    const unsigned z = h[10] << 8 | h[11];
    return dimension < 3 || z == 1 || z == 2;
}

bool IsExecutableOnPath(const char* name) {
    const char* env = std::getenv("PATH");
    const std::string paths = env != nullptr ? env : "/usr/bin:/bin";
    std::size_t start = 0;
    while (start <= paths.size()) {
        std::size_t end = paths.find(':', start);
        if (end == std::string::npos) end = paths.size();
        const std::string dir = end > start ? paths.substr(start, end - start) : ".";
        if (::access((dir + "/" + name).c_str(), X_OK) == 0) return true;
        start = end + 1;
    }
    return false;
}

// The gray picture of a decoded image, by the rules of ImageFile.h: the integer mean of the
// high bytes of red, green and blue (gray of 9 to 16 bits min-max stretched instead); the
// opacity is never looked at. ImageMagick holds every sample as 16 bits, v * 65535 / max, so
// the high byte is the value itself for 8-bit samples and the exact scaling to 0..255 for
// 1, 2 and 4 bits; colours it computes (YCC, CMYK to RGB) are cut like 16-bit colour.
TGrayImage ToGray(const std::string& path, const std::string& name, bool grayFile, MC::Image* image) {
    const auto width = static_cast<std::int32_t>(image->columns);
    const auto height = static_cast<std::int32_t>(image->rows);
    const std::size_t depth = image->depth;
    if (depth > 16) Fail(path, "unsupported " + name + ": " + std::to_string(depth) + "-bit samples");
    TExceptionPtr exception(MC::AcquireExceptionInfo());

    // Colour models other than RGB and gray (PSD's CMYK and Lab, Photo CD's YCC) become sRGB
    // the way ImageMagick itself converts them.
    const MC::ColorspaceType space = image->colorspace;
    const bool gray = grayFile || space == MC::GRAYColorspace || space == MC::Rec601LumaColorspace ||
                      space == MC::Rec709LumaColorspace;
    if (!gray && space != MC::sRGBColorspace && space != MC::RGBColorspace && space != MC::TransparentColorspace &&
        space != MC::UndefinedColorspace) {
        if (MC::TransformImageColorspace(image, MC::sRGBColorspace) == MC::MagickFalse)
            Fail(path, "cannot convert the " + name + " colours to RGB");
    }

    const std::size_t w = static_cast<std::size_t>(width);
    TGrayImage out;
    out.Width = width;
    out.Height = height;
    const bool wide = depth > 8;
    if (gray && wide) {
        TBigVector<std::uint16_t> values(w * static_cast<std::size_t>(height));
        for (std::int32_t y = 0; y < height; ++y) {
            const MC::PixelPacket* p = MC::GetVirtualPixels(image, 0, y, w, 1, exception.get());
            if (p == nullptr) Fail(path, "cannot read the decoded " + name + " pixels");
            for (std::size_t x = 0; x < w; ++x) values[static_cast<std::size_t>(y) * w + x] = p[x].red;
        }
        TGrayImage stretched = StretchToGray(width, height, values);
        out.Pixels = std::move(stretched.Pixels);
        return out;
    }
    out.Pixels.resize(w * static_cast<std::size_t>(height));
    for (std::int32_t y = 0; y < height; ++y) {
        const MC::PixelPacket* p = MC::GetVirtualPixels(image, 0, y, w, 1, exception.get());
        if (p == nullptr) Fail(path, "cannot read the decoded " + name + " pixels");
        std::uint8_t* row = out.Pixels.data() + static_cast<std::size_t>(y) * w;
        for (std::size_t x = 0; x < w; ++x) row[x] = Gray3(p[x].red >> 8, p[x].green >> 8, p[x].blue >> 8);
    }
    return out;
}

}  // namespace

void SetMagickTimeLimit(int seconds) { TimeLimitSeconds = seconds < 1 ? 1 : seconds; }

std::string MagickUnavailableReason(const std::string& coder) {
    Initialise();
    if (MC::IsRightsAuthorized(MC::CoderPolicyDomain, MC::ReadPolicyRights, coder.c_str()) == MC::MagickFalse)
        return "reading " + coder + " is disabled by ImageMagick's security policy (policy.xml)";
    TExceptionPtr exception(MC::AcquireExceptionInfo());
    const MC::MagickInfo* info = MC::GetMagickInfo(coder.c_str(), exception.get());
    if (info == nullptr || info->decoder == nullptr) return "this ImageMagick has no " + coder + " reader";
    // PostScript is rendered by Ghostscript, an outside program.
    if ((coder == "EPS" || coder == "PS") && !IsExecutableOnPath("gs"))
        return "reading " + coder + " needs Ghostscript (the program gs), which is not installed";
    return "";
}

TGrayImage ReadMagick(const std::string& path, const std::string& coder, const std::string& name,
                      std::int64_t maxPixels, bool firstOfSeveral) {
    Initialise();
    const std::string unavailable = MagickUnavailableReason(coder);
    if (!unavailable.empty()) Fail(path, "cannot read " + name + ": " + unavailable);

    TImageInfoPtr info(MC::CloneImageInfo(nullptr));
    // "CODER:path" names the reader; nothing is guessed from the content or the extension.
    const std::string spec = coder + ":" + path;
    if (spec.size() >= MaxTextExtent) Fail(path, "path too long for ImageMagick");
    MC::CopyMagickString(info->filename, spec.c_str(), MaxTextExtent);
    if (firstOfSeveral) {
        // Files of several images (icons, Photoshop layers): only the first, which for PSD
        // is the flattened picture.
        info->scene = 0;
        info->number_scenes = 1;
    }
    // A Photoshop file's flattened picture is taken as stored: ImageMagick would otherwise
    // "unblend" its colours from white by the alpha channel, which the gray rules ignore.
    if (coder == "PSD") MC::SetImageOption(info.get(), "psd:alpha-unblend", "off");
    TDeadline deadline{std::chrono::steady_clock::now() + std::chrono::seconds(TimeLimitSeconds.load()), false};
    MC::SetImageInfoProgressMonitor(info.get(), Monitor, &deadline);
    const auto fail = [&](const MC::ExceptionInfo* e) {
        if (deadline.Expired) Fail(path, "reading took longer than " + std::to_string(TimeLimitSeconds.load()) + " s");
        // Refusals by the limits: the resource errors, the pixel cache's, and a size or a
        // frame count beyond the limit (which ImageMagick files under image errors).
        const std::string message = MagickMessage(e);
        if (e->severity == MC::ResourceLimitError || e->severity == MC::CacheError ||
            message.find("exceeds limit") != std::string::npos)
            Fail(path, "cannot read " + name + ": beyond ImageMagick's resource limits (" + message + ")");
        Fail(path, "not a readable " + name + " file: " + message);
    };

    // The declared size first: a picture beyond the limits is refused before decoding.
    {
        TExceptionPtr exception(MC::AcquireExceptionInfo());
        TImagePtr pinged(MC::PingImage(info.get(), exception.get()));
        if (!pinged || exception->severity >= MC::ErrorException) fail(exception.get());
        CheckImageSize(path, static_cast<std::int64_t>(pinged->columns), static_cast<std::int64_t>(pinged->rows),
                       maxPixels);
    }
    MC::CopyMagickString(info->filename, spec.c_str(), MaxTextExtent);
    TExceptionPtr exception(MC::AcquireExceptionInfo());
    TImagePtr image(MC::ReadImage(info.get(), exception.get()));
    // Damaged data is an error even where ImageMagick would hand over what it decoded.
    if (!image || deadline.Expired || exception->severity >= MC::ErrorException ||
        exception->severity == MC::CorruptImageWarning)
        fail(exception.get());
    CheckImageSize(path, static_cast<std::int64_t>(image->columns), static_cast<std::int64_t>(image->rows), maxPixels);
    return ToGray(path, name, coder == "SGI" && SgiIsGray(path), image.get());
}

}  // namespace imagefile

MORVEX_MODULE_EXPORT void MorvexMagickRead(const std::string& path, const std::string& coder, const std::string& name,
                                           std::int64_t maxPixels, bool firstOfSeveral, TGrayImage& image) {
    image = imagefile::ReadMagick(path, coder, name, maxPixels, firstOfSeveral);
}

MORVEX_MODULE_EXPORT void MorvexMagickUnavailableReason(const std::string& coder, std::string& reason) {
    reason = imagefile::MagickUnavailableReason(coder);
}

MORVEX_MODULE_EXPORT void MorvexMagickTimeLimit(int seconds) { imagefile::SetMagickTimeLimit(seconds); }
