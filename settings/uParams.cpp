/*
 * Builds the preferences dialog and the colour drop-down it uses. TdlgParams works on its own copy
 * of the eight colours: choosing a list row loads that row's colour into TColorBox through
 * SetSelected, and a user choice in the box comes back through Changed to ColorBoxChange. The Load
 * methods fill the controls from TParams and TKernel, and the Store methods copy them back, so
 * nothing reaches either object until a Store method is called.
 */
#include "settings/uParams.h"

#include <QCheckBox>
#include <QColorDialog>
#include <QDoubleSpinBox>
#include <QGroupBox>
#include <QLabel>
#include <QSpinBox>
#include <QListWidget>
#include <QPainter>
#include <QPixmap>
#include <QPushButton>

#include "kernel/xKernel.h"
#include "settings/xParams.h"
#include "export/ColorValues.h"

namespace {

// Draws a 16x12 icon for a colour value: a filled rectangle when Resolve gives a colour, otherwise
// a white rectangle crossed by a diagonal. The rectangle ends at 15,11 so its outline stays inside
// the pixmap.
QIcon Swatch(std::int32_t value) {
    QPixmap pm(16, 12);
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    const std::optional<QColor> c = ColorValue::Resolve(value);
    p.setPen(Qt::black);
    if (c) {
        p.setBrush(*c);
        p.drawRect(0, 0, 15, 11);
    } else {
        p.setBrush(Qt::white);
        p.drawRect(0, 0, 15, 11);
        p.drawLine(0, 11, 15, 0);  // no colour
    }
    return QIcon(pm);
}

// The "Custom..." entry is added first, so it sits at index 0 and the named colours start at index
// 1.
constexpr int CustomIndex = 0;

}  // namespace

// ---- colour box ----

TColorBox::TColorBox(QWidget* parent) : QComboBox(parent) {
    setMaxVisibleItems(16);
    addItem(Swatch(0), QStringLiteral("Custom..."), QVariant(0));
    for (const ColorValue::TNamed& n : ColorValue::NamedColors())
        addItem(Swatch(n.Value), n.Name, QVariant(n.Value));
    // FLastIndex must match the shown entry, because Activated goes back to it when a custom pick
    // is cancelled.
    setCurrentIndex(1);
    FLastIndex = 1;
    PickCustomColor = [this](const QColor& start) -> std::optional<QColor> {
        const QColor c = QColorDialog::getColor(start, this, QStringLiteral("Custom Colour"));
        // getColor gives an invalid colour when its dialog is cancelled, which becomes an empty
        // result here.
        if (!c.isValid()) return std::nullopt;
        return c;
    };
    // activated is emitted only for a user's choice, so setCurrentIndex calls from SetSelected
    // never reach Activated or emit Changed.
    connect(this, &QComboBox::activated, this, &TColorBox::Activated);
}

// For the custom entry this is the value last stored by SetCustom.
std::int32_t TColorBox::Selected() const { return currentData().toInt(); }

void TColorBox::SetCustom(std::int32_t value) {
    setItemData(CustomIndex, QVariant(value));
    setItemIcon(CustomIndex, Swatch(value));
}

void TColorBox::SetSelected(std::int32_t value) {
    // Index 0 is skipped so that only named entries are matched, and the first named entry with
    // that value wins.
    for (int i = 1; i < count(); ++i) {
        if (itemData(i).toInt() == value) {
            // The custom entry forgets an earlier custom value, so the box shows nothing
            // but the value it was given.
            SetCustom(0);
            setCurrentIndex(i);
            FLastIndex = i;
            return;
        }
    }
    SetCustom(value);
    setCurrentIndex(CustomIndex);
    FLastIndex = CustomIndex;
}

