// The main window's tool panel: the switch button and the bands Zoom (lens), Zone,
// Colors (band and zoom), Scale and Features with their controls.
#include <QCheckBox>
#include <QComboBox>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPushButton>
#include <QScrollArea>
#include <QSlider>
#include <QSpinBox>
#include <QToolButton>
#include <QVBoxLayout>

#include "ui/CollapsibleBand.h"
#include "ui/PaintBox.h"
#include "ui/uMain.h"

namespace {

// The panel's width is the switch (9) plus the scroll area (168): 9 + 168 = 177.
constexpr int ToolPanelWidth = 177;
constexpr int SwitchWidth = 9;

// A sunken, centred label used as a read-out; it gets a tooltip only when a hint is given.
QLabel* ReadOut(const QString& hint = QString()) {
    auto* l = new QLabel;
    l->setFrameStyle(QFrame::Panel | QFrame::Sunken);
    l->setAlignment(Qt::AlignCenter);
    if (!hint.isEmpty()) l->setToolTip(hint);
    return l;
}

// The filter thresholds are percentages from 0 to 100, stepping by 1 with the arrows and by 10 a
// page, with a tick every 10.
QSlider* Threshold() {
    auto* t = new QSlider(Qt::Horizontal);
    t->setRange(0, 100);
    t->setPageStep(10);
    t->setSingleStep(1);
    t->setTickInterval(10);
    t->setTickPosition(QSlider::TicksBelow);
    t->setToolTip(QStringLiteral(" Set threshold level for the filtering "));
    return t;
}

}  // namespace

