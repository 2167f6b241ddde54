#pragma once
// Files of a batch run: outputs that never exist half-written, a private working folder
// nobody else can have made, a progress line, and the stop signals.
#include <chrono>
#include <csignal>
#include <cstddef>
#include <filesystem>
#include <string>

// Writes text to path as a whole: into a new temporary file beside it (same folder, so
// the rename cannot cross file systems), then renamed over path. A failure removes the
// temporary file and raises std::runtime_error naming path.
void WriteFileAtomically(const std::string& path, const std::string& text);

// A fresh folder of this process's own under the temporary folder (mkdtemp: a name no one
// could have guessed and created first, mode 0700), removed with its content.
class TPrivateFolder {
public:
    TPrivateFolder();  // raises std::runtime_error when it cannot be made
    ~TPrivateFolder();
    TPrivateFolder(const TPrivateFolder&) = delete;
    TPrivateFolder& operator=(const TPrivateFolder&) = delete;
    const std::filesystem::path& Path() const { return Folder; }
    void Remove();

private:
    std::filesystem::path Folder;
};

// One line on a terminal's standard error, redrawn in place: images done / total, images
// per second and the time left. Nothing at all when standard error is not a terminal.
class TProgressLine {
public:
    explicit TProgressLine(std::size_t total);
    ~TProgressLine();
    void Update(std::size_t done);
    // Takes the line away (before other text goes to standard error, and at the end).
    void Clear();

private:
    bool Enabled = false;
    bool Shown = false;
    std::size_t Total = 0;
    std::size_t Done = 0;
    std::chrono::steady_clock::time_point Start;
};

// SIGINT, SIGTERM and SIGHUP set StopSignal instead of ending the process, for as long
// as the object lives, so that a batch can stop between two outputs and clean up.
class TStopSignals {
public:
    TStopSignals();
    ~TStopSignals();
    TStopSignals(const TStopSignals&) = delete;
    TStopSignals& operator=(const TStopSignals&) = delete;
    // The signal received, or 0.
    static int Received();
    // In a child process: the default actions again.
    static void Reset();
};
