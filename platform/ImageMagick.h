#pragma once
// The older formats of the image pack, read through ImageMagick 6 (Magick++/MagickCore).
//
// Hardening: the caller always names the reader (ImageMagick's "coder", e.g. "TGA") from
// the file's extension and only coders of the format table are ever named; ImageMagick
// never chooses a reader from the file's content. Before anything is decoded ImageMagick's
// resource limits are set once for the process (width and height at most MaxImageSide,
// pixel-cache memory, memory-mapped and disk caches capped, at most 64 frames in a list),
// the file is pinged so that a declared size beyond maxPixels is refused, and every read
// runs under a deadline. The system's ImageMagick security policy (policy.xml) still holds
// and can only lower these limits or deny a coder; a denied coder gives an error that says
// so. Initialised once, safe to call from several threads at once.
#include <cstdint>
#include <string>

#include "platform/ImageFile.h"

namespace imagefile {

// Seconds one read may take before it is stopped with "reading took longer than N s".
inline constexpr int DefaultMagickSeconds = 30;

// Why the coder cannot read on this machine, or "" when it can: denied by the security
// policy, or needing an outside program that is not installed (EPS: Ghostscript, "gs").
std::string MagickUnavailableReason(const std::string& coder);

// Sets the deadline of every later read (seconds, at least 1); for tests and fuzzing.
void SetMagickTimeLimit(int seconds);

}  // namespace imagefile
