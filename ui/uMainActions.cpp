// The main window's actions: open (menu, argument, drop), save the report, analyse,
// preferences, help, console, about and exit, with their enabling rules.
#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QDesktopServices>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFileDialog>
#include <QFileInfo>
#include <QLabel>
#include <QMimeData>
#include <QUrl>
#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <optional>
#include <exception>
#include <filesystem>

#include "app/xApplication.h"
#include "console/uConsole.h"
#include "kernel/xKernel.h"
#include "kernel/xReport.h"
#include "picture/xPicture.h"
#include "platform/ImageFile.h"
#include "platform/NumberFormat.h"
#include "settings/uParams.h"
#include "settings/xScale.h"
#include "ui/ChartSeries.h"
#include "ui/ImageView.h"
#include "ui/ScaleDialog.h"
#include "ui/uAbout.h"
#include "ui/uMain.h"

namespace {
// The fixed part of the window caption; SetCaption appends " - " and the picture's name to it.
const QString AppTitle = QStringLiteral("Morvex");
}  // namespace

// ---- actions ----

void TfrmMain::UpdateActions() {
    // Kernel is null outside the span in which the application holds it, so nothing is enabled or
    // read then.
    if (!Kernel) return;
    // Analysis and export both need an image and a placed scale; Analysing and Exporting keep each
    // action off while its own run is in progress even when ready.
    const bool ready = Kernel->Picture->HasImage() && Kernel->Scale->IsPlaced();
    actAnalyse->setEnabled(ready && !Analysing);
    actExportWord->setEnabled(ready && !Exporting);
    for (QAction* a : PluginActions) PluginUpdate(a);
    ShowScale();  // a console command may have set the scale
    ShowHint();
}

// With no picture name the caption is left as it was.
void TfrmMain::SetCaption() {
    if (!Kernel->PictureName.empty())
        setWindowTitle(AppTitle + QStringLiteral(" - ") + QString::fromStdString(Kernel->PictureName));
}

bool TfrmMain::OpenPicture(const QString& path, int page) {
    // Cleared before the load, so a failed load also drops the selection.
    Kernel->SelectedDot = -1;  // the features it named go with the old picture
    try {
        Kernel->LoadPicture(path.toStdString(), page);
    } catch (const std::exception& e) {
        // The reader's own message: which file and why.
        ShowError(QString::fromLocal8Bit(e.what()));
        // On failure the read-outs and view still redraw, so they describe whatever the kernel
        // holds after the failed load; the actions are not updated on this path.
        ShowPictureState();
        RepaintView();
        return false;
    }
    ShowPictureState();
    // An image larger than the view opens at the zoom that shows all of it.
    if (Kernel->Picture->HasImage()) {
        const TPoint size = Kernel->ViewSize();
        // Either side being larger is enough: a 3000 x 500 image in a 1200 x 800 view still opens
        // at FitZoomIndex().
        if (size.x > ScrollBox->ClientWidth() || size.y > ScrollBox->ClientHeight()) ApplyZoom(FitZoomIndex());
    }
    RepaintView();
    UpdateActions();
    // A load that threw nothing but left no image also reports false.
    return Kernel->Picture->HasImage();
}

void TfrmMain::ChangePage(int delta) {
    const TPic& p = *Kernel->Picture;
    if (!p.HasImage() || p.PageCount <= 1) return;
    // The page is clamped to the file's pages: on page 3 of 5, delta +5 gives page 4, and on page
    // 0, delta -1 gives page 0, which equals the current page and does nothing.
    const int page = std::clamp(p.Page + delta, 0, p.PageCount - 1);
    if (page == p.Page) return;
    // Reopening the same file goes through OpenPicture, so the selection is cleared and the fit
    // zoom is checked again.
    OpenPicture(QString::fromStdString(Kernel->FileName), page);
}

void TfrmMain::chkScaleFileClick() {
    Kernel->Scale->FromFile = chkScaleFile->isChecked();
    // The flag is stored before ApplyFileScale so that the scale is recomputed from it.
    Kernel->ApplyFileScale();
    ShowScale();
    ShowHint();
    RepaintView();
}

