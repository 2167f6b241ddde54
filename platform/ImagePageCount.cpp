// How many pages an image file holds, without decoding any of them: the directories of a
// TIFF (classic or BigTIFF), one for every other file. A batch that analyses every page
// learns the count this way before it hands the pages out.
#include <cstdio>
#include <memory>
#include <string>

#include "platform/ImageFile.h"
#include "platform/ImageReaders.h"

namespace {

bool IsTiff(const std::string& path) {
    std::unique_ptr<std::FILE, int (*)(std::FILE*)> file(std::fopen(path.c_str(), "rb"), std::fclose);
    if (!file) throw TImageError(path + ": cannot open file");
    unsigned char m[4] = {};
    if (std::fread(m, 1, 4, file.get()) != 4) return false;
    return (m[0] == 'I' && m[1] == 'I' && (m[2] == 42 || m[2] == 43) && m[3] == 0) ||
           (m[0] == 'M' && m[1] == 'M' && m[2] == 0 && (m[3] == 42 || m[3] == 43));
}

}  // namespace

std::int32_t ImagePageCount(const std::string& path) {
    return IsTiff(path) ? imagefile::TiffPageCount(path) : 1;
}
