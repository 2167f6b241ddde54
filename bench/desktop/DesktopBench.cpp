// The desktop program's user actions on large pictures, end to end: the real main window
// (TfrmMain) opens a generated picture, changes the zoom, steps the band on the range bar,
// drags a zone edge and exports the document, and each action is timed from the call that
// a click makes to the moment the window has painted what it shows (every pending paint
// done). Pictures are made here with a fixed seed; nothing is read from outside.
//
//   morvex-desktop-bench [--sizes 4000x2000,8000x6000,8000x8000] [--steps N] [--keep DIR]
//
// Runs on whatever Qt platform is set (QT_QPA_PLATFORM=offscreen when there is no display,
// or an X server such as Xvfb through DISPLAY). Prints one line per measurement, in ms.
#include <QApplication>
#include <QComboBox>
#include <QElapsedTimer>
#include <QMouseEvent>
#include <QScrollBar>
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <numeric>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include <unistd.h>

#include "app/xApplication.h"
#include "console/uConsole.h"
#include "console/xConsole.h"
#include "kernel/xKernel.h"
#include "picture/xPicture.h"
#include "ui/ImageView.h"
#include "ui/PaintBox.h"
#include "ui/uMain.h"

namespace {

// Every event the actions posted (update requests, hence paints) handled.
void Settle() {
    for (int i = 0; i < 4; ++i) {
        QCoreApplication::sendPostedEvents();
        QApplication::processEvents();
    }
}

// Counts the paints of a widget, so that a measurement can tell that the view was painted.
class TPaintCounter : public QObject {
public:
    int Paints = 0;
    bool eventFilter(QObject*, QEvent* e) override {
        if (e->type() == QEvent::Paint) ++Paints;
        return false;
    }
};

// A micrograph-like picture: a background with a slow gradient and noise, and round grains
// of a few sizes at random places (fixed seed). Written as binary PGM.
void WritePicture(const std::string& path, int w, int h) {
    std::vector<std::uint8_t> px(static_cast<std::size_t>(w) * h);
    std::mt19937 rng(20240615);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            px[static_cast<std::size_t>(y) * w + x] =
                static_cast<std::uint8_t>(50 + (x + y) * 30 / (w + h) + static_cast<int>(rng() % 24));
    const long grains = static_cast<long>(w) * h / 2500;
    for (long g = 0; g < grains; ++g) {
        const int cx = static_cast<int>(rng() % static_cast<unsigned>(w));
        const int cy = static_cast<int>(rng() % static_cast<unsigned>(h));
        const int r = 3 + static_cast<int>(rng() % 9);
        const int level = 170 + static_cast<int>(rng() % 60);
        for (int y = std::max(0, cy - r); y <= std::min(h - 1, cy + r); ++y)
            for (int x = std::max(0, cx - r); x <= std::min(w - 1, cx + r); ++x)
                if ((x - cx) * (x - cx) + (y - cy) * (y - cy) <= r * r)
                    px[static_cast<std::size_t>(y) * w + x] = static_cast<std::uint8_t>(level + rng() % 16);
    }
    std::ofstream out(path, std::ios::binary);
    out << "P5\n" << w << " " << h << "\n255\n";
    out.write(reinterpret_cast<const char*>(px.data()), static_cast<std::streamsize>(px.size()));
}

struct TTimes {
    std::vector<double> Ms;
    void Add(double ms) { Ms.push_back(ms); }
    double Mean() const { return Ms.empty() ? 0 : std::accumulate(Ms.begin(), Ms.end(), 0.0) / Ms.size(); }
    double Max() const { return Ms.empty() ? 0 : *std::max_element(Ms.begin(), Ms.end()); }
};

double Elapsed(const QElapsedTimer& t) { return static_cast<double>(t.nsecsElapsed()) / 1e6; }

void Mouse(QWidget* target, QEvent::Type type, QPoint at, Qt::MouseButton button, Qt::MouseButtons held) {
    QMouseEvent e(type, QPointF(at), target->mapToGlobal(QPointF(at)), button, held, Qt::NoModifier);
    QCoreApplication::sendEvent(target, &e);
}

const char* const ZoomNames[] = {"10 %", "25 %", "50 %", "100 %", "150 %", "200 %"};

class TBench {
public:
    TBench(const std::string& folder, int steps) : Folder(folder), Steps(steps) {}

