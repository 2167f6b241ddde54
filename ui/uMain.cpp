// The main window's frame: its creation (actions, bars, tool panel, work area), the
// interface settings, the panel sizes and the controls set from the current state.
#include "ui/uMain.h"

#include <malloc.h>

#include <QAction>
#include <QApplication>
#include <QChartView>
#include <QCheckBox>
#include <QComboBox>
#include <QFrame>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QTableView>
#include <QLabel>
#include <QMenuBar>
#include <QMouseEvent>
#include <QMessageBox>
#include <QScrollArea>
#include <QSlider>
#include <QSplitter>
#include <QStatusBar>
#include <QTabWidget>
#include <QTableWidget>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>
#include <QAbstractEventDispatcher>
#include <filesystem>

#include "app/xApplication.h"
#include "console/xConsole.h"
#include "console/xInfo.h"
#include "kernel/xKernel.h"
#include "picture/xPicture.h"
#include "settings/xScale.h"
#include "ui/ChartSeries.h"
#include "ui/CollapsibleBand.h"
#include "ui/FeatureTable.h"
#include "ui/Glyphs.h"
#include "ui/ImageView.h"
#include "ui/InterfaceSettings.h"
#include "ui/ResultsList.h"
#include "ui/PaintBox.h"

namespace {

// The same title heads the window and both message boxes.
const QString AppTitle = QStringLiteral("Morvex");
// The tool panel's width when shown; SwitchWidth is its width when collapsed to the switch button.
constexpr int ToolPanelWidth = 177;
constexpr int SwitchWidth = 9;

// Plain decimal text of a value.
QString Dec(std::int64_t v) { return QString::number(v); }

}  // namespace

// Progress text from the kernel goes to the status panel this adapter was built with.
void TStatusPanelAdapter::SetText(const std::string& text) { Label->setText(QString::fromStdString(text)); }

// ---- creation ----

TfrmMain::TfrmMain(TApplication& app, TfrmConsole* console, QWidget* parent)
    : QMainWindow(parent), App(app), frmConsole(console) {
    setWindowTitle(AppTitle);
    setWindowIcon(GlyphIcon(TGlyph::Program));
    QFont f = font();
    f.setPixelSize(11);
    setFont(f);
    // Initial bounds; main later shows the window maximised.
    setGeometry(226, 123, 650, 636);  // restored bounds
    setAcceptDrops(true);
    // The message boxes are reached through these function members rather than called directly.
    ShowError = [this](const QString& text) { QMessageBox::critical(this, AppTitle, text); };
    ShowInformation = [this](const QString& text) { QMessageBox::information(this, AppTitle, text); };
    OpenDocument = OpenWithDesktop;

    // The row below places Splitter1, which CreateWorkArea makes, and Panel2, so all creation
    // calls must come first.
    CreateActions();
    CreateWorkArea();
    CreatePopupMenu();
    CreateToolPanel();

    auto* central = new QWidget(this);
    auto* row = new QHBoxLayout(central);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);
    // Stretch 1 gives the work area all spare width; Panel2 keeps the fixed width that
    // btnSwitchClick sets.
    row->addWidget(Splitter1, 1);
    row->addWidget(Panel2);
    setCentralWidget(central);

    QStatusBar* bar = statusBar();
    // Fixed widths of the three status panels: ShowMemory writes the first, and the third receives
    // the kernel's progress text through the adapter.
    const int widths[3] = {64, 64, 128};
    for (int i = 0; i < 3; ++i) {
        auto* l = new QLabel(bar);
        l->setFrameStyle(QFrame::Panel | QFrame::Sunken);
        l->setFixedWidth(widths[i]);
        if (i < 2) l->setAlignment(Qt::AlignCenter);
        bar->addWidget(l);
        StatusPanels[i] = l;
    }
    // The page panel stays hidden until something shows it.
    StatusPage = new QLabel(bar);
    StatusPage->setFrameStyle(QFrame::Panel | QFrame::Sunken);
    StatusPage->setVisible(false);
    bar->addWidget(StatusPage);
    StatusHint = new QLabel(bar);
    StatusHint->setObjectName(QStringLiteral("StatusHint"));
    // With stretch 1 the hint label takes the rest of the bar.
    bar->addWidget(StatusHint, 1);
    // The adapter needs the third panel, so it is made after the loop.
    StatusAdapter = std::make_unique<TStatusPanelAdapter>(StatusPanels[2]);

    // FormCreate creates the kernel with the adapter, so it comes after the status bar.
    FormCreate();

    // The enabling rules are evaluated whenever the application is idle.
    if (QAbstractEventDispatcher* d = QAbstractEventDispatcher::instance())
        connect(d, &QAbstractEventDispatcher::aboutToBlock, this, &TfrmMain::UpdateActions);
}

