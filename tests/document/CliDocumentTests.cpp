// morvex-cli analyse --document, run as a user runs it.
#include <gtest/gtest.h>

#include <QImage>
#include <QProcess>
#include <filesystem>

#include "document/OdtReader.h"
#include "support/TestSupport.h"

namespace {

// The executable and sample paths come from build-time macros, so the tests run the installed
// binary on the sample image and settings file.
const QString Cli = QStringLiteral(MORVEX_BIN_DIR "/morvex-cli");
const std::string Samples = MORVEX_SOURCE_DIR "/samples/";

struct TRun {
    int Code = -1;
    QString Err;
};

// Every call gets "analyse" put in front of the arguments. If the process has not finished within
// 120000 ms (two minutes), Code stays -1 and Err stays empty, so the exit-code assertion fails.
TRun RunCli(const QStringList& args) {
    QProcess p;
    p.start(Cli, QStringList{QStringLiteral("analyse")} + args);
    TRun r;
    if (!p.waitForFinished(120000)) return r;
    r.Code = p.exitCode();
    // Standard error is kept so that a failed assertion prints what the program reported.
    r.Err = QString::fromLocal8Bit(p.readAllStandardError());
    return r;
}

QString Q(const std::string& s) { return QString::fromStdString(s); }

}  // namespace

TEST(TCliDocument, WritesTheExportDocumentOfEachImage) {
    TTempDir temp;
    const std::string out = temp.File("sample.odt");
    const TRun run = RunCli({QStringLiteral("--ini"), Q(Samples + "morvex.ini"), QStringLiteral("--document"), Q(out),
                             Q(Samples + "sample.png")});
    ASSERT_EQ(run.Code, 0) << run.Err.toStdString();
    const TOdt odt = ReadOdt(out);
    ASSERT_TRUE(odt.Valid) << odt.Error.toStdString();
    ASSERT_GT(odt.Paragraphs.size(), 30u);
    EXPECT_EQ(odt.Paragraphs[0].Text(), QStringLiteral(" General "));
    EXPECT_TRUE(odt.Paragraphs[0].Bold());
    EXPECT_EQ(odt.Paragraphs[2].Text(), QStringLiteral(" File Name     : sample.png"));
    EXPECT_EQ(odt.PictureCount(), 4) << "the picture and three charts (every export flag on by default)";
    // The single page break is expected with every export flag on, as the sample settings file has
    // them.
    EXPECT_EQ(odt.PageBreaks(), 1);

    // The export flags of the settings apply; several images fill a folder.
    const std::string ini = temp.File("flags.ini");
    // Appending [FLAGS] with F_1=0 and F_3=0 turns off the settings and graphs sections. That
    // leaves statistics and the image: the first paragraph becomes " Statistics " and the pictures
    // drop from 4 to 1, since the three charts go.
    WriteFile(ini, ReadFile(Samples + "morvex.ini") + "\n[FLAGS]\nF_1=0\nF_3=0\n");
    std::filesystem::copy_file(Samples + "sample.png", temp.File("second.png"));
    const std::string folder = temp.File("docs");
    // With several images, --document names a folder, and each image gets its own .odt named after
    // it.
    const TRun two = RunCli({QStringLiteral("--ini"), Q(ini), QStringLiteral("--document"), Q(folder),
                             Q(Samples + "sample.png"), Q(temp.File("second.png"))});
    ASSERT_EQ(two.Code, 0) << two.Err.toStdString();
    for (const char* name : {"/sample.odt", "/second.odt"}) {
        const TOdt doc = ReadOdt(folder + name);
        ASSERT_TRUE(doc.Valid) << name;
        EXPECT_EQ(doc.Paragraphs[0].Text(), QStringLiteral(" Statistics "));
        EXPECT_EQ(doc.PictureCount(), 1);
        EXPECT_EQ(doc.PageBreaks(), 0);
    }
}

// Pixels of the document's first picture (the image) that are not gray.
int ColouredPixels(const TOdt& odt) {
    // Only the first picture found is measured. The function returns -1 if the document has no
    // picture or if its Href has no entry in Files.
    for (const TOdtParagraph& p : odt.Paragraphs)
        for (const TOdtPicture& pic : p.Pictures) {
            const auto file = odt.Files.find(pic.Href);
            if (file == odt.Files.end()) return -1;
            // Converting to RGB32 makes pixel() give comparable red, green and blue values
            // whatever format was stored.
            const QImage image = QImage::fromData(file->second).convertToFormat(QImage::Format_RGB32);
            int coloured = 0;
            for (int y = 0; y < image.height(); ++y)
                for (int x = 0; x < image.width(); ++x) {
                    const QRgb c = image.pixel(x, y);
                    // A pixel counts as coloured when its three channels are not all equal.
                    coloured += qRed(c) != qGreen(c) || qGreen(c) != qBlue(c);
                }
            return coloured;
        }
    return -1;
}

TEST(TCliDocument, ThePictureCarriesTracedContoursWhenTheSettingsChooseThem) {
    TTempDir temp;
    const std::string ini = temp.File("contours.ini");
    for (const bool contours : {false, true}) {
        std::string text = ReadFile(Samples + "morvex.ini");
        // The 8 replaced characters are exactly "[KERNEL]", so ShowContours=1 goes right below
        // that header. If the header were absent, find gives npos and replace throws.
        if (contours) text.replace(text.find("[KERNEL]"), 8, "[KERNEL]\nShowContours=1");
        WriteFile(ini, text);
        const std::string out = temp.File(contours ? "contours.odt" : "plain.odt");
        const TRun run = RunCli({QStringLiteral("--ini"), Q(ini), QStringLiteral("--document"), Q(out),
                                 Q(Samples + "sample.png")});
        ASSERT_EQ(run.Code, 0) << run.Err.toStdString();
        const TOdt odt = ReadOdt(out);
        ASSERT_TRUE(odt.Valid) << odt.Error.toStdString();
        if (contours) {
            EXPECT_GT(ColouredPixels(odt), 1000);
        } else {
            // Without contours the picture must be pure gray: not a single coloured pixel.
            EXPECT_EQ(ColouredPixels(odt), 0);
        }
    }
}

TEST(TCliDocument, StandardOutputIsNoPlaceForADocument) {
    TTempDir temp;
    const TRun run = RunCli({QStringLiteral("--ini"), Q(Samples + "morvex.ini"), QStringLiteral("--document"),
                             QStringLiteral("-"), Q(Samples + "sample.png")});
    // "-" (standard output) is refused with exit code 2, and the error must name the --document
    // option.
    EXPECT_EQ(run.Code, 2);
    EXPECT_TRUE(run.Err.contains(QStringLiteral("--document"))) << run.Err.toStdString();
}