void TfrmMain::actSetScaleExecute() {
    TdlgScale dialog(this);
    const TScale& s = *Kernel->Scale;
    TTypedScale now;
    // The dialog opens on the scale in force: typed values as they are, a placed mark as its
    // absolute length in pixels and its value, or else only the unit.
    if (s.IsTyped()) {
        now = {s.Pixels, s.Length, s.Dims};
    } else if (s.IsPlaced()) {
        // The mark in force, so that the user sees what the scale is now.
        now = {static_cast<double>(std::abs(s.MarkLength())), static_cast<double>(s.MarkValue()), s.Dims};
    } else {
        now.Dims = s.Dims;
    }
    dialog.Load(now);
    if (dialog.exec() != QDialog::Accepted) return;
    const std::optional<TTypedScale> typed = dialog.Typed();
    // Cancelling, an empty dialog result or a value SetTyped refuses leaves the scale and the view
    // untouched.
    if (!typed || !Kernel->Scale->SetTyped(typed->Pixels, typed->Length, typed->Dims)) return;
    ShowScale();
    ShowHint();
    RepaintView();  // grid, labels and results follow the new factor
}

void TfrmMain::actFileOpenExecute() {
    QString folder = AppDir();
    std::error_code ec;
    // The error_code overload keeps an unreadable or vanished path from throwing; the dialog then
    // starts in the program's folder.
    if (!Kernel->FileName.empty() && std::filesystem::is_regular_file(Kernel->FileName, ec))
        folder = QFileInfo(QString::fromStdString(Kernel->FileName)).absolutePath();
    QStringList patterns;
    // Extensions {"png", "tif"} give the filter "Images (*.png *.tif);;All Files (*)".
    for (const std::string& ext : SupportedImageExtensions()) patterns << QStringLiteral("*.") + QString::fromStdString(ext);
    const QString filter = QStringLiteral("Images (%1);;All Files (*)").arg(patterns.join(QLatin1Char(' ')));
    const QString name = QFileDialog::getOpenFileName(this, QStringLiteral("Open"), folder, filter);
    if (name.isEmpty()) return;
    OpenPicture(name);
}

QFileDialog* TfrmMain::CreateReportDialog() {
    // The suggestion is made only on first use; for "/data/cells.tif" that is "cells.txt" in
    // "/data". Later calls reuse the name and folder actSaveExecute keeps after each accepted
    // save. The caller owns the dialog and must delete it.
    if (ReportDialogName.isEmpty()) {
        // First use: beside the picture, named after it; else "Untitled" in our folder.
        std::error_code ec;
        if (!Kernel->FileName.empty() && std::filesystem::is_regular_file(Kernel->FileName, ec)) {
            const QFileInfo info(QString::fromStdString(Kernel->FileName));
            ReportDialogFolder = info.absolutePath();
            std::filesystem::path p = std::filesystem::path(Kernel->FileName).filename();
            p.replace_extension(".txt");
            ReportDialogName = QString::fromStdString(p.string());
        } else {
            ReportDialogFolder = AppDir();
            ReportDialogName = QStringLiteral("Untitled");
        }
    }
    auto* d = new QFileDialog(this, QStringLiteral("Save Report"));
    d->setAcceptMode(QFileDialog::AcceptSave);
    d->setOption(QFileDialog::DontUseNativeDialog, true);
    d->setNameFilters({QStringLiteral("Report Files (*.txt)"), QStringLiteral("All Files (*.*)")});
    // A typed name without an extension gets ".txt" added.
    d->setDefaultSuffix(QStringLiteral("txt"));
    d->setDirectory(ReportDialogFolder);
    d->selectFile(ReportDialogName);
    return d;
}

void TfrmMain::actSaveExecute() {
    QFileDialog* d = CreateReportDialog();
    const bool ok = d->exec() == QDialog::Accepted && !d->selectedFiles().isEmpty();
    const QString path = ok ? d->selectedFiles().first() : QString();
    // The dialog is deleted before the early return, so both outcomes free it.
    delete d;
    if (!ok) return;
    const QFileInfo chosen(path);
    ReportDialogFolder = chosen.absolutePath();
    ReportDialogName = chosen.fileName();
    TReport report(*Kernel, *Series1, *Series2, *Series3);
    // OutputMode is 1 only while the report is written, and goes back to 0 before the chart series
    // are flushed.
    OutputMode = 1;
    report.SaveReportFile(path.toStdString());  // a failure is logged by the report
    OutputMode = 0;
    Series1->Flush();
    Series2->Flush();
    Series3->Flush();
}