    void Run(int w, int h) {
        const std::string picture = Folder + "/bench-" + std::to_string(w) + "x" + std::to_string(h) + ".pgm";
        if (!std::filesystem::exists(picture)) WritePicture(picture, w, h);
        const double mp = static_cast<double>(w) * h / 1e6;
        std::printf("\n== %d x %d (%.1f MP), window 1600 x 1000 ==\n", w, h, mp);

        // A fresh settings file: band overlay on, the stored zoom 50 %, a scale mark placed
        // (so the export is enabled).
        const std::string ini = Folder + "/morvex.ini";
        std::ofstream(ini, std::ios::trunc) << "[PICTURE]\nZoom=2\nFilter=1\nFilterMin=150\nFilterMax=255\n"
                                            << "[SCALE]\nLMX=10\nRMX=109\nLMY=10\nRMY=10\nValue=2\n";
        auto consoleWindow = std::make_unique<TfrmConsole>();
        consoleWindow->ProgramFolder = QString::fromStdString(Folder);
        auto app = std::make_unique<TApplication>(consoleWindow.get(), ini);
        auto main = std::make_unique<TfrmMain>(*app, consoleWindow.get());
        main->ShowError = [](const QString& text) { std::fprintf(stderr, "error: %s\n", qPrintable(text)); };
        main->ShowInformation = [](const QString&) {};
        main->OpenDocument = [](const QString&) { return true; };
        main->ExportFolder = QString::fromStdString(Folder);
        main->resize(1600, 1000);
        main->show();
        Settle();
        QWidget* viewport = main->ScrollBox->viewport();
        TPaintCounter counter;
        viewport->installEventFilter(&counter);

        // Open: the file read, the picture made and the first picture painted.
        QElapsedTimer t;
        int paints = counter.Paints;
        t.start();
        main->OpenPicture(QString::fromStdString(picture));
        Settle();
        const double open = Elapsed(t);
        std::printf("open (read, first picture painted)      %8.1f ms   zoom %s%s\n", open,
                    ZoomNames[main->Kernel->Picture->Zoom], counter.Paints > paints ? "" : "  (NOT PAINTED)");

        // Zoom changes through the combo box, each until repainted.
        const int order[] = {1, 2, 3, 4, 5, 2, 0};
        for (const int z : order) {
            paints = counter.Paints;
            t.restart();
            main->cmbZoom->setCurrentIndex(z);
            main->cmbZoomChange(z);
            Settle();
            std::printf("zoom to %-6s                           %8.1f ms%s\n", ZoomNames[z], Elapsed(t),
                        counter.Paints > paints ? "" : "  (NOT PAINTED)");
        }

        // Band steps and a zone edge drag at several zooms.
        for (const int z : {0, 2, 3, 5}) {
            main->cmbZoom->setCurrentIndex(z);
            main->cmbZoomChange(z);
            Settle();
            BandSteps(*main, ZoomNames[z]);
            ZoneDrag(*main, viewport, counter, ZoomNames[z]);
        }

        // Analysis (for the report's results; not one of the timed actions), then the export
        // at the fit zoom and at 50 %.
        main->cmbZoom->setCurrentIndex(0);
        main->cmbZoomChange(0);
        Settle();
        t.restart();
        main->actAnalyseExecute();
        Settle();
        std::printf("analyse (for reference)                 %8.1f ms   %zu features\n", Elapsed(t),
                    main->Kernel->Dots.size());
        for (const int z : {0, 2, 3}) {
            main->cmbZoom->setCurrentIndex(z);
            main->cmbZoomChange(z);
            Settle();
            t.restart();
            main->actExportWordExecute();
            Settle();
            const double ms = Elapsed(t);
            const auto bytes = std::filesystem::file_size(main->LastDocument.toStdString());
            std::printf("export at %-6s                         %8.1f ms   %.1f MB\n", ZoomNames[z], ms, bytes / 1e6);
            std::filesystem::remove(main->LastDocument.toStdString());
        }

        viewport->removeEventFilter(&counter);
        main.reset();
        app.reset();
        consoleWindow.reset();
    }

private:
    // Steps the lower band limit by one bar column at a time, as a drag over the range bar
    // does, each step until the view and the bar are repainted.
    void BandSteps(TfrmMain& main, const char* zoom) {
        TTimes times;
        main.PaintBox1MouseDown(Qt::LeftButton, 60);
        Settle();
        for (int i = 0; i < Steps; ++i) {
            QElapsedTimer t;
            t.start();
            main.PaintBox1MouseMove(61 + i % 8);
            Settle();
            times.Add(Elapsed(t));
        }
        main.PaintBox1MouseUp();
        Settle();
        std::printf("band step at %-6s   mean %7.2f ms   max %7.2f ms\n", zoom, times.Mean(), times.Max());
    }

