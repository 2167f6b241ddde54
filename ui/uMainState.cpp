// The main window's panels kept true to the picture: refreshed when an image is opened,
// the Scale band with a typed scale, the status bar's hint of what to do next, and results
// greyed while they describe another zone, band or image.
#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QGraphicsColorizeEffect>
#include <QLabel>
#include <QPalette>
#include <QPushButton>
#include <QTabWidget>
#include <QTableWidget>

#include "kernel/xKernel.h"
#include "picture/xPicture.h"
#include "settings/xScale.h"
#include "ui/ImageView.h"
#include "ui/PaintBox.h"
#include "ui/uMain.h"

void TfrmMain::ShowPictureState() {
    SetCaption();
    ShowBand();
    PaintBox1->Invalidate();
    Kernel->ZoneChanged = true;  // the zone read-outs describe the new image's zone
    ShowZone();
    ShowScale();
    ShowHint();
    const TPic& p = *Kernel->Picture;
    StatusPage->setVisible(p.HasImage() && p.PageCount > 1);
    StatusPage->setText(QStringLiteral(" page %1 of %2 (Page Up / Page Down) ").arg(p.Page + 1).arg(p.PageCount));
}

void TfrmMain::ShowScale() {
    const TScale& s = *Kernel->Scale;
    const bool typed = s.IsTyped() || s.FromFileInForce();
    // The number of units and the orientation belong to a mark; a typed scale has neither.
    cmbValue->setCurrentIndex(!typed && s.Value >= 0 && s.Value <= 3 ? s.Value : -1);
    cmbValue->setEnabled(!typed);
    chkVScale->setEnabled(!typed);
    cmbDims->setCurrentIndex(s.Dims <= 3 ? s.Dims : -1);
    chkVScale->setChecked(s.Vertical);
    btnSetScale->setText(s.IsTyped() ? QStringLiteral("Typed scale ...") : QStringLiteral("Set scale ..."));
    chkScaleFile->setChecked(s.FromFile);
    chkScaleFile->setToolTip(s.FromFileInForce()
                                 ? QStringLiteral(" The scale is the pixel size the image file records ")
                                 : QStringLiteral(" Take the pixel size the image file records, where it records one "));
}

void TfrmMain::ShowHint() {
    QString hint, tip = QStringLiteral(" Analyse image ");
    const bool image = Kernel->Picture->HasImage();
    if (!image) {
        hint = QStringLiteral("Open an image to begin (Ctrl+O, or drop a file here).");
        tip = QStringLiteral(" Analyse image: open an image first ");
    } else if (!Kernel->Scale->IsPlaced()) {
        hint = QStringLiteral("No scale yet: Ctrl-drag along a scale bar, Shift-click one, or use Set scale ... in the Scale band.");
        tip = QStringLiteral(" Analyse image: set the scale first (Scale band) ");
    } else if (Kernel->ResultsStale()) {
        hint = QStringLiteral("Zone, band or image changed: the results shown are stale; press F9 to analyse again.");
    } else if (Kernel->Dots.empty() && !Kernel->Analysed) {
        hint = QStringLiteral("Set the zone and the band, then press F9 to analyse.");
    }
    StatusHint->setText(hint);
    actAnalyse->setToolTip(tip);
    actAnalyse->setStatusTip(tip);
}

void TfrmMain::ShowStale() {
    const bool stale = Kernel->ResultsStale();
    // Disabled widgets draw in the palette's gray: the values stay readable but plainly
    // not current. The list keeps its selection and scrolling.
    vleStats->setEnabled(!stale);
    for (int i = 0; i < PageControl1->count(); ++i) {
        QWidget* chart = PageControl1->widget(i);
        if (chart->isEnabled() == !stale) continue;
        chart->setEnabled(!stale);
        if (stale) {
            // A disabled chart view looks the same: wash it out.
            auto* gray = new QGraphicsColorizeEffect(chart);
            gray->setColor(QColor(160, 160, 160));
            chart->setGraphicsEffect(gray);
        } else {
            chart->setGraphicsEffect(nullptr);
        }
    }
    vleStats->setToolTip(stale ? QStringLiteral(" Stale: press F9 to analyse again ") : QString());
}
