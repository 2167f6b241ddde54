/*
 * A synthetic grayscale picture of bright discs is built and written as a binary PGM file. The
 * fixture loads it into a kernel, sets a brightness band that selects only the discs, and analyses
 * it before each test. Export builds the export document from that kernel, saves it, and reads it
 * back.
 */
#include "document/DocumentFixture.h"

#include <QTextDocument>

#include "kernel/xSeries.h"
#include "picture/xPicture.h"
#include "settings/xParams.h"
#include "export/ReportDocument.h"

int DiscsGray(int x, int y) {
    // The picture is a grid of 16-pixel cells, each with a disc at its centre and a radius of 1 to
    // 6. For example, at (20,5): i=1, j=0, the centre is (24,8), r=4, and the squared distance is
    // 25 > 16, so the pixel is background with gray 25+25%7=29.
    const int i = x / 16, j = y / 16;
    const int cx = i * 16 + 8, cy = j * 16 + 8;
    const int r = 1 + (i * 3 + j) % 6;
    return (x - cx) * (x - cx) + (y - cy) * (y - cy) <= r * r ? 210 : 25 + (x + y) % 7;
}

void WriteDiscsPicture(const std::string& path, int width, int height) {
    // The P5 header with maxval 255 is followed by one byte per pixel, row by row.
    std::string data = "P5\n" + std::to_string(width) + " " + std::to_string(height) + "\n255\n";
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) data += static_cast<char>(DiscsGray(x, y));
    WriteFile(path, data);
}

void DocumentTest::SetUp() {
    PicturePath = Scope.Temp.File("cells.pgm");
    // A size of 160 x 128 gives 10 x 8 cells.
    WriteDiscsPicture(PicturePath, 160, 128);
    Kernel = &Scope.CreateKernel();
    Kernel->LoadPicture(PicturePath);
    // The band 128 to 255 keeps the disc pixels (210) and drops the background (25 to 31).
    Kernel->Picture->SetFilterMin(128);
    Kernel->Picture->SetFilterMax(255);
    Kernel->Scale->SetMark({0, 0}, {9, 0});
    Kernel->Analyse();
}

void DocumentTest::TearDown() {
    // Kernel points into Scope, so it is cleared once the scope has closed.
    Scope.Close();
    Kernel = nullptr;
}

void DocumentTest::SetExportFlags(bool settings, bool statistics, bool graphs, bool image) {
    Kernel->Params.Flags[1] = settings;
    Kernel->Params.Flags[2] = statistics;
    Kernel->Params.Flags[3] = graphs;
    Kernel->Params.Flags[4] = image;
}

TOdt DocumentTest::Export(const std::string& name) {
    // The report refills these three series; here they are discarded.
    TSeriesData r, d, a;
    std::unique_ptr<QTextDocument> document = BuildExportDocument(*Kernel, r, d, a);
    const std::string path = Scope.Temp.File(name);
    // An empty error string means the file was written.
    const QString error = SaveOpenDocument(*document, QString::fromStdString(path));
    EXPECT_TRUE(error.isEmpty()) << error.toStdString();
    return ReadOdt(path);
}
