// The core's side of the ImageMagick reader: ImageMagick lives in the module
// libmorvex-magick.so (ImageMagick.cpp), loaded the first time an older format is read or
// asked about.
#include <cstdint>
#include <string>

#include "platform/ImageMagick.h"
#include "platform/ImageReaders.h"
#include "platform/Modules.h"

namespace imagefile {
namespace {

using TReadFunction = void (*)(const std::string&, const std::string&, const std::string&, std::int64_t, bool,
                               TGrayImage&);
using TReasonFunction = void (*)(const std::string&, std::string&);
using TLimitFunction = void (*)(int);

// Holds the module's three entry points, which are either all set or all null; Error is filled
// only in the null case.
struct TMagickModule {
    TReadFunction Read = nullptr;
    TReasonFunction Reason = nullptr;
    TLimitFunction Limit = nullptr;
    std::string Error;  // why there is none
};

const TMagickModule& Module() {
    // The lambda runs once, on the first call to any function below, and its outcome (success or
    // failure) is kept for the rest of the process.
    static const TMagickModule module = [] {
        TMagickModule m;
        std::string error;
        void* handle = LoadModule("libmorvex-magick.so", error);
        // ModuleFunction returns null for a null handle, so a failed load reaches the check below
        // with all three pointers null.
        m.Read = reinterpret_cast<TReadFunction>(ModuleFunction(handle, "MorvexMagickRead"));
        m.Reason = reinterpret_cast<TReasonFunction>(ModuleFunction(handle, "MorvexMagickUnavailableReason"));
        m.Limit = reinterpret_cast<TLimitFunction>(ModuleFunction(handle, "MorvexMagickTimeLimit"));
        // A partial set is dropped, so callers need to test only one pointer.
        if (!m.Read || !m.Reason || !m.Limit) {
            m.Read = nullptr;
            m.Reason = nullptr;
            m.Limit = nullptr;
            // A non-null handle means the file loaded but a symbol was absent; otherwise the
            // reason comes from LoadModule.
            m.Error = handle ? "the ImageMagick module lacks its functions" : "ImageMagick is not available: " + error;
        }
        return m;
    }();
    return module;
}

}  // namespace

TGrayImage ReadMagick(const std::string& path, const std::string& coder, const std::string& name,
                      std::int64_t maxPixels, bool firstOfSeveral) {
    const TMagickModule& m = Module();
    if (!m.Read) Fail(path, "cannot read " + name + ": " + m.Error);
    TGrayImage image;
    m.Read(path, coder, name, maxPixels, firstOfSeveral, image);
    return image;
}

std::string MagickUnavailableReason(const std::string& coder) {
    const TMagickModule& m = Module();
    // Without the module, the answer is the load error, whichever coder is asked about.
    if (!m.Reason) return m.Error;
    std::string reason;
    m.Reason(coder, reason);
    return reason;
}

void SetMagickTimeLimit(int seconds) {
    // Without the module, the limit is silently dropped.
    if (const TMagickModule& m = Module(); m.Limit) m.Limit(seconds);
}

}  // namespace imagefile