void TColorBox::Activated(int index) {
    if (index == CustomIndex) {
        // The colour dialog starts from the previous choice's colour, or white when that choice
        // resolves to no colour.
        const std::optional<QColor> start = ColorValue::Resolve(itemData(FLastIndex).toInt());
        // With PickCustomColor emptied, choosing the custom entry behaves like a cancel.
        const std::optional<QColor> picked = PickCustomColor ? PickCustomColor(start.value_or(Qt::white)) : std::nullopt;
        if (!picked) {
            // The box already shows the custom entry at this point, so it has to be set back.
            setCurrentIndex(FLastIndex);  // cancelled: the previous choice stays
            return;
        }
        // Going through SetSelected means a picked colour equal to a named one selects that named
        // entry instead of the custom entry, and FLastIndex is updated either way.
        SetSelected(ColorValue::FromQColor(*picked));
    } else {
        FLastIndex = index;
    }
    // Emitted only after the selection is settled, so a handler reading Selected gets the new
    // value; a cancel returns before reaching this.
    emit Changed();
}

// ---- dialog ----

TdlgParams::TdlgParams(QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint) {
    setWindowTitle(QStringLiteral(" Preferences"));
    // Every control below has an absolute position, so the size is fixed to fit them.
    setFixedSize(313, 426);
    setModal(true);
    // The main window's font (the dialog is laid out for it).
    QFont f = font();
    f.setPixelSize(11);
    setFont(f);

    GroupBox1 = new QGroupBox(QStringLiteral(" Colors "), this);
    GroupBox1->setGeometry(8, 8, 145, 161);
    ColorBox = new TColorBox(GroupBox1);
    ColorBox->setGeometry(8, 18, 129, 22);
    ListBox = new QListWidget(GroupBox1);
    ListBox->setGeometry(8, 44, 129, 111);
    // Row r edits Colors[r + 1], so this order decides which colour index each label stands for.
    for (const char* name : {" Zone border", " Feature border", " Zone color", " Selected pixels", " Graphs",
                             " Zone grid", " Zone labels", " Scale mark"})
        ListBox->addItem(QString::fromLatin1(name));

    GroupBox2 = new QGroupBox(QStringLiteral(" Exports "), this);
    GroupBox2->setGeometry(160, 8, 145, 65);
    chkExpSetts = new QCheckBox(QStringLiteral("Settings"), GroupBox2);
    chkExpSetts->setGeometry(8, 20, 64, 17);
    chkExpStats = new QCheckBox(QStringLiteral("Statistics"), GroupBox2);
    chkExpStats->setGeometry(72, 20, 70, 17);
    chkExpImage = new QCheckBox(QStringLiteral("Image"), GroupBox2);
    chkExpImage->setGeometry(8, 42, 64, 17);
    chkExpGraph = new QCheckBox(QStringLiteral("Graphs"), GroupBox2);
    chkExpGraph->setGeometry(72, 42, 70, 17);

    chkLabels = new QCheckBox(QStringLiteral("Zone labels"), this);
    chkLabels->setGeometry(168, 84, 137, 17);
    chkGrid = new QCheckBox(QStringLiteral("Zone grid"), this);
    chkGrid->setGeometry(168, 108, 137, 17);
    chkPrefilter = new QCheckBox(QStringLiteral(" Containment filter"), this);
    chkPrefilter->setGeometry(168, 132, 137, 17);

    grpDisplay = new QGroupBox(QStringLiteral(" Features "), this);
    grpDisplay->setGeometry(8, 176, 297, 62);
    chkContours = new QCheckBox(QStringLiteral("Draw outlines as traced contours"), grpDisplay);
    chkContours->setGeometry(8, 18, 281, 17);
    chkNumbers = new QCheckBox(QStringLiteral("Show feature numbers"), grpDisplay);
    chkNumbers->setGeometry(8, 38, 281, 17);

    grpSegment = new QGroupBox(QStringLiteral(" Segmentation "), this);
    grpSegment->setGeometry(8, 244, 297, 140);
    chkFillHoles = new QCheckBox(QStringLiteral("Fill holes"), grpSegment);
    chkFillHoles->setGeometry(8, 18, 281, 17);
    chkExcludeEdge = new QCheckBox(QStringLiteral("Exclude features on the zone border"), grpSegment);
    chkExcludeEdge->setGeometry(8, 40, 281, 17);
    chkSplit = new QCheckBox(QStringLiteral("Split touching features, depth"), grpSegment);
    chkSplit->setGeometry(8, 62, 200, 17);
    spnSplitDepth = new QDoubleSpinBox(grpSegment);
    spnSplitDepth->setGeometry(208, 60, 81, 21);
    spnSplitDepth->setLocale(QLocale::c());  // "." decimals whatever the user's locale
    spnSplitDepth->setDecimals(1);
    spnSplitDepth->setRange(0.0, 1000.0);
    spnSplitDepth->setSingleStep(0.5);
    spnSplitDepth->setSuffix(QStringLiteral(" px"));
    spnSplitDepth->setToolTip(QStringLiteral(" Minimum depth of a split, in pixels "));
    lblFloodLimit = new QLabel(QStringLiteral("Large-feature limit (0: none)"), grpSegment);
    lblFloodLimit->setGeometry(8, 88, 196, 17);
    spnFloodLimit = new QSpinBox(grpSegment);
    spnFloodLimit->setGeometry(208, 86, 81, 21);
    spnFloodLimit->setLocale(QLocale::c());
    spnFloodLimit->setRange(0, 100000000);
    spnFloodLimit->setSingleStep(1000);
    spnFloodLimit->setToolTip(QStringLiteral(" Pixels one feature gathers at most; 0: no limit "));
    lblConnectivity = new QLabel(QStringLiteral("Connectivity"), grpSegment);
    lblConnectivity->setGeometry(8, 114, 196, 17);
    cmbConnectivity = new QComboBox(grpSegment);
    cmbConnectivity->setGeometry(208, 112, 81, 21);
    // The item data 4 and 8 is what StoreToKernel reads back through currentData.
    cmbConnectivity->addItem(QStringLiteral("4"), 4);
    cmbConnectivity->addItem(QStringLiteral("8"), 8);
    cmbConnectivity->setToolTip(QStringLiteral(" 4: pixels sharing an edge connect; 8: corners too "));
    lblFloodLimit->setBuddy(spnFloodLimit);
    lblConnectivity->setBuddy(cmbConnectivity);
    // toggled fires only on a change, which is why LoadFromKernel also sets the enabled state
    // itself.
    connect(chkSplit, &QCheckBox::toggled, spnSplitDepth, &QWidget::setEnabled);

    OKBtn = new QPushButton(QStringLiteral("OK"), this);
    OKBtn->setGeometry(152, 392, 75, 25);
    OKBtn->setDefault(true);
    CancelBtn = new QPushButton(QStringLiteral("Cancel"), this);
    CancelBtn->setGeometry(232, 392, 75, 25);
    connect(OKBtn, &QPushButton::clicked, this, &QDialog::accept);
    connect(CancelBtn, &QPushButton::clicked, this, &QDialog::reject);

    setTabOrder(OKBtn, CancelBtn);
    setTabOrder(CancelBtn, ColorBox);
    setTabOrder(ColorBox, ListBox);
    setTabOrder(ListBox, chkExpImage);
    setTabOrder(chkExpImage, chkExpGraph);
    setTabOrder(chkExpGraph, chkExpStats);
    setTabOrder(chkExpStats, chkExpSetts);
    setTabOrder(chkExpSetts, chkLabels);
    setTabOrder(chkLabels, chkGrid);
    setTabOrder(chkGrid, chkPrefilter);
    setTabOrder(chkPrefilter, chkContours);
    setTabOrder(chkContours, chkNumbers);
    setTabOrder(chkNumbers, chkFillHoles);
    setTabOrder(chkFillHoles, chkExcludeEdge);
    setTabOrder(chkExcludeEdge, chkSplit);
    setTabOrder(chkSplit, spnSplitDepth);
    setTabOrder(spnSplitDepth, spnFloodLimit);
    setTabOrder(spnFloodLimit, cmbConnectivity);

    connect(ListBox, &QListWidget::itemClicked, this, [this] { ListBoxClick(); });
    // Keyboard moves change the row, and a click on the row that is already current only emits
    // itemClicked; both reload the colour box.
    connect(ListBox, &QListWidget::currentRowChanged, this, [this] { ListBoxClick(); });
    connect(ColorBox, &TColorBox::Changed, this, &TdlgParams::ColorBoxChange);
}