void TfrmMain::CreateActions() {
    // An empty key or hint leaves the shortcut or tips unset, and a null glyph leaves the action
    // without an icon.
    auto make = [this](const QString& text, const QKeySequence& key, const QString& hint, TGlyph* glyph) {
        auto* a = new QAction(text, this);
        if (!key.isEmpty()) a->setShortcut(key);
        if (!hint.isEmpty()) {
            a->setToolTip(hint);
            a->setStatusTip(hint);
        }
        if (glyph) a->setIcon(GlyphIcon(*glyph));
        return a;
    };
    // The glyphs are locals because make takes a pointer, where null means no icon.
    TGlyph gOpen = TGlyph::Open, gSave = TGlyph::Save, gAnalyse = TGlyph::Analyse, gAbout = TGlyph::About,
           gParams = TGlyph::Preferences, gExport = TGlyph::Export;
    actFileOpen = make(QStringLiteral("&Open ..."), QKeySequence(Qt::CTRL | Qt::Key_O), QStringLiteral(" Open image "), &gOpen);
    actSave = make(QStringLiteral("&Save ..."), QKeySequence(Qt::CTRL | Qt::Key_S), QStringLiteral(" Save image report "), &gSave);
    actExportWord = make(QStringLiteral("&Export to Word  "), QKeySequence(Qt::CTRL | Qt::Key_W),
                         QStringLiteral(" Export results to MS Word "), &gExport);
    actParams = make(QStringLiteral("&Preferences ..."), QKeySequence(Qt::Key_F5), QString(), &gParams);
    actExit = make(QStringLiteral("E&xit"), QKeySequence(), QString(), nullptr);
    actAnalyse = make(QStringLiteral("&Analyse"), QKeySequence(Qt::Key_F9), QStringLiteral(" Analyse image "), &gAnalyse);
    actHelp = make(QStringLiteral("&Help"), QKeySequence(Qt::Key_F1), QString(), nullptr);
    actAbout = make(QStringLiteral("&About ..."), QKeySequence(), QString(), &gAbout);
    // The console action has no text and appears on no menu; only F2 reaches it.
    actConsole = make(QString(), QKeySequence(Qt::Key_F2), QString(), nullptr);
    actAnalyse->setIconText(QStringLiteral("Analyse"));

    connect(actFileOpen, &QAction::triggered, this, &TfrmMain::actFileOpenExecute);
    connect(actSave, &QAction::triggered, this, &TfrmMain::actSaveExecute);
    connect(actExportWord, &QAction::triggered, this, &TfrmMain::actExportWordExecute);
    connect(actParams, &QAction::triggered, this, &TfrmMain::actParamsExecute);
    connect(actExit, &QAction::triggered, this, &TfrmMain::actExitExecute);
    connect(actAnalyse, &QAction::triggered, this, &TfrmMain::actAnalyseExecute);
    connect(actHelp, &QAction::triggered, this, &TfrmMain::actHelpExecute);
    connect(actAbout, &QAction::triggered, this, &TfrmMain::actAboutExecute);
    connect(actConsole, &QAction::triggered, this, &TfrmMain::actConsoleExecute);

    mnuFile = menuBar()->addMenu(QStringLiteral("&File"));
    mnuFile->addAction(actFileOpen);
    mnuFile->addAction(actSave);
    mnuFile->addAction(actExportWord);
    mnuFile->addSeparator();
    mnuFile->addAction(actParams);
    mnuFile->addSeparator();
    mnuFile->addAction(actExit);
    mnuTools = menuBar()->addMenu(QStringLiteral("&Tools"));
    mnuTools->addAction(actAnalyse);
    mnuHelp = menuBar()->addMenu(QStringLiteral("&Help"));
    mnuHelp->addAction(actHelp);
    mnuHelp->addAction(actAbout);
    addAction(actConsole);  // on no bar; F2 works wherever the window has the focus
    actPageUp = make(QString(), QKeySequence(Qt::Key_PageUp), QString(), nullptr);
    actPageDown = make(QString(), QKeySequence(Qt::Key_PageDown), QString(), nullptr);
    // Page Up and Page Down turn one page back or forward.
    connect(actPageUp, &QAction::triggered, this, [this] { ChangePage(-1); });
    connect(actPageDown, &QAction::triggered, this, [this] { ChangePage(1); });
    addAction(actPageUp);
    addAction(actPageDown);

    ToolBar = addToolBar(QStringLiteral("ToolBar"));
    ToolBar->setObjectName(QStringLiteral("ToolBar"));
    ToolBar->setMovable(false);
    ToolBar->setFloatable(false);
    ToolBar->setIconSize(QSize(16, 16));
    ToolBar->setToolButtonStyle(Qt::ToolButtonIconOnly);
    ToolBar->setContentsMargins(4, 0, 0, 0);
    ToolBar->addAction(actFileOpen);
    ToolBar->addAction(actSave);
    ToolBar->addAction(actExportWord);
    ToolBar->addSeparator();
    ToolBar->addAction(actAnalyse);
    ToolBar->addSeparator();
}

