#pragma once
// The main window: menus, toolbar and status bar, the tool panel with its bands, the image
// view with the lens, the filter range bar, and the results list with its charts.
#include <QMainWindow>
#include <QString>
#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "kernel/xThreshold.h"
#include "platform/StatusPanel.h"

class QAction;
class QCheckBox;
class QComboBox;
class QFileDialog;
class QFrame;
class QLabel;
class QMenu;
class QMouseEvent;
class QObject;
class QScrollArea;
class QPushButton;
class QSlider;
class QSpinBox;
class QSplitter;
class QTableWidget;
class QTabWidget;
class QToolBar;
class QToolButton;
class TChartSeries;
class TCollapsibleBand;
class TImageView;
class TApplication;
class TKernel;
class TPaintBox;
class TdlgParams;
class TfrmAbout;
class TfrmConsole;
class TFeatureTable;

// Opens a document with the desktop's default program for its type; false when none
// takes it.
bool OpenWithDesktop(const QString& path);

// Status-bar panel text for the kernel's and the picture's progress messages.
class TStatusPanelAdapter : public IStatusPanel {
public:
    explicit TStatusPanelAdapter(QLabel* label) : Label(label) {}
    void SetText(const std::string& text) override;
private:
    QLabel* Label;
};

class TfrmMain : public QMainWindow {
    Q_OBJECT
public:
    // FormCreate: has the application create the kernel, reads INTERFACE and sets the
    // controls. app must outlive the window.
    TfrmMain(TApplication& app, TfrmConsole* console, QWidget* parent = nullptr);
    // FormDestroy: writes INTERFACE and has the application end the kernel.
    ~TfrmMain() override;

    void SetParamsDialog(TdlgParams* dialog) { dlgParams = dialog; }
    void SetAboutBox(TfrmAbout* about) { frmAbout = about; }

    // Loads a picture file (open dialog, command line, drop); errors of the reader are
    // shown in a message box. True when a picture was loaded.
    bool OpenPicture(const QString& path, int page = 0);
    // Page Up / Page Down: the previous or next page of a multi-page file.
    void ChangePage(int delta);
    // The program's folder with a trailing separator.
    static QString AppDir();
    // Shows an error raised by the platform (an unreadable picture); a message box unless
    // replaced.
    std::function<void(const QString&)> ShowError;
    // Shows a notice (where an export was written when nothing could open it).
    std::function<void(const QString&)> ShowInformation;
    // Opens a written document with the desktop's default application; false when nothing
    // could open it. Tests replace it.
    std::function<bool(const QString&)> OpenDocument;
    // Where exports are written: the user's temporary folder unless set.
    QString ExportFolder;
    // The document written by the last export (empty before the first).
    QString LastDocument;