std::array<QCheckBox*, 8> TdlgParams::FlagBoxes() const {
    // Element i is the box for flag i, with element 0 empty like Flags[0]: 1 settings, 2
    // statistics, 3 graphs, 4 image, 5 labels, 6 grid, 7 containment filter. This order differs
    // from the on-screen layout.
    return {nullptr, chkExpSetts, chkExpStats, chkExpGraph, chkExpImage, chkLabels, chkGrid, chkPrefilter};
}

void TdlgParams::LoadFromParams(const TParams& params) {
    for (int i = 1; i <= 8; ++i) Colors[i] = params.Colors[i];
    // The list keeps its selection between openings, but the colour box always shows the
    // fresh working colour: a choice left over from a cancelled opening would otherwise be
    // on screen while OK saved the old value.
    if (ListBox->currentRow() < 0) ListBox->setCurrentRow(0);
    ListBoxClick();
    const auto boxes = FlagBoxes();
    // Starts at 1 because element 0 is null.
    for (int i = 1; i <= 7; ++i) boxes[i]->setChecked(params.Flags[i]);
}

void TdlgParams::StoreToParams(TParams& params) {
    for (int i = 1; i <= 8; ++i) params.Colors[i] = Colors[i];
    const auto boxes = FlagBoxes();
    for (int i = 1; i <= 7; ++i) params.Flags[i] = boxes[i]->isChecked();
}