void TfrmMain::CreateWorkArea() {
    ScrollBox = new TImageView;
    ScrollBox->setMinimumHeight(24);
    ScrollBox->OnPaint = [this] { PaintBoxPaint(); };
    // Without a kernel, the cleared buffer is left as it is.
    ScrollBox->OnExpose = [this] {
        if (Kernel) PaintPicture();
    };
    ScrollBox->OnResize = [this] {
        // ScrollBoxResize
        if (!Kernel) return;
        // A resize refits the view and then goes back to its top-left corner.
        FitView();
        ScrollBox->ScrollToTopLeft();
    };
    ScrollBox->OnMouseDown = [this](QMouseEvent* e, QPoint at) { PaintBoxMouseDown(e, at); };
    ScrollBox->OnMouseMove = [this](QMouseEvent* e, QPoint at) { PaintBoxMouseMove(e, at); };
    ScrollBox->OnMouseUp = [this](QMouseEvent* e, QPoint at) { PaintBoxMouseUp(e, at); };
    // Ctrl+wheel zooms around the pointer's viewport position.
    ScrollBox->OnZoomWheel = [this](int steps, QPoint at) { ZoomAround(steps, at); };

    vleStats = CreateResultsList();

    Panel6 = new QFrame;
    auto* l6 = new QVBoxLayout(Panel6);
    l6->setContentsMargins(0, 0, 0, 0);
    l6->addWidget(vleStats);
    // A minimum of 1 in a non-collapsible splitter keeps the panel from being dragged away.
    Panel6->setMinimumWidth(1);

    PageControl1 = new QTabWidget;
    Series1 = std::make_unique<TChartSeries>(PageControl1);
    Series2 = std::make_unique<TChartSeries>(PageControl1);
    Series3 = std::make_unique<TChartSeries>(PageControl1);
    PageControl1->addTab(Series1->View(), QStringLiteral(" Radius "));
    PageControl1->addTab(Series2->View(), QStringLiteral(" Distance "));
    PageControl1->addTab(Series3->View(), QStringLiteral(" Area "));

    Panel7 = new QFrame;
    Panel7->setFrameStyle(QFrame::Panel | QFrame::Sunken);
    auto* l7 = new QVBoxLayout(Panel7);
    l7->setContentsMargins(1, 1, 1, 1);
    l7->addWidget(PageControl1);
    Panel7->setMinimumWidth(1);

    Splitter2 = new QSplitter(Qt::Horizontal);
    Splitter2->setHandleWidth(7);
    Splitter2->setChildrenCollapsible(false);
    Splitter2->addWidget(Panel6);
    Splitter2->addWidget(Panel7);
    // Width changes go to the chart panel, and the list keeps its width.
    Splitter2->setStretchFactor(0, 0);
    Splitter2->setStretchFactor(1, 1);

    Panel5 = new QFrame;
    auto* l5 = new QVBoxLayout(Panel5);
    l5->setContentsMargins(0, 0, 0, 0);
    l5->addWidget(Splitter2);
    Panel5->setMinimumHeight(1);

    Splitter1 = new QSplitter(Qt::Vertical);
    Splitter1->setHandleWidth(7);
    Splitter1->setChildrenCollapsible(false);
    Splitter1->addWidget(ScrollBox);
    Splitter1->addWidget(Panel5);
    // Height changes go to the image view, and the results area keeps its height.
    Splitter1->setStretchFactor(0, 1);
    Splitter1->setStretchFactor(1, 0);
    connect(Splitter1, &QSplitter::splitterMoved, this, [this] {
        // A drag leaves the results area at least 24 pixels high.
        const QList<int> s = Splitter1->sizes();
        // Example: sizes {500, 10} become {486, 24}, so the total stays the same.
        if (s.size() == 2 && s[1] < 24) Splitter1->setSizes({s[0] + s[1] - 24, 24});
    });
}