void TfrmMain::actAnalyseExecute() {
    // The same test as UpdateActions, so a call while not ready does nothing.
    if (!Kernel->Picture->HasImage() || !Kernel->Scale->IsPlaced()) return;
    Analysing = true;
    actAnalyse->setEnabled(false);
    QApplication::setOverrideCursor(Qt::WaitCursor);
    // Milliseconds as 32-bit tick readings; their unsigned difference survives a wrap.
    auto ticks = [] {
        // 32-bit millisecond readings: with t0 = 4294967000 and t1 = 704 the unsigned difference
        // is 1000, shown as one second.
        return static_cast<std::uint32_t>(std::chrono::duration_cast<std::chrono::milliseconds>(
                                              std::chrono::steady_clock::now().time_since_epoch())
                                              .count());
    };
    const std::uint32_t t0 = ticks();
    Kernel->Analyse();
    // Reset after the analysis, since a pick named a feature of the earlier list.
    Kernel->SelectedDot = -1;  // a pick named a feature of the earlier list
    const std::uint32_t t1 = ticks();
    StatusPanels[1]->setText(QString::fromStdString(FormatGeneral((t1 - t0) / 1000.0) + " s"));
    ShowMemory();
    RepaintView();
    QApplication::restoreOverrideCursor();
    // Analysing is cleared before UpdateActions so that it can enable the action again.
    Analysing = false;
    actAnalyse->setEnabled(true);
    UpdateActions();
}

void TfrmMain::actParamsExecute() {
    if (!dlgParams) return;
    // The dialog is filled from both the stored parameters and the kernel; both are written back
    // only when it is accepted.
    dlgParams->LoadFromParams(App.Params());
    dlgParams->LoadFromKernel(*Kernel);
    if (dlgParams->exec() != QDialog::Accepted) return;
    dlgParams->StoreToParams(App.Params());
    dlgParams->StoreToKernel(*Kernel);
    // Contours chosen after an analysis that made none: trace them for the present features.
    if (Kernel->ShowContours && Kernel->Outlines.size() != Kernel->Dots.size()) Kernel->EnsureOutlines();
    Kernel->Picture->RefilterIfOn(false);
    ShowHint();  // a new segmentation option makes the results stale
    RepaintView();
}

void TfrmMain::actHelpExecute() {
    // The help file sits in the program's folder and opens with the desktop's handler for its
    // type.
    QDesktopServices::openUrl(QUrl::fromLocalFile(AppDir() + QStringLiteral("help.txt")));
}

void TfrmMain::actConsoleExecute() {
    if (!frmConsole) return;
    // One action toggles the console window between shown and hidden.
    if (frmConsole->IsWindowVisible())
        frmConsole->HideWindow();
    else
        frmConsole->ShowWindow();
}

void TfrmMain::actAboutExecute() {
    if (frmAbout) frmAbout->ShowModal();
}

void TfrmMain::actExitExecute() { close(); }

void TfrmMain::closeEvent(QCloseEvent* e) {
    QMainWindow::closeEvent(e);
    // The application quits only when the close was accepted, so the main window's close also ends
    // it with the console still open.
    if (e->isAccepted()) QCoreApplication::quit();
}

// ---- dropping a picture file on the window ----

void TfrmMain::dragEnterEvent(QDragEnterEvent* e) {
    const QMimeData* m = e->mimeData();
    // Only a drag whose first URL is a local file is accepted; other drags are not offered a drop.
    if (m->hasUrls() && !m->urls().isEmpty() && m->urls().first().isLocalFile()) e->acceptProposedAction();
}

void TfrmMain::dropEvent(QDropEvent* e) {
    const QList<QUrl> urls = e->mimeData()->urls();
    // Only the first dropped file is opened; the check is repeated for the drop itself.
    if (urls.isEmpty() || !urls.first().isLocalFile()) return;
    e->acceptProposedAction();
    OpenPicture(urls.first().toLocalFile());
}