void TdlgParams::LoadFromKernel(const TKernel& kernel) {
    chkContours->setChecked(kernel.ShowContours);
    chkNumbers->setChecked(kernel.ShowNumbers);
    const TSegmentOptions& o = kernel.Segment;
    chkFillHoles->setChecked(o.FillHoles);
    chkExcludeEdge->setChecked(o.ExcludeEdge);
    chkSplit->setChecked(o.SplitTouching);
    spnSplitDepth->setValue(o.SplitDepth);
    spnSplitDepth->setEnabled(o.SplitTouching);
    spnFloodLimit->setValue(o.FloodLimit);
    // Any connectivity other than 8 is shown as 4.
    cmbConnectivity->setCurrentIndex(o.Connectivity == 8 ? 1 : 0);
}

void TdlgParams::StoreToKernel(TKernel& kernel) const {
    kernel.ShowContours = chkContours->isChecked();
    kernel.ShowNumbers = chkNumbers->isChecked();
    // The dialog starts from a copy of the kernel's options, so options it does not show keep
    // their values when the whole copy is written back.
    TSegmentOptions o = kernel.Segment;
    o.FillHoles = chkFillHoles->isChecked();
    o.ExcludeEdge = chkExcludeEdge->isChecked();
    o.SplitTouching = chkSplit->isChecked();
    // An unchanged depth keeps the stored value exactly (the box shows one decimal).
    if (spnSplitDepth->value() != spnSplitDepth->valueFromText(spnSplitDepth->textFromValue(o.SplitDepth)))
        o.SplitDepth = spnSplitDepth->value();
    o.FloodLimit = spnFloodLimit->value();
    o.Connectivity = cmbConnectivity->currentData().toInt();
    kernel.Segment = o;
}

void TdlgParams::ListBoxClick() {
    const int row = ListBox->currentRow();
    // currentRow is -1 when no row is selected, and only the eight rows have a colour.
    if (row < 0 || row > 7) return;
    // SetSelected does not emit Changed, so loading a row never writes back into Colors.
    ColorBox->SetSelected(Colors[row + 1]);
}

void TdlgParams::ColorBoxChange() {
    const int row = ListBox->currentRow();
    if (row < 0 || row > 7) return;
    // The change lands only in the working copy; StoreToParams is what hands it on.
    Colors[row + 1] = ColorBox->Selected();
}