void TfrmMain::FormCreate() {
    // 1. The kernel paints on the view, the lens and the range bar; progress on panel 2.
    Kernel = &App.CreateKernel({&ScrollBox->Surface(), &LensBox->Surface(), &PaintBox1->Surface(), StatusAdapter.get()},
                               {true, std::string(), reinterpret_cast<std::intptr_t>(static_cast<QWidget*>(this))});
    // The feature table is built on the kernel, so it must follow CreateKernel.
    CreateFeatureTable();
    // 2. The view, the lens and the range bar paint from back buffers (no flicker).
    // 3.
    Busy = false;
    BandDrag = 0;
    // 4.
    TInterfaceSettings start;
    // The current tool panel state is the default, so a stored state is applied only where one
    // exists.
    start.ToolsPanel = ToolsShown;
    const TInterfaceSettings stored = App.Read(start);
    const bool tools = stored.ToolsPanel;
    // Stored sizes below 1 are raised to 1.
    WantedReportHeight = std::max(stored.ReportPanel, 1);
    WantedTextWidth = std::max(stored.TextPanel, 1);
    // This is applied again when the window first gets its real size.
    ApplyPanelSizes();
    // 5. (The tool panel's layout gives the switch button and the band panel its height.)
    // 6.
    if (tools != ToolsShown) btnSwitchClick();
    // 7.
    OutputMode = 0;
    // 8.
    ShowSettings();
    // 9.
    BuildPluginMenu();
    // The first update runs now rather than waiting for the first idle moment.
    UpdateActions();
}

TfrmMain::~TfrmMain() {
    // FormDestroy.
    App.Write(TInterfaceSettings{ToolsShown, ReportPanelHeight(), TextPanelWidth()});
    // Without this, the idle signal could still call UpdateActions on a window being destroyed.
    if (QAbstractEventDispatcher* d = QAbstractEventDispatcher::instance()) disconnect(d, nullptr, this, nullptr);
    App.EndKernel();  // before the boxes it paints on go
    Kernel = nullptr;
}

void TfrmMain::CreateFeatureTable() {
    FeatureTable = new TFeatureTable(*Kernel, this);
    addDockWidget(Qt::RightDockWidgetArea, FeatureTable);
    FeatureTable->hide();
    // A feature chosen in the table is selected in the window as well.
    FeatureTable->OnFeatureChosen = [this](int dot) { SelectFeature(dot, true); };
    FeatureTable->SuggestedCsvPath = [this] {
        // Beside the picture, named after it.
        if (Kernel->FileName.empty()) return AppDir() + QStringLiteral("features.csv");
        std::filesystem::path p(Kernel->FileName);
        p.replace_extension();
        return QString::fromStdString(p.string()) + QStringLiteral("-features.csv");
    };
    actFeatureTable = FeatureTable->toggleViewAction();
    connect(actFeatureTable, &QAction::toggled, this, [this](bool shown) {
        // The first showing makes room for all the columns (at most half the window).
        if (!shown || FeatureTableSized) return;
        FeatureTableSized = true;
        const int wanted = FeatureTable->Table->horizontalHeader()->length() + 40;
        // Example: a header 700 wide in a window 1200 wide gives min(740, 600) = 600.
        resizeDocks({FeatureTable}, {std::min(wanted, width() / 2)}, Qt::Horizontal);
    });
    actFeatureTable->setText(QStringLiteral("&Feature table"));
    actFeatureTable->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_T));
    actFeatureTable->setStatusTip(QStringLiteral(" Show or hide the table of features "));
    mnuView = new QMenu(QStringLiteral("&View"), this);
    mnuView->addAction(actFeatureTable);
    menuBar()->insertMenu(mnuHelp->menuAction(), mnuView);
}

QString TfrmMain::AppDir() {
    // The console's folder is used when it is known; otherwise the executable's folder, with a
    // slash appended.
    if (Console && Console->Info && !Console->Info->AppDir.empty())
        return QString::fromStdString(Console->Info->AppDir);
    return QCoreApplication::applicationDirPath() + QLatin1Char('/');
}

// ---- sizes of the results area ----