    // Handlers and operations (names as in the form).
    void btnSwitchClick();
    void actFileOpenExecute();
    void actSaveExecute();
    void actExportWordExecute();
    void actAnalyseExecute();
    void actParamsExecute();
    void actHelpExecute();
    void actConsoleExecute();
    void actAboutExecute();
    void actExitExecute();
    void UpdateActions();  // actAnalyseUpdate, actExportWordUpdate, PluginUpdate
    void ShowSettings();
    void ShowMemory();
    void ShowResults();
    void ShowZone();
    // After an image was opened (or failed to open): the caption, band read-outs, range
    // bar and histogram, zone read-outs and Scale band describe the picture now loaded.
    void ShowPictureState();
    void ShowBand();
    void ShowScale();
    // The status bar's hint and the Analyse tool tip: what is missing before an analysis,
    // or that the results shown are stale.
    void ShowHint();
    // Greys the results list and charts while the results describe another zone, band or
    // image than the one shown.
    void ShowStale();
    void FitView();
    void RepaintView();  // asks for a full repaint of the image view
    void PaintBoxPaint();
    // The picture and its overlays into the view's buffer (prepared), the picture made
    // current for the visible part only.
    void PaintPicture();
    void LensBoxPaint();
    void cmbZoomChange(int index);
    // Ctrl + wheel: steps through the zoom table, keeping the picture point under the
    // pointer (viewport coordinates) where it is.
    void ZoomAround(int steps, QPoint pointer);
    // The largest zoom of the table that shows the whole picture in the view (the smallest
    // one when none does).
    int FitZoomIndex() const;
    void ApplyZoom(int index);
    void chkFilterClick();
    void PaintBox1Paint();
    void PaintBox1MouseDown(Qt::MouseButton button, int x);
    void PaintBox1MouseMove(int x);
    void PaintBox1MouseUp();
    // Typed band limits, and the automatic band from a threshold of the zone's histogram.
    void txtBminChange();
    void txtBmaxChange();
    void cmbAutoChange(int index);
    void chkLogClick();
    // The zone's histogram behind the range bar (recounted when image or zone changed).
    const THistogram& BandHistogram();
    void chkShowDotsClick();
    void chkFillRClick();
    void chkDFilterClick();
    void chkRFilterClick();
    void trkDBarrierChange();
    void trkRBarrierChange();
    void cmbValueChange(int index);
    void cmbDimsChange(int index);
    void chkVScaleClick();
    // The feature picked in the feature table or on the picture (Dots index, -1 none): the
    // kernel draws it highlighted; from the table the view also scrolls it into sight.
    void SelectFeature(int dot, bool fromTable);
    // Scrolls the image view so that the feature is wholly in sight (centred on it when it
    // was not).
    void ScrollToFeature(int dot);
    // "Set scale...": a known distance in pixels, the length it stands for and the unit.
    void actSetScaleExecute();
    // "From file": the pixel size the image file records decides the scale.
    void chkScaleFileClick();

    // Chart pages' context menu: copy the active chart (sender: the menu item, its data the
    // tag: 1 bitmap, 2 vector), or save it to a picture file.
    void actCopyImageExecute(QObject* sender);
    void SavetoFile1Click();
    // The chart of the page shown in PageControl1; null when there is none.
    TChartSeries* ActiveChart() const;
    // The chart save dialog (first use: the picture's folder, else the program's; later:
    // where it was left).
    QFileDialog* CreatePictureDialog();
    QString PictureDialogFolder;

    // Tools-menu entries of the plug-ins: built once at creation, enabled while the kernel
    // holds valid results; sender is the entry's action, its data the plug-in's number.
    void BuildPluginMenu();
    void PluginUpdate(QAction* action);
    void PluginExecute(QObject* sender);
    std::vector<QAction*> PluginActions;

    // The report save dialog with its suggestion (first use: the picture's name with
    // ".txt", or "Untitled" in the program's folder; later: the name it holds).
    QFileDialog* CreateReportDialog();
    QString ReportDialogName;    // the name the dialog holds; empty before its first use
    QString ReportDialogFolder;

    // Members.
    bool Busy = false;
    TApplication& App;
    TKernel* Kernel = nullptr;  // the application's, between FormCreate and FormDestroy
    std::uint8_t OutputMode = 0;
    std::uint8_t BandDrag = 0;
    bool ToolsShown = true;
    bool Analysing = false;  // actAnalyse stays disabled while the analysis runs
    bool Exporting = false;  // actExportWord stays disabled while the export runs

    // Actions and bars.
    QAction* actFileOpen;
    QAction* actSave;
    QAction* actExportWord;
    QAction* actParams;
    QAction* actExit;
    QAction* actAnalyse;
    QAction* actHelp;
    QAction* actAbout;
    QAction* actConsole;
    QAction* actPageUp;
    QAction* actPageDown;
    QMenu* mnuFile;
    QMenu* mnuTools;
    QMenu* mnuHelp;
    QToolBar* ToolBar;
    std::array<QLabel*, 3> StatusPanels{};
    QLabel* StatusHint;  // what to do next; stretches over the rest of the status bar
    QLabel* StatusPage;  // "page 2 of 5" for a multi-page file

