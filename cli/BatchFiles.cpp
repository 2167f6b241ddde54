/*
 * Implements the batch helpers for files and the terminal. They write whole files with the
 * process's usual file mode, make a mkdtemp working folder that is removed on destruction, redraw
 * a progress line on standard error, and install handlers that record stop signals. The signal
 * state is file-level global, so every TStopSignals object shares StopSignal and the handlers
 * saved in Previous.
 */
#include "cli/BatchFiles.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <stdexcept>
#include <vector>

#include "platform/FileReplace.h"

namespace fs = std::filesystem;

namespace {

volatile std::sig_atomic_t StopSignal = 0;
constexpr int StopSignals[] = {SIGINT, SIGTERM, SIGHUP};
struct sigaction Previous[3];

extern "C" void OnStopSignal(int signal) { StopSignal = signal; }

// Rounds to whole seconds and shows H:MM:SS from one hour up, M:SS below: 3725 gives "1:02:05" and
// 125 gives "2:05".
std::string Clock(double seconds) {
    const long s = std::lround(seconds);
    char buf[32];
    if (s >= 3600)
        std::snprintf(buf, sizeof buf, "%ld:%02ld:%02ld", s / 3600, s / 60 % 60, s % 60);
    else
        std::snprintf(buf, sizeof buf, "%ld:%02ld", s / 60, s % 60);
    return buf;
}

}  // namespace

void WriteFileAtomically(const std::string& path, const std::string& text) {
    // An output file gets the usual mode (mkstemp alone would make it 0600).
    const mode_t mask = ::umask(0);
    ::umask(mask);
    std::string error;
    if (!ReplaceFileContent(path, text, 0666 & ~mask, false, error))
        throw std::runtime_error("cannot write " + path + ": " + error);
}

TPrivateFolder::TPrivateFolder() {
    std::error_code ec;
    fs::path base = fs::temp_directory_path(ec);
    if (ec) base = "/tmp";
    std::string pattern = (base / "morvex-cli-XXXXXX").string();
    std::vector<char> name(pattern.begin(), pattern.end());
    name.push_back('\0');
    // mkdtemp fills in the XXXXXX in place, which is why the name sits in a writable buffer with a
    // terminating NUL.
    if (::mkdtemp(name.data()) == nullptr)
        throw std::runtime_error("cannot make a working folder in " + base.string() + ": " + std::strerror(errno));
    Folder = name.data();
}

TPrivateFolder::~TPrivateFolder() { Remove(); }

// Errors from remove_all are ignored and Folder is cleared, so a second call does nothing, as does
// the destructor after an explicit call.
void TPrivateFolder::Remove() {
    if (Folder.empty()) return;
    std::error_code ec;
    fs::remove_all(Folder, ec);
    Folder.clear();
}

TProgressLine::TProgressLine(std::size_t total)
    : Enabled(::isatty(STDERR_FILENO) == 1 && total > 0), Total(total), Start(std::chrono::steady_clock::now()) {
    Update(0);
}

TProgressLine::~TProgressLine() { Clear(); }

void TProgressLine::Update(std::size_t done) {
    Done = done;
    if (!Enabled) return;
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - Start).count();
    std::string line = " " + std::to_string(Done) + "/" + std::to_string(Total) + " images";
    // The rate and the estimate need at least one image done. With 10 of 100 done in 4 s, the rate
    // is 2.5 images/s and the estimate is 90/2.5 = 36 s, shown as "0:36 left".
    if (Done > 0 && seconds > 0) {
        const double rate = static_cast<double>(Done) / seconds;
        char buf[32];
        std::snprintf(buf, sizeof buf, "%.1f", rate);
        line += std::string(", ") + buf + " images/s, " + Clock(static_cast<double>(Total - Done) / rate) + " left";
    }
    std::fprintf(stderr, "\r%s\033[K", line.c_str());
    std::fflush(stderr);
    Shown = true;
}

void TProgressLine::Clear() {
    if (!Enabled || !Shown) return;
    std::fputs("\r\033[K", stderr);
    std::fflush(stderr);
    Shown = false;
}

TStopSignals::TStopSignals() {
    // Clearing the flag first keeps a signal caught under an earlier object from stopping this
    // batch.
    StopSignal = 0;
    struct sigaction action {};
    action.sa_handler = OnStopSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = 0;  // no SA_RESTART: a waiting parent wakes up
    for (int i = 0; i < 3; ++i) ::sigaction(StopSignals[i], &action, &Previous[i]);
}

TStopSignals::~TStopSignals() {
    for (int i = 0; i < 3; ++i) ::sigaction(StopSignals[i], &Previous[i], nullptr);
}

int TStopSignals::Received() { return StopSignal; }

void TStopSignals::Reset() {
    // Uses signal() with SIG_DFL instead of restoring Previous, so a child ends on a stop signal
    // as a plain process would.
    for (int s : StopSignals) ::signal(s, SIG_DFL);
}
