// `morvex-cli analyse`: the options, and the batch that runs the images in worker processes
// and emits their outputs as they come.
#include "cli/AnalyseCommand.h"

#include <poll.h>
#include <sys/wait.h>
#include <fcntl.h>
#include <unistd.h>

#include <CLI/CLI.hpp>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <thread>

#include "cli/AnalyseSettings.h"
#include "cli/BatchFiles.h"
#include "cli/BatchSink.h"
#include "cli/ImageOutputs.h"
#include "console/xConsole.h"
#include "kernel/xThreshold.h"
#include "platform/ImageFile.h"
#include "platform/NumberFormat.h"

namespace fs = std::filesystem;

namespace {

// Where a per-image output goes: stdout ("-"), the file itself (one image), or
// <folder>/<stem><ext> (several images).
std::string OutputPath(const std::string& option, const TAnalyseJob& job, const char* ext, bool several) {
    if (!several) return option;
    const std::string page = job.Paged ? "-p" + std::to_string(job.Page + 1) : std::string();
    return (fs::path(option) / (fs::path(job.Image).stem().string() + page + ext)).string();
}

// The analyses of the batch: every image at the page asked for, or each of its pages.
std::vector<TAnalyseJob> BatchJobs(const TAnalyseOptions& o) {
    std::vector<TAnalyseJob> jobs;
    std::int32_t page = 0;
    if (!o.Page.empty() && o.Page != "all") {
        std::int32_t n = 0;
        if (!ParseInt32(o.Page, n) || n < 1) throw TUsageError("--page must be a page number from 1, or all");
        page = n - 1;
    }
    for (const std::string& image : o.Images) {
        if (o.Page != "all") {
            jobs.push_back({image, page, false});
            continue;
        }
        std::int32_t count = 1;
        try {
            count = ImagePageCount(image);
        } catch (const TImageError&) {
            // Its analysis reports the reader's error.
        }
        for (std::int32_t p = 0; p < count; ++p) jobs.push_back({image, p, count > 1});
    }
    return jobs;
}

void Emit(const std::string& target, const std::string& text) {
    if (target == "-") {
        std::cout << text;
        std::cout.flush();
    } else {
        WriteFileAtomically(target, text);
    }
}

// The summary: its header goes out with the first row (or at the end when no image gave
// one), each row appended and flushed as its image is emitted. A file is only ever
// appended to in whole rows, so a stopped batch leaves the rows of its finished images.
class TSummary {
public:
    TSummary(std::string target, const char* header) : Target(std::move(target)), Header(header) {}
    ~TSummary() {
        if (File) std::fclose(File);
    }
    TSummary(const TSummary&) = delete;
    TSummary& operator=(const TSummary&) = delete;
    void Add(const std::string& row) {
        if (Target.empty()) return;
        if (!Started) {
            Started = true;
            if (Target != "-") {
                File = std::fopen(Target.c_str(), "wb");
                if (!File) throw std::runtime_error("cannot write " + Target + ": " + std::strerror(errno));
            }
            Put(Header);
        }
        if (!row.empty()) Put(row);
    }
    void Finish() { Add(""); }

private:
    void Put(const std::string& text) {
        if (!File) {
            std::cout << text << std::flush;
            return;
        }
        if (std::fwrite(text.data(), 1, text.size(), File) != text.size() || std::fflush(File) != 0)
            throw std::runtime_error("cannot write " + Target + ": " + std::strerror(errno));
    }
    std::string Target;
    const char* Header;
    std::FILE* File = nullptr;
    bool Started = false;
};

// Analyses image i; returns its exit code. ownLog: standard error goes to a file of the
// image's own, which is shown when the image's outputs are emitted (a worker's messages
// must not cross another's); otherwise it goes where the program's goes, so that nothing
// is lost even if the analysis ends the process.
int RunJob(const TAnalyseOptions& o, std::size_t i, const std::vector<TAnalyseJob>& work,
           const TAnalysisSettings& settings, const TJobFiles& files, bool ownLog = true) {
    std::cout.flush();
    std::cerr.flush();
    if (ownLog) {
        const int log = ::open(files.Name(i, "log").c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
        if (log >= 0) {
            ::dup2(log, STDERR_FILENO);
            ::close(log);
        }
    }
    int code = 1;
    try {
        code = AnalyseOne(o, i, work[i], settings, files);
    } catch (const std::exception& e) {
        std::ofstream(files.Name(i, "err")) << work[i].Image << ": " << e.what() << "\n";
        code = 3;
    }
    std::cout.flush();
    std::cerr.flush();
    return code;
}

// Worker processes that analyse one image after another: each gets image numbers through
// a pipe and answers with the number and its exit code, so a batch pays for a fork per
// worker, not per image. A worker that dies (a crash, a signal) is replaced by a new one;
// only the image it was analysing fails.
class TWorkers {
public:
    TWorkers(const TAnalyseOptions& o, const std::vector<TAnalyseJob>& work, const TAnalysisSettings& settings,
             const TJobFiles& files)
        : O(o), Work(work), Settings(settings), Files(files) {}
    ~TWorkers() { StopAll(); }
    TWorkers(const TWorkers&) = delete;
    TWorkers& operator=(const TWorkers&) = delete;

    int Busy() const {
        int n = 0;
        for (const TWorker& w : Pool) n += w.Busy;
        return n;
    }

    // Hands image i to an idle worker, starting one when none is idle.
    void Start(std::size_t i) {
        TWorker* idle = nullptr;
        for (TWorker& w : Pool)
            if (!w.Busy) idle = &w;
        if (!idle) idle = &Pool.emplace_back(Spawn());
        const std::uint64_t message = i;
        if (!WriteAll(idle->ToWorker, &message, sizeof message)) {
            // It died while idle: a fresh one takes the image.
            Retire(*idle);
            *idle = Spawn();
            if (!WriteAll(idle->ToWorker, &message, sizeof message)) throw std::runtime_error("cannot reach a worker process");
        }
        idle->Busy = true;
        idle->Image = i;
    }

    struct TDone {
        std::size_t Image = 0;
        int Code = 0;
        bool Crashed = false;
        int Signal = 0;
        bool Interrupted = false;  // a signal arrived while waiting: nothing done
    };

    // Waits until a busy worker is done with its image.
    TDone WaitOne() {
        std::vector<pollfd> fds;
        std::vector<std::size_t> which;
        for (std::size_t k = 0; k < Pool.size(); ++k) {
            if (!Pool[k].Busy) continue;
            fds.push_back({Pool[k].FromWorker, POLLIN, 0});
            which.push_back(k);
        }
        TDone d;
        if (::poll(fds.data(), fds.size(), -1) < 0) {
            d.Interrupted = true;
            return d;
        }
        for (std::size_t n = 0; n < fds.size(); ++n) {
            if (fds[n].revents == 0) continue;
            TWorker& w = Pool[which[n]];
            d.Image = w.Image;
            w.Busy = false;
            std::uint64_t answer[2] = {};
            if (ReadAll(w.FromWorker, answer, sizeof answer) && answer[0] == w.Image) {
                d.Code = static_cast<int>(answer[1]);
                return d;
            }
            // No answer: the worker is gone.
            const int status = Retire(w);
            w = Spawn();
            d.Crashed = true;
            d.Code = 1;
            d.Signal = WIFSIGNALED(status) ? WTERMSIG(status) : 0;
            return d;
        }
        d.Interrupted = true;
        return d;
    }

    // Ends every worker (idle ones finish at once; busy ones are stopped).
    void StopAll() {
        for (TWorker& w : Pool)
            if (w.Busy) ::kill(w.Pid, SIGTERM);
        for (TWorker& w : Pool) Retire(w);
        Pool.clear();
    }

private:
    struct TWorker {
        pid_t Pid = -1;
        int ToWorker = -1;
        int FromWorker = -1;
        bool Busy = false;
        std::size_t Image = 0;
    };

    static bool WriteAll(int fd, const void* data, std::size_t n) {
        const char* p = static_cast<const char*>(data);
        while (n > 0) {
            const ssize_t k = ::write(fd, p, n);
            if (k < 0 && errno == EINTR) continue;
            if (k <= 0) return false;
            p += k;
            n -= static_cast<std::size_t>(k);
        }
        return true;
    }

    static bool ReadAll(int fd, void* data, std::size_t n) {
        char* p = static_cast<char*>(data);
        while (n > 0) {
            const ssize_t k = ::read(fd, p, n);
            if (k < 0 && errno == EINTR) continue;
            if (k <= 0) return false;
            p += k;
            n -= static_cast<std::size_t>(k);
        }
        return true;
    }

    TWorker Spawn() {
        int down[2], up[2];
        if (::pipe(down) != 0) throw std::runtime_error("cannot start a worker process");
        if (::pipe(up) != 0) {
            ::close(down[0]);
            ::close(down[1]);
            throw std::runtime_error("cannot start a worker process");
        }
        const pid_t pid = fork();
        if (pid == 0) {
            TStopSignals::Reset();
            // Only its own pipe ends: the other workers' must reach end of file when the
            // parent closes them.
            for (const TWorker& w : Pool) {
                ::close(w.ToWorker);
                ::close(w.FromWorker);
            }
            ::close(down[1]);
            ::close(up[0]);
            std::uint64_t i = 0;
            while (ReadAll(down[0], &i, sizeof i)) {
                const std::uint64_t answer[2] = {i, static_cast<std::uint64_t>(RunJob(O, i, Work, Settings, Files))};
                if (!WriteAll(up[1], answer, sizeof answer)) break;
            }
            std::_Exit(0);
        }
        ::close(down[0]);
        ::close(up[1]);
        if (pid < 0) {
            ::close(down[1]);
            ::close(up[0]);
            throw std::runtime_error("cannot start a worker process");
        }
        TWorker w;
        w.Pid = pid;
        w.ToWorker = down[1];
        w.FromWorker = up[0];
        return w;
    }

    // Closes the worker's pipes (an idle worker then ends) and collects it; its wait status.
    static int Retire(TWorker& w) {
        if (w.ToWorker >= 0) ::close(w.ToWorker);
        if (w.FromWorker >= 0) ::close(w.FromWorker);
        w.ToWorker = w.FromWorker = -1;
        int status = 0;
        while (w.Pid > 0 && ::waitpid(w.Pid, &status, 0) < 0 && errno == EINTR) {
        }
        w.Pid = -1;
        return status;
    }

    const TAnalyseOptions& O;
    const std::vector<TAnalyseJob>& Work;
    const TAnalysisSettings& Settings;
    const TJobFiles& Files;
    std::vector<TWorker> Pool;
};

// Runs the images in worker processes, at most `jobs` at a time (a single image in this
// process), and emits each image's
// outputs as soon as it and every image before it are done. Returns the exit code; a stop
// signal ends the run between two outputs (exit code 128 + the signal).
int RunBatch(const TAnalyseOptions& o, const std::vector<TAnalyseJob>& work, const TAnalysisSettings& settings,
             const TJobFiles& files, int jobs, bool several) {
    const std::size_t total = work.size();
    constexpr int Pending = -1;
    std::vector<int> codes(total, Pending);
    std::size_t next = 0, emitted = 0, done = 0;
    int exitCode = 0;
    TSummary summary(o.Summary, o.Page.empty() ? SummaryHeader : PagedSummaryHeader);
    TStopSignals stop;
    TProgressLine progress(total);

    // Shows image i's messages, its error or its outputs; then its private copies go, so
    // that a long batch keeps no more of them than it runs at once.
    auto emit = [&](std::size_t i) {
        const std::string& image = work[i].Image;
        // What the analysis said on standard error, in input order, never across the
        // progress line.
        if (const std::string said = ReadText(files.Name(i, "log")); !said.empty()) {
            progress.Clear();
            std::cerr << said << std::flush;
        }
        if (codes[i] != 0) {
            std::string err = ReadText(files.Name(i, "err"));
            if (err.empty()) err = image + ": the analysis failed\n";
            progress.Clear();
            std::cerr << "morvex-cli: " << err << std::flush;
            exitCode = 3;
        } else {
            if (o.Json) std::cout << ReadText(files.Name(i, "json")) << std::flush;
            if (!o.Report.empty()) Emit(OutputPath(o.Report, work[i], ".txt", several), ReadText(files.Name(i, "txt")));
            if (!o.Csv.empty()) Emit(OutputPath(o.Csv, work[i], ".csv", several), ReadText(files.Name(i, "csv")));
            if (!o.Features.empty())
                Emit(OutputPath(o.Features, work[i], ".dat", several), ReadText(files.Name(i, "dat")));
            if (!o.Document.empty())
                Emit(OutputPath(o.Document, work[i], ".odt", several), ReadText(files.Name(i, "odt")));
            summary.Add(ReadText(files.Name(i, "row")));
        }
        for (const char* what : {"json", "txt", "csv", "dat", "odt", "row", "err", "log"}) {
            std::error_code ec;
            fs::remove(files.Name(i, what), ec);
        }
    };

    std::cout.flush();
    std::cerr.flush();
    auto finished = [&](std::size_t i, int code) {
        codes[i] = code;
        ++done;
        while (emitted < total && codes[emitted] != Pending) emit(emitted++);
        progress.Update(done);
    };
    if (total == 1) {
        // One image: analysed in this process. A worker would only add the cost of a fork
        // to a run that a workflow may start once per image.
        next = 1;
        const int code = RunJob(o, 0, work, settings, files, false);
        if (!TStopSignals::Received()) finished(0, code);
    }
    TWorkers workers(o, work, settings, files);
    while (!TStopSignals::Received() && (next < total || workers.Busy() > 0)) {
        while (next < total && workers.Busy() < jobs && !TStopSignals::Received()) workers.Start(next++);
        if (workers.Busy() == 0) break;
        const TWorkers::TDone d = workers.WaitOne();
        if (d.Interrupted) continue;
        if (d.Crashed) {
            // A worker that dies takes only its image with it; a stop signal's victims are
            // not reported as failures.
            if (TStopSignals::Received()) continue;
            std::ofstream(files.Name(d.Image, "err"))
                << work[d.Image].Image << ": the analysis ended abnormally (signal " << d.Signal << ")\n";
        }
        finished(d.Image, d.Code);
    }

    if (const int signal = TStopSignals::Received()) {
        workers.StopAll();
        progress.Clear();
        std::cerr << "morvex-cli analyse: stopped by signal " << signal << " after " << emitted << " of " << total
                  << " images\n";
        return 128 + signal;
    }
    progress.Clear();
    summary.Finish();
    return exitCode;
}
}  // namespace

CLI::App* AddAnalyseCommand(CLI::App& app, TAnalyseOptions& o) {
    CLI::App* cmd = app.add_subcommand("analyse", "Analyse image files with the desktop program's settings");
    cmd->footer(
        "Settings come from the desktop program's settings file (or --ini FILE) and are never written;\n"
        "the options override them as if they were stored there, before the image is loaded.\n"
        "With several images each is analysed on its own, in parallel; --report, --csv, --features and\n"
        "--document then name a folder that receives <image stem>.txt / .csv / .dat / .odt. Outputs are\n"
        "in input order.\n"
        "Segmentation options (all off by default; with one on, the JSON \"segmentation\" records them):\n"
        "--fill-holes, --split-touching with --split-depth, --exclude-edge, --flood-limit, --connectivity.\n"
        "CSV columns: index (position in the feature list, from 1), x, y, max_radius, fill_radius,\n"
        "filling, distance, area, pixel_count; lengths and areas in scale units.\n"
        "--band auto:METHOD takes the threshold t of METHOD over the zone's histogram (foreground = levels\n"
        "above t) and analyses bright features in floor(t)+1 .. the brightest level of the image, or with\n"
        "auto:METHOD:dark dark features in the darkest level .. floor(t). The report and the JSON \"band\"\n"
        "show the band used; the JSON line adds \"auto_band\": method, features and threshold. A zone in\n"
        "which the method finds no threshold (e.g. a single gray level) is that image's error.\n"
        "--page all analyses every page of each file on its own; with several pages the outputs are named\n"
        "<stem>-p<N>, the JSON line gets \"page\" and \"pages\" and the summary a page column.\n"
        "--scale-from-file: where a file records its pixel size, the factor is that size in the closest\n"
        "unit (nm, um, mm, cm) and no mark is needed; elsewhere the stored scale applies, with a warning.\n"
        "The JSON \"scale_source\" tells which decided: file, typed or mark.\n"
        "Exit codes: 0 all analysed, 2 usage error, 3 at least one image could not be read or analysed.");
    cmd->add_option("IMAGE", o.Images, "Image files (PNG, JPEG, TIFF, BMP, PBM/PGM/PPM and the older formats)")
        ->required();
    cmd->add_option("--ini", o.IniFile, "Settings file to read instead of the desktop program's");
    cmd->add_option("--zone", o.Zone, "Zone L,T,R,B in image pixels, edges included");
    cmd->add_option("--band", o.Band,
                    "Brightness band MIN,MAX (gray levels, both included), or auto:METHOD[:dark] (below), METHOD one "
                    "of " + ThresholdMethodKeys());
    cmd->add_option("--mark", o.Mark, "Scale mark X1,Y1,X2,Y2 in image pixels");
    cmd->add_option("--value", o.Value, "Scale mark worth: 10^N units")->check(CLI::Range(0, 9));
    cmd->add_option("--unit", o.Unit, "Length unit: nm, um, mm, cm or m");
    auto* v = cmd->add_flag("--vertical", o.Vertical, "Measure the scale mark along y");
    auto* h = cmd->add_flag("--horizontal", o.Horizontal, "Measure the scale mark along x");
    v->excludes(h);
    cmd->add_option("--max-pixels", o.MaxPixels, "Refuse pictures of more pixels than this (default 1000000000)")
        ->check(CLI::Range(1LL, 2147483647LL));
    cmd->add_option("--fill-filter", o.FillFilter, "Fill filter threshold in per cent, or off");
    cmd->add_option("--radial-filter", o.RadialFilter, "Radial filter threshold in per cent, or off");
    cmd->add_option("--fill-radius", o.FillRadius, "Use the fill radius (on) or the maximum radius (off)");
    cmd->add_option("--containment", o.Containment, "Merge features inside one another: on or off");
    cmd->add_option("--fill-holes", o.FillHoles, "A feature's enclosed holes count as its pixels: on or off");
    cmd->add_option("--split-touching", o.SplitTouching,
                    "Split touching features by a watershed of their distance transform: on or off");
    cmd->add_option("--split-depth", o.SplitDepth,
                    "How deep (pixels) a distance maximum must be to start a part of its own (default 1)")
        ->check(CLI::PositiveNumber);
    cmd->add_option("--exclude-edge", o.ExcludeEdge, "Leave out features touching the zone's border: on or off");
    cmd->add_option("--flood-limit", o.FloodLimit,
                    "Pixels one feature gathers at most before it is cut (default 10000; 0: no limit)")
        ->check(CLI::Range(0LL, 2147483647LL));
    cmd->add_option("--connectivity", o.Connectivity, "Pixels joined through 4 (edges) or 8 (also corners) neighbours")
        ->check(CLI::IsMember({4, 8}));
    cmd->add_option("--report", o.Report, "Write the text report to FILE, or - for standard output");
    cmd->add_option("--csv", o.Csv, "Write the passing features as CSV to FILE, or -");
    cmd->add_option("--features", o.Features,
                    "Write the passing features' data file, as the Stats plug-in saves it, to FILE, or -");
    cmd->add_option("--document", o.Document,
                    "Write the export document (report, picture, charts) to FILE.odt, as the desktop program's export");
    cmd->add_option("--page", o.Page, "Page of a multi-page TIFF to analyse (from 1), or all: each page on its own");
    cmd->add_flag("--scale-from-file", o.ScaleFromFile,
                  "Take the scale from the pixel size the file records (OME-TIFF, ImageJ, TIFF resolution, PNG pHYs)");
    cmd->add_flag("--json", o.Json, "Print one JSON object per image on standard output");
    cmd->add_option("--summary", o.Summary, "Write one CSV row per image to FILE, or -");
    cmd->add_option("-j,--jobs", o.Jobs, "Images analysed at once (default: all cores)")->check(CLI::Range(1, 256));
    cmd->add_flag("-v,--verbose", o.Verbose, "Show the log's information lines on standard error");
    return cmd;
}

int RunAnalyse(const TAnalyseOptions& o) {
    try {
        const std::vector<TAnalyseJob> work = BatchJobs(o);
        const bool several = work.size() > 1;
#ifndef MORVEX_HAVE_DOCUMENT
        if (!o.Document.empty()) throw TUsageError("--document: this morvex-cli was built without Qt");
#endif
        if (o.Document == "-") throw TUsageError("--document needs a file name, not -");
        if (several) {
            for (const std::string* folder : {&o.Report, &o.Csv, &o.Features, &o.Document}) {
                if (folder->empty()) continue;
                if (*folder == "-")
                    throw TUsageError(
                        "with several images --report, --csv, --features and --document name a folder, not -");
                std::error_code ec;
                fs::create_directories(*folder, ec);
                if (!fs::is_directory(*folder)) throw TUsageError("cannot create the folder " + *folder);
            }
        }
        const TAnalysisSettings settings = BatchSettings(o);

        // The log: errors and warnings on standard error, information lines with -v.
        TBatchSink sink(o.Verbose);
        TConsole console(&sink, std::string());
        console.IniFile = false;
        Console = &console;
        struct TConsoleEnd {
            ~TConsoleEnd() { Console = nullptr; }
        } consoleEnd;

        TPrivateFolder folder;
        TJobFiles files{folder.Path()};
        const int jobs = o.Jobs > 0 ? o.Jobs : std::max(1u, std::thread::hardware_concurrency());
        return RunBatch(o, work, settings, files, jobs, several);
    } catch (const TUsageError& e) {
        std::cerr << "morvex-cli analyse: " << e.what() << "\nRun 'morvex-cli analyse --help' for the options.\n";
        return 2;
    } catch (const std::exception& e) {
        std::cerr << "morvex-cli analyse: " << e.what() << "\n";
        return 3;
    }
}