    // Tool panel.
    QFrame* Panel2;
    QToolButton* btnSwitch;
    QScrollArea* ScrollMax;
    std::array<TCollapsibleBand*, 5> Bands{};  // Zoom, Zone, Colors, Scale, Features
    QFrame* Panel4;
    TPaintBox* LensBox;
    QLabel* txtX;
    QLabel* txtY;
    QLabel* txtW;
    QLabel* txtH;
    QCheckBox* chkFilter;
    QComboBox* cmbZoom;
    QSpinBox* txtBmin;
    QSpinBox* txtBmax;
    QComboBox* cmbAuto;
    QCheckBox* chkDark;
    QCheckBox* chkLog;
    QFrame* Panel8;
    TPaintBox* PaintBox1;
    QComboBox* cmbValue;
    QComboBox* cmbDims;
    QCheckBox* chkVScale;
    QPushButton* btnSetScale;
    QCheckBox* chkScaleFile;
    QCheckBox* chkShowDots;
    QCheckBox* chkFillR;
    QCheckBox* chkDFilter;
    QLabel* txtDBarrier;
    QSlider* trkDBarrier;
    QCheckBox* chkRFilter;
    QLabel* txtRBarrier;
    QSlider* trkRBarrier;

    // The feature table (a dock, hidden at first) and the View menu that shows it.
    TFeatureTable* FeatureTable = nullptr;
    QMenu* mnuView;
    QAction* actFeatureTable;

    // Work area.
    QSplitter* Splitter1;
    TImageView* ScrollBox;  // the scroll box with the image paint box
    QFrame* Panel5;
    QSplitter* Splitter2;
    QFrame* Panel6;
    QTableWidget* vleStats;
    QFrame* Panel7;
    QTabWidget* PageControl1;
    QMenu* PopupMenu;
    QMenu* CopyAs1;
    QAction* Bitmap1;
    QAction* Vector1;
    QAction* SavetoFile1;
    std::unique_ptr<TChartSeries> Series1;
    std::unique_ptr<TChartSeries> Series2;
    std::unique_ptr<TChartSeries> Series3;

    // Height of the results area and width of the results list (what INTERFACE stores).
    int ReportPanelHeight() const;
    int TextPanelWidth() const;
    void SetReportPanelHeight(int height);
    void SetTextPanelWidth(int width);

protected:
    void closeEvent(QCloseEvent* e) override;
    void showEvent(QShowEvent* e) override;
    void resizeEvent(QResizeEvent* e) override;
    void dragEnterEvent(QDragEnterEvent* e) override;
    void dropEvent(QDropEvent* e) override;

private:
    void CreateActions();
    void CreateToolPanel();
    void CreateWorkArea();
    void CreatePopupMenu();
    void CreateFeatureTable();
    void FormCreate();
    void ApplyPanelSizes();
    void PaintBoxMouseDown(QMouseEvent* e, QPoint at);
    void PaintBoxMouseMove(QMouseEvent* e, QPoint at);
    void PaintBoxMouseUp(QMouseEvent* e, QPoint at);
    void SetCaption();

    TfrmConsole* frmConsole;
    TdlgParams* dlgParams = nullptr;
    TfrmAbout* frmAbout = nullptr;
    std::unique_ptr<TStatusPanelAdapter> StatusAdapter;
    int WantedReportHeight = 190;
    int WantedTextWidth = 201;
    bool SizesApplied = false;
    // A plain left press on the picture that started no pointer tool: if it is released
    // without a drag, it picks the feature under it.
    bool PickPending = false;
    bool FeatureTableSized = false;
    QPoint PickStart;
    // The histogram behind the range bar and what it was counted for.
    THistogram FHistogram{};
    std::uint64_t FHistogramSerial = ~std::uint64_t(0);
    std::array<std::int32_t, 4> FHistogramZone{};
};
