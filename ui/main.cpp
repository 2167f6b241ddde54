// Morvex, the desktop program. Start-up: the application object (the console with its
// hidden window, the display parameters), then the splash, the main window (which has the
// application create the kernel) and the preferences dialog. Shut-down in reverse, so that
// every settings section is written while the console exists.
#include <QApplication>
#include <QCommandLineParser>
#include <QFileInfo>
#include <QLabel>
#include <QTimer>
#include <memory>

#include "MorvexVersion.h"
#include "app/xApplication.h"
#include "console/uConsole.h"
#include "console/xConsole.h"
#include "console/xInfo.h"
#include "platform/SystemInfo.h"
#include "settings/uParams.h"
#include "ui/Glyphs.h"
#include "ui/uAbout.h"
#include "ui/uMain.h"

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Morvex"));
    QApplication::setApplicationVersion(TfrmAbout::VersionText(QStringLiteral(MORVEX_FILE_VERSION)));
    QApplication::setWindowIcon(GlyphIcon(TGlyph::Program));
    // The program ends when the main window closes, whatever other windows are open.
    QApplication::setQuitOnLastWindowClosed(false);

    QCommandLineParser options;
    options.setApplicationDescription(QStringLiteral("Quantitative analysis of grayscale microscope images."));
    options.addHelpOption();
    options.addVersionOption();
    options.addPositionalArgument(QStringLiteral("image"), QStringLiteral("An image file to open at start."),
                                  QStringLiteral("[image]"));
    options.process(app);

    // Modules: the console with its window, then the display parameters.
    auto* consoleWindow = new TfrmConsole;
    consoleWindow->setAttribute(Qt::WA_QuitOnClose, false);
    auto* application = new TApplication(consoleWindow, DefaultSettingsFileName(ProgramPath()));

    // Splash, shown and painted at once.
    auto* splash = new TfrmAbout;
    splash->setAttribute(Qt::WA_QuitOnClose, false);
    if (Console->Info) splash->txtVersion->setText(QString::fromStdString(Console->Info->VersionText()));
    splash->show();
    splash->repaint();
    QApplication::processEvents();

    auto* frmMain = new TfrmMain(*application, consoleWindow);
    frmMain->SetAboutBox(splash);
    auto* dlgParams = new TdlgParams;
    dlgParams->setAttribute(Qt::WA_QuitOnClose, false);
    frmMain->SetParamsDialog(dlgParams);
    splash->Timer->start();

    frmMain->showMaximized();
    splash->raise();
    if (!options.positionalArguments().isEmpty())
        frmMain->OpenPicture(QFileInfo(options.positionalArguments().first()).absoluteFilePath());

    const int code = QApplication::exec();

    delete splash;
    delete frmMain;      // writes INTERFACE, ends the kernel (KERNEL, ZONE, PICTURE, SCALE)
    delete dlgParams;
    delete application;  // writes COLORS and FLAGS, then frees the console
    delete consoleWindow;
    return code;
}