    // Drags the zone's left handle right and back, and times each release: the band
    // colouring follows the new zone, the view and the range bar's histogram are repainted.
    void ZoneDrag(TfrmMain& main, QWidget* viewport, TPaintCounter& counter, const char* zoom) {
        TTimes times;
        bool painted = true;
        for (int i = 0; i < Steps; ++i) {
            // Scrolled so that the handle is in sight, as a user would have it.
            const TViewRect z = main.Kernel->Picture->ZoneInView();
            const QPoint handle(z.Left, (z.Top + z.Bottom) / 2);
            main.ScrollBox->ScrollTo(std::max(0, handle.x() - 100), std::max(0, handle.y() - viewport->height() / 2));
            Settle();
            const QPoint from(handle.x() - main.ScrollBox->horizontalScrollBar()->value(),
                              handle.y() - main.ScrollBox->verticalScrollBar()->value());
            const QPoint to = from + QPoint((i % 2 == 0) ? 40 : -40, 0);
            Mouse(viewport, QEvent::MouseButtonPress, from, Qt::LeftButton, Qt::LeftButton);
            Mouse(viewport, QEvent::MouseMove, from + QPoint((to.x() - from.x()) / 2, 0), Qt::NoButton, Qt::LeftButton);
            Mouse(viewport, QEvent::MouseMove, to, Qt::NoButton, Qt::LeftButton);
            Settle();
            const int paints = counter.Paints;
            QElapsedTimer t;
            t.start();
            Mouse(viewport, QEvent::MouseButtonRelease, to, Qt::LeftButton, Qt::NoButton);
            Settle();
            times.Add(Elapsed(t));
            painted = painted && counter.Paints > paints;
        }
        std::printf("zone re-render at %-6s mean %7.2f ms max %7.2f ms%s\n", zoom, times.Mean(), times.Max(),
                    painted ? "" : "  (NOT PAINTED)");
    }

    std::string Folder;
    int Steps;
};

}  // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM") && qEnvironmentVariableIsEmpty("DISPLAY"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication qapp(argc, argv);
    std::vector<std::pair<int, int>> sizes{{4000, 2000}, {8000, 6000}, {8000, 8000}};
    int steps = 10;
    std::string keep;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        if (a == "--sizes" && i + 1 < argc) {
            sizes.clear();
            std::string list = argv[++i];
            std::size_t at = 0;
            while (at < list.size()) {
                const std::size_t end = std::min(list.find(',', at), list.size());
                int w = 0, h = 0;
                if (std::sscanf(list.substr(at, end - at).c_str(), "%dx%d", &w, &h) == 2 && w > 0 && h > 0)
                    sizes.emplace_back(w, h);
                at = end + 1;
            }
        } else if (a == "--steps" && i + 1 < argc) {
            steps = std::max(1, std::atoi(argv[++i]));
        } else if (a == "--keep" && i + 1 < argc) {
            keep = argv[++i];
        } else {
            std::fprintf(stderr, "usage: %s [--sizes WxH[,WxH...]] [--steps N] [--keep DIR]\n", argv[0]);
            return 2;
        }
    }
    // Pictures and settings in a folder of their own (kept with --keep, so that later runs
    // skip writing the pictures).
    std::string folder = keep;
    if (folder.empty())
        folder = (std::filesystem::temp_directory_path() / ("morvex-desktop-bench-" + std::to_string(::getpid()))).string();
    std::filesystem::create_directories(folder);
    std::printf("platform %s, %d threads available\n", qPrintable(QGuiApplication::platformName()),
                static_cast<int>(std::thread::hardware_concurrency()));
    TBench bench(folder, steps);
    for (const auto& [w, h] : sizes) bench.Run(w, h);
    if (keep.empty()) std::filesystem::remove_all(folder);
    return 0;
}
