#pragma once
// What the fuzz targets share: explicit checks that end the run as a crash libFuzzer
// records (the input is kept), a console sink that does the same for a fatal check, and
// scratch files.
#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "console/IConsoleSink.h"

// A broken property: the message on standard error, then abort(), which libFuzzer reports
// as a crash with the input that caused it.
[[noreturn]] inline void FuzzFail(const std::string& what) {
    std::fprintf(stderr, "\n==== fuzz check failed: %s\n", what.c_str());
    std::fflush(stderr);
    std::abort();
}

// The message is only built when the check fails.
#define FUZZ_CHECK(cond, what)                                                  \
    do {                                                                        \
        if (!(cond)) FuzzFail(std::string("(" #cond ") ") + std::string(what)); \
    } while (0)

// A console window that shows nothing. A fatal check would end the process with exit code
// 1 and no trace of the input; here the fatal report aborts instead, so the fuzzer keeps
// the input and the log's last line (the " FATAL: [id] ..." line) says which check fired.
class TFuzzSink final : public IConsoleSink {
public:
    void AppendLine(const std::string& line) override { LastLine = line; }
    void ColorLastLinePrefix(int, std::uint32_t) override {}
    void ShowWindow() override {}
    void HideWindow() override {}
    bool IsWindowVisible() const override { return false; }
    void ClearOutput() override {}
    void ShowFatalReport() override { FuzzFail("fatal check fired:" + LastLine); }
    void ProcessPendingMessages() override {}
    void RequestQuit(int) override {}

    std::string LastLine;
};

// A private folder under $TMPDIR (default /tmp), removed with the object.
class TFuzzScratch {
public:
    TFuzzScratch() {
        const char* tmp = std::getenv("TMPDIR");
        std::string pattern = std::string(tmp != nullptr && *tmp != '\0' ? tmp : "/tmp") + "/morvex-fuzz-XXXXXX";
        if (::mkdtemp(pattern.data()) == nullptr) FuzzFail("cannot make a scratch folder: " + pattern);
        Dir = pattern;
    }
    ~TFuzzScratch() {
        std::error_code ec;
        std::filesystem::remove_all(Dir, ec);
    }
    TFuzzScratch(const TFuzzScratch&) = delete;
    TFuzzScratch& operator=(const TFuzzScratch&) = delete;

    std::string File(const std::string& name) const { return (Dir / name).string(); }

private:
    std::filesystem::path Dir;
};

// An anonymous in-memory file that code reading by path sees through /proc/self/fd: no
// disk traffic per input, nothing left behind.
class TMemoryFile {
public:
    TMemoryFile() {
        Fd = ::memfd_create("morvex-fuzz", MFD_CLOEXEC);
        if (Fd < 0) FuzzFail("memfd_create failed");
        Path = "/proc/self/fd/" + std::to_string(Fd);
    }
    ~TMemoryFile() { ::close(Fd); }
    TMemoryFile(const TMemoryFile&) = delete;
    TMemoryFile& operator=(const TMemoryFile&) = delete;

    // Makes data the whole content of the file.
    void Assign(const std::uint8_t* data, std::size_t size) {
        if (::ftruncate(Fd, 0) != 0) FuzzFail("ftruncate failed");
        std::size_t done = 0;
        while (done < size) {
            const ssize_t n = ::pwrite(Fd, data + done, size - done, static_cast<off_t>(done));
            if (n <= 0) FuzzFail("pwrite failed");
            done += static_cast<std::size_t>(n);
        }
    }

    std::string Path;

private:
    int Fd = -1;
};

// Writes data as the whole content of the file at path.
inline void WriteWholeFile(const std::string& path, const std::uint8_t* data, std::size_t size) {
    std::FILE* f = std::fopen(path.c_str(), "wb");
    if (f == nullptr) FuzzFail("cannot write " + path);
    if (size > 0 && std::fwrite(data, 1, size, f) != size) FuzzFail("cannot write " + path);
    if (std::fclose(f) != 0) FuzzFail("cannot write " + path);
}
