/*
 * Writes new content to a hidden temporary file in the target's folder and renames it over the
 * target, so the target holds either its old or its new content. WriteAll loops until every byte
 * is stored. ReplaceFileContent records the first errno among write, chmod, sync, close and
 * rename, and removes the temporary file on any failure.
 */
#include "platform/FileReplace.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <vector>

namespace {

bool WriteAll(int fd, const std::string& text) {
    const char* p = text.data();
    std::size_t left = text.size();
    // write may store fewer bytes than asked, so the loop advances by what was stored; a call
    // interrupted by a signal is retried.
    while (left > 0) {
        const ssize_t n = ::write(fd, p, left);
        if (n < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        p += n;
        left -= static_cast<std::size_t>(n);
    }
    return true;
}

}  // namespace

bool ReplaceFileContent(const std::string& target, const std::string& content, mode_t mode, bool sync,
                        std::string& error) {
    const std::filesystem::path path(target);
    const std::filesystem::path folder = path.has_parent_path() ? path.parent_path() : std::filesystem::path(".");
    // mkstemp replaces the six X in tempName with a unique suffix, e.g. "a/b.txt" gives
    // "a/.b.txt." plus six characters.
    std::string tempName = (folder / ("." + path.filename().string() + ".XXXXXX")).string();
    const int fd = ::mkstemp(tempName.data());
    if (fd < 0) {
        error = std::strerror(errno);
        return false;
    }
    int err = 0;
    if (!WriteAll(fd, content) || ::fchmod(fd, mode) != 0 || (sync && ::fsync(fd) != 0)) err = errno;
    // A close failure is kept only when nothing failed before it, so the first cause is the one
    // reported.
    if (::close(fd) != 0 && err == 0) err = errno;
    if (err == 0 && ::rename(tempName.c_str(), target.c_str()) != 0) err = errno;
    if (err != 0) {
        ::unlink(tempName.c_str());
        error = std::strerror(err);
        return false;
    }
    return true;
}