void TfrmMain::ApplyPanelSizes() {
    // Example: height 600 with handle 7 and a wanted 190 gives {403, 190}; a splitter not yet laid
    // out still gets 190 + 24 in total, so the view keeps at least 24.
    const int total = std::max(Splitter1->height() - Splitter1->handleWidth(), WantedReportHeight + 24);
    Splitter1->setSizes({total - WantedReportHeight, WantedReportHeight});
    // The same rule applies across: the list takes its wanted width, and the charts get at least
    // 24.
    const int width = std::max(Splitter2->width() - Splitter2->handleWidth(), WantedTextWidth + 24);
    Splitter2->setSizes({WantedTextWidth, width - WantedTextWidth});
}

// Until the sizes are applied, the wanted values are reported, so settings are never saved from an
// unshown layout.
int TfrmMain::ReportPanelHeight() const { return SizesApplied ? Panel5->height() : WantedReportHeight; }
int TfrmMain::TextPanelWidth() const { return SizesApplied ? Panel6->width() : WantedTextWidth; }

void TfrmMain::SetReportPanelHeight(int height) {
    // Sizes below 1 are raised to 1 before they are applied.
    WantedReportHeight = std::max(height, 1);
    ApplyPanelSizes();
}

void TfrmMain::SetTextPanelWidth(int width) {
    WantedTextWidth = std::max(width, 1);
    ApplyPanelSizes();
}

void TfrmMain::showEvent(QShowEvent* e) {
    QMainWindow::showEvent(e);
    if (!SizesApplied) {
        // Shown for the first time: the results area and list take their stored sizes
        // (the splitters keep them when the window is maximised afterwards).
        layout()->activate();
        ApplyPanelSizes();
        SizesApplied = true;
    }
}

void TfrmMain::resizeEvent(QResizeEvent* e) {
    QMainWindow::resizeEvent(e);
    // Either this or showEvent may see the first real size; SizesApplied lets the sizes be applied
    // only once.
    if (!SizesApplied && isVisible()) {
        // The first real size: the results area and list take their stored sizes.
        layout()->activate();
        ApplyPanelSizes();
        SizesApplied = true;
    }
}

// ---- tool panel ----

void TfrmMain::btnSwitchClick() {
    const bool shown = ToolsShown;
    // A shown panel shrinks to the switch button's width, and a hidden one gets the full tool
    // panel width.
    Panel2->setFixedWidth(shown ? SwitchWidth : ToolPanelWidth);
    btnSwitch->setText(shown ? QStringLiteral("<") : QStringLiteral(">"));
    ToolsShown = !shown;
    // ScrollMax follows the panel's new state.
    ScrollMax->setEnabled(ToolsShown);
    ScrollMax->setVisible(ToolsShown);
    if (ToolsShown) LensBox->Invalidate();  // the lens shows the last pointer position
}

// ---- state to controls ----

void TfrmMain::ShowSettings() {
    SetCaption();
    const TPic& p = *Kernel->Picture;
    chkFilter->setChecked(p.Filter);
    // A zoom above 5 has no item, so no item is selected.
    cmbZoom->setCurrentIndex(p.Zoom <= 5 ? p.Zoom : -1);
    ShowBand();
    chkShowDots->setChecked(Kernel->ShowDots);
    chkFillR->setChecked(Kernel->FillRad);
    chkDFilter->setChecked(Kernel->FFilter);
    chkRFilter->setChecked(Kernel->RFilter);
    Busy = true;  // the track bars only take the stored values here
    trkDBarrier->setValue(Kernel->FBarrier);
    trkRBarrier->setValue(Kernel->RBarrier);
    Busy = false;
    // The labels take the kernel's values directly, since the track bars were set while Busy was
    // on.
    txtDBarrier->setText(Dec(Kernel->FBarrier) + QStringLiteral(" %"));
    txtRBarrier->setText(Dec(Kernel->RBarrier) + QStringLiteral(" %"));
    // Each barrier slider can be used only while its filter is on.
    trkDBarrier->setEnabled(Kernel->FFilter);
    trkRBarrier->setEnabled(Kernel->RFilter);
    ShowScale();
    ShowZone();
}

void TfrmMain::ShowMemory() {
    // Bytes handed out by the heap: small blocks plus those mapped on their own.
    const struct mallinfo2 m = mallinfo2();
    // uordblks counts bytes in use in the heap's arenas and hblkhd counts bytes in separately
    // mapped blocks; dividing by 1024 truncates to whole KB.
    const std::uint64_t bytes = static_cast<std::uint64_t>(m.uordblks) + static_cast<std::uint64_t>(m.hblkhd);
    StatusPanels[0]->setText(QString::number(bytes / 1024) + QStringLiteral(" KB"));
}