void TfrmMain::CreateToolPanel() {
    Panel2 = new QFrame;
    Panel2->setFixedWidth(ToolPanelWidth);
    // No margins or spacing, so the button and the scroll area fill the fixed width exactly.
    auto* row = new QHBoxLayout(Panel2);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);

    btnSwitch = new QToolButton;
    btnSwitch->setText(QStringLiteral(">"));
    btnSwitch->setToolTip(QStringLiteral(" Show/Hide the tool panel "));
    btnSwitch->setAutoRaise(true);
    btnSwitch->setFixedWidth(SwitchWidth);
    // The narrow button stretches over the panel's full height, so it is easy to hit.
    btnSwitch->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Expanding);
    QFont bf = btnSwitch->font();
    bf.setBold(true);
    btnSwitch->setFont(bf);
    // With no padding, the bold ">" fits inside 9 pixels.
    btnSwitch->setStyleSheet(QStringLiteral("QToolButton { padding: 0px; }"));
    connect(btnSwitch, &QToolButton::clicked, this, &TfrmMain::btnSwitchClick);
    row->addWidget(btnSwitch);

    ScrollMax = new QScrollArea;
    ScrollMax->setFixedWidth(168);
    ScrollMax->setFrameStyle(QFrame::StyledPanel | QFrame::Sunken);
    ScrollMax->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // The holder is sized to the viewport's width, so only a vertical scroll bar is ever shown.
    ScrollMax->setWidgetResizable(true);
    row->addWidget(ScrollMax);

    auto* holder = new QWidget;
    auto* col = new QVBoxLayout(holder);
    col->setContentsMargins(0, 0, 0, 0);
    col->setSpacing(1);
    // Each band's title and height, in the order that Bands[0] to Bands[4] are used below.
    const std::pair<const char*, int> bands[5] = {{"Zoom", 174}, {"Zone", 67}, {"Colors", 164}, {"Scale", 118}, {"Features", 143}};
    for (int i = 0; i < 5; ++i) {
        Bands[i] = new TCollapsibleBand(QString::fromLatin1(bands[i].first), bands[i].second);
        col->addWidget(Bands[i]);
    }
    // The stretch keeps the bands packed at the top when some are collapsed.
    col->addStretch(1);
    ScrollMax->setWidget(holder);

    // Zoom: the lens.
    TCollapsibleBand* zoom = Bands[0];
    Panel4 = new QFrame;
    Panel4->setFrameStyle(QFrame::Panel | QFrame::Sunken);
    Panel4->setLineWidth(1);
    zoom->Place(Panel4, 4, 21, 150, 150);
    LensBox = new TPaintBox(Panel4);
    // The lens sits 4 pixels inside its 150-pixel frame on each side: 4 + 142 + 4 = 150.
    LensBox->setGeometry(4, 4, 142, 142);
    LensBox->OnPaint = [this] { LensBoxPaint(); };

    // Zone: position and size read-outs.
    TCollapsibleBand* zone = Bands[1];
    txtX = ReadOut(QStringLiteral(" Horizontal position "));
    txtY = ReadOut(QStringLiteral(" Vertical position "));
    txtW = ReadOut(QStringLiteral(" Width "));
    txtH = ReadOut(QStringLiteral(" Height "));
    const std::pair<const char*, QLabel*> cells[4] = {{"X", txtX}, {"Y", txtY}, {"W", txtW}, {"H", txtH}};
    for (int i = 0; i < 4; ++i) {
        // Two columns and two rows; i % 2 picks the column and i / 2 the row. For example, H (i =
        // 3) lands at x = 80, y = 44, with its caption 12 wide and its value starting 14 to the
        // right.
        const int x = (i % 2) * 72 + 8, y = (i / 2) * 22 + 22;
        auto* caption = new QLabel(QString::fromLatin1(cells[i].first));
        zone->Place(caption, x, y, 12, 17);
        zone->Place(cells[i].second, x + 14, y, 52, 17);
    }

    // Colors: filtering switch, zoom, band read-outs and the filter range bar.
    TCollapsibleBand* colors = Bands[2];
    chkFilter = new QCheckBox(QStringLiteral("Filtering"));
    chkFilter->setToolTip(QStringLiteral(" Switches filtering on/off "));
    colors->Place(chkFilter, 8, 20, 65, 17);
    cmbZoom = new QComboBox;
    // Seven entries: the first six are the zoom steps that cmbZoomChange accepts as indexes 0 to
    // 5, and the last, "Fit", is handled apart.
    cmbZoom->addItems({QStringLiteral(" 10 %"), QStringLiteral(" 25 %"), QStringLiteral(" 50 %"),
                       QStringLiteral(" 100 %"), QStringLiteral(" 150 %"), QStringLiteral(" 200 %"),
                       QStringLiteral(" Fit")});
    cmbZoom->setToolTip(QStringLiteral(" Image zoom level (Ctrl + mouse wheel; Fit: the whole image) "));
    colors->Place(cmbZoom, 80, 18, 62, 21);
    // The band's limits, typed or stepped; a value is taken on Enter, on leaving the
    // box or on an arrow step, not on every keystroke.
    auto limit = [](const QString& hint) {
        auto* b = new QSpinBox;
        // The band's limits are 8-bit gray levels, from 0 to 255.
        b->setRange(0, 255);
        b->setKeyboardTracking(false);
        b->setAlignment(Qt::AlignCenter);
        b->setToolTip(hint);
        return b;
    };
    txtBmin = limit(QStringLiteral(" Lowest gray level of the band "));
    colors->Place(txtBmin, 8, 44, 65, 21);
    txtBmax = limit(QStringLiteral(" Highest gray level of the band "));
    colors->Place(txtBmax, 80, 44, 62, 21);
    // valueChanged also fires when code sets a new value, not only on user edits.
    connect(txtBmin, &QSpinBox::valueChanged, this, &TfrmMain::txtBminChange);
    connect(txtBmax, &QSpinBox::valueChanged, this, &TfrmMain::txtBmaxChange);
    Panel8 = new QFrame;
    Panel8->setFrameStyle(QFrame::Panel | QFrame::Sunken);
    Panel8->setLineWidth(1);
    colors->Place(Panel8, 8, 70, 135, 42);
    PaintBox1 = new TPaintBox(Panel8);
    // The histogram box sits 1 pixel inside its frame: 1 + 133 + 1 = 135 and 1 + 40 + 1 = 42.
    PaintBox1->setGeometry(1, 1, 133, 40);
    PaintBox1->setToolTip(QStringLiteral(" Filter range (use LMB and RMB) over the zone's histogram "));
    PaintBox1->OnPaint = [this] { PaintBox1Paint(); };
    // Only the pointer's x in the box matters to the filter range, rounded to whole pixels.
    PaintBox1->OnMouseDown = [this](QMouseEvent* e) { PaintBox1MouseDown(e->button(), e->position().toPoint().x()); };
    PaintBox1->OnMouseMove = [this](QMouseEvent* e) { PaintBox1MouseMove(e->position().toPoint().x()); };
    PaintBox1->OnMouseUp = [this](QMouseEvent*) { PaintBox1MouseUp(); };
    cmbAuto = new QComboBox;
    // The first entry is a prompt, so the threshold method at list position i sits at combo index
    // i + 1.
    cmbAuto->addItem(QStringLiteral(" Auto ..."));
    for (const TThresholdMethodInfo& m : ThresholdMethods()) cmbAuto->addItem(QStringLiteral(" ") + QString::fromLatin1(m.Name));
    cmbAuto->setToolTip(QStringLiteral(" Set the band by an automatic threshold of the zone's histogram "));
    colors->Place(cmbAuto, 8, 116, 84, 21);
    chkDark = new QCheckBox(QStringLiteral("Dark"));
    chkDark->setToolTip(QStringLiteral(" The automatic band takes the dark features "));
    colors->Place(chkDark, 98, 118, 48, 17);
    chkLog = new QCheckBox(QStringLiteral("Log histogram"));
    chkLog->setToolTip(QStringLiteral(" Histogram counts on a logarithmic scale "));
    colors->Place(chkLog, 8, 141, 120, 17);
    // activated fires only on a user's choice, and fires again when the same entry is picked
    // twice.
    connect(cmbAuto, &QComboBox::activated, this, &TfrmMain::cmbAutoChange);
    connect(chkLog, &QCheckBox::clicked, this, &TfrmMain::chkLogClick);
    connect(chkFilter, &QCheckBox::clicked, this, &TfrmMain::chkFilterClick);
    connect(cmbZoom, &QComboBox::activated, this, &TfrmMain::cmbZoomChange);

    // Scale: number of units, unit and orientation of the mark.
    TCollapsibleBand* scale = Bands[3];
    cmbValue = new QComboBox;
    // Four entries, indexes 0 to 3, the same range ShowScale accepts for the scale's value.
    cmbValue->addItems({QStringLiteral(" 1"), QStringLiteral(" 10"), QStringLiteral(" 100"), QStringLiteral(" 1000")});
    cmbValue->setToolTip(QStringLiteral(" Number of units "));
    scale->Place(cmbValue, 8, 20, 60, 21);
    cmbDims = new QComboBox;
    cmbDims->addItems({QStringLiteral(" nanometre"), QStringLiteral(" micrometre"), QStringLiteral(" millimetre"),
                       QStringLiteral(" centimetre")});
    cmbDims->setToolTip(QStringLiteral(" Dimension "));
    scale->Place(cmbDims, 8, 45, 136, 21);
    chkVScale = new QCheckBox(QStringLiteral(" Vertical"));
    scale->Place(chkVScale, 74, 22, 72, 17);
    btnSetScale = new QPushButton(QStringLiteral("Set scale ..."));
    btnSetScale->setToolTip(QStringLiteral(" Type a known distance in pixels and the length it stands for "));
    scale->Place(btnSetScale, 8, 70, 136, 22);
    // The button and the Set scale action run the same handler.
    connect(btnSetScale, &QPushButton::clicked, this, &TfrmMain::actSetScaleExecute);
    chkScaleFile = new QCheckBox(QStringLiteral("From file"));
    chkScaleFile->setToolTip(QStringLiteral(" Take the pixel size the image file records, where it records one "));
    scale->Place(chkScaleFile, 8, 96, 136, 17);
    connect(chkScaleFile, &QCheckBox::clicked, this, &TfrmMain::chkScaleFileClick);
    connect(cmbValue, &QComboBox::activated, this, &TfrmMain::cmbValueChange);
    connect(cmbDims, &QComboBox::activated, this, &TfrmMain::cmbDimsChange);
    connect(chkVScale, &QCheckBox::clicked, this, &TfrmMain::chkVScaleClick);

    // Features: outlines, fill radius, fill and radial filters with their thresholds.
    TCollapsibleBand* features = Bands[4];
    chkShowDots = new QCheckBox(QStringLiteral("Show"));
    chkShowDots->setToolTip(QStringLiteral(" Show feature boundaries "));
    features->Place(chkShowDots, 8, 20, 64, 17);
    chkFillR = new QCheckBox(QStringLiteral("Fill R"));
    chkFillR->setToolTip(QStringLiteral(" Use fill area equivalent radius "));
    features->Place(chkFillR, 80, 20, 64, 17);
    chkDFilter = new QCheckBox(QStringLiteral("Fill Filter"));
    chkDFilter->setToolTip(QStringLiteral(" Switch fill filter on/off "));
    features->Place(chkDFilter, 8, 42, 84, 17);
    txtDBarrier = ReadOut();
    features->Place(txtDBarrier, 96, 42, 48, 17);
    // Both filters use the same percentage slider, each with its own read-out beside its switch.
    trkDBarrier = Threshold();
    features->Place(trkDBarrier, 4, 61, 144, 24);
    chkRFilter = new QCheckBox(QStringLiteral("Rad Filter"));
    chkRFilter->setToolTip(QStringLiteral(" Switch radial filter on/off "));
    features->Place(chkRFilter, 8, 90, 84, 17);
    txtRBarrier = ReadOut();
    features->Place(txtRBarrier, 96, 90, 48, 17);
    trkRBarrier = Threshold();
    features->Place(trkRBarrier, 4, 109, 144, 24);
    // clicked fires only on user toggles, not when code calls setChecked, so refreshing the panel
    // does not run these handlers.
    connect(chkShowDots, &QCheckBox::clicked, this, &TfrmMain::chkShowDotsClick);
    connect(chkFillR, &QCheckBox::clicked, this, &TfrmMain::chkFillRClick);
    connect(chkDFilter, &QCheckBox::clicked, this, &TfrmMain::chkDFilterClick);
    connect(chkRFilter, &QCheckBox::clicked, this, &TfrmMain::chkRFilterClick);
    // Both handlers ignore a value equal to the kernel's and any change made while Busy is set.
    connect(trkDBarrier, &QSlider::valueChanged, this, &TfrmMain::trkDBarrierChange);
    connect(trkRBarrier, &QSlider::valueChanged, this, &TfrmMain::trkRBarrierChange);
}
