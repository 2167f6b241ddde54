#include "uStats.h"

#include <QAction>
#include <QApplication>
#include <QCoreApplication>
#include <QFileDialog>
#include <QFontMetrics>
#include <QHeaderView>
#include <QKeySequence>
#include <QMessageBox>
#include <QPointer>
#include <QScreen>
#include <QSplitter>
#include <QStatusBar>
#include <QStyle>
#include <QTableView>
#include <QTableWidget>
#include <QToolBar>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace {

// A text of the sheet as the window shows it: the unit as a reader writes it, "um" as
// "µm" and a square as "²" ("µm²", "[µm²]"). The sheet and the data file keep the ASCII
// forms. Numbers hold neither "um" nor "^2", so only the unit's word can change.
QString Readable(const std::string& text) {
    QString out;
    std::size_t i = 0;
    while (i < text.size()) {
        if (text[i] == ' ') {
            out += QLatin1Char(' ');
            ++i;
            continue;
        }
        const std::size_t end = std::min(text.find(' ', i), text.size());
        std::string word = text.substr(i, end - i);
        i = end;
        // A grid header puts its unit in brackets.
        const bool open = !word.empty() && word.front() == '[';
        const bool close = word.size() > std::size_t{open} && word.back() == ']';
        std::string unit = word.substr(open, word.size() - open - close);
        const bool square = unit.size() > 2 && unit.compare(unit.size() - 2, 2, "^2") == 0;
        if (square) unit.resize(unit.size() - 2);
        if (unit == "um") unit = "\u00B5m";
        if (square) unit += "\u00B2";
        out += QString::fromStdString((open ? "[" : "") + unit + (close ? "]" : ""));
    }
    return out;
}

// Width a column needs for text in a view: the text with the item's margins on both
// sides (the margins within which Qt's item views fit a text without eliding it) and
// the grid line.
int CellWidth(const QAbstractItemView& view, const QString& text) {
    const int margin = view.style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, &view) + 1;
    return QFontMetrics(view.font()).horizontalAdvance(text) + 2 * margin + 1;
}

// A row height that holds the view's font with room to spare, never below 20 pixels.
int RowHeight(const QWidget& view) { return std::max(20, QFontMetrics(view.font()).height() + 6); }

// The widest text a value column of the grid can hold: as many integer digits as its
// largest magnitude, the decimals the grid writes (8, within 15 significant digits).
QString WidestValueText(double largest, bool negative) {
    if (!(largest < 1e15)) return {};  // written with an exponent: measured from its row
    const int digits = largest < 1 ? 1 : static_cast<int>(std::floor(std::log10(largest))) + 1;
    return QStringLiteral(" ") + (negative ? QStringLiteral("-") : QString()) + QString(digits, QLatin1Char('0')) +
           QStringLiteral(".") + QString(std::clamp(15 - digits, 0, 8), QLatin1Char('0'));
}

}  // namespace

TStatsGridModel::TStatsGridModel(const TStatsSheet& sheet, QObject* parent)
    : QAbstractTableModel(parent), Sheet(sheet) {}

int TStatsGridModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : static_cast<int>(Sheet.Rows.size());
}

int TStatsGridModel::columnCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : GridColumns;
}

QVariant TStatsGridModel::data(const QModelIndex& index, int role) const {
    if (role != Qt::DisplayRole || !index.isValid()) return {};
    return QString::fromStdString(Sheet.Cell(index.row(), index.column()));
}

QVariant TStatsGridModel::headerData(int section, Qt::Orientation orientation, int role) const {
    if (role != Qt::DisplayRole || orientation != Qt::Horizontal || section < 0 ||
        section >= GridColumns)
        return {};
    return Readable(Sheet.Header[static_cast<std::size_t>(section)]);
}

void TStatsGridModel::Refill() {
    beginResetModel();
    endResetModel();
}

TfrmStats::TfrmStats(QWidget* owner)
    : QDialog(owner), Sheet(".") {  // numbers show "." whatever the user's locale
    setObjectName("frmStats");
    setWindowTitle(" Data and Statistics");
    setWindowIcon(style()->standardIcon(QStyle::SP_FileDialogDetailedView));
    resize(687, 335);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    ToolBar1 = new QToolBar(this);
    ToolBar1->setObjectName("ToolBar1");
    actSave = new QAction(style()->standardIcon(QStyle::SP_DialogSaveButton), "Save", this);
    actSave->setObjectName("actSave");
    actSave->setToolTip(" Save Data ");
    actSave->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_S));
    actClose = new QAction(style()->standardIcon(QStyle::SP_DialogCloseButton), "Close", this);
    actClose->setObjectName("actClose");
    ToolBar1->addAction(actSave);
    ToolBar1->addSeparator();
    ToolBar1->addAction(actClose);
    ToolBar1->addSeparator();
    connect(actSave, &QAction::triggered, this, [this] { actSaveExecute(); });
    connect(actClose, &QAction::triggered, this, [this] { actCloseExecute(); });
    layout->addWidget(ToolBar1);

    Splitter1 = new QSplitter(Qt::Horizontal, this);
    Splitter1->setHandleWidth(6);
    Splitter1->setChildrenCollapsible(false);

    Panel1 = new QWidget(Splitter1);
    auto* panelLayout = new QVBoxLayout(Panel1);
    panelLayout->setContentsMargins(0, 0, 0, 0);
    Values = new QTableWidget(StatsRowCount, 2, Panel1);
    Values->setObjectName("Values");
    Values->setHorizontalHeaderLabels({" Key", " Value"});
    Values->verticalHeader()->hide();
    // One line per row, as high as the font needs: the ten rows fit the window's first size.
    Values->setWordWrap(false);
    Values->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    Values->verticalHeader()->setDefaultSectionSize(RowHeight(*Values));
    Values->setEditTriggers(QAbstractItemView::NoEditTriggers);
    Values->setShowGrid(true);
    Values->horizontalHeader()->setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    Values->horizontalHeader()->setSectionResizeMode(QHeaderView::Interactive);
    Values->setColumnWidth(0, 96);
    Values->setColumnWidth(1, 131);
    for (int r = 0; r < StatsRowCount; ++r) {
        Values->setItem(r, 0, new QTableWidgetItem(StatsKeys[static_cast<std::size_t>(r)]));
        Values->setItem(r, 1, new QTableWidgetItem(QString()));
    }
    panelLayout->addWidget(Values);

    Datas = new QTableView(Splitter1);
    Datas->setObjectName("Datas");
    DatasModel = new TStatsGridModel(Sheet, Datas);
    Datas->setModel(DatasModel);
    Datas->verticalHeader()->hide();  // column 0 holds the feature numbers
    Datas->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    Datas->verticalHeader()->setDefaultSectionSize(RowHeight(*Datas));
    Datas->setWordWrap(false);
    Datas->horizontalHeader()->setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    Datas->horizontalHeader()->setDefaultSectionSize(96);
    Datas->setColumnWidth(0, 32);
    Datas->setEditTriggers(QAbstractItemView::NoEditTriggers);

    Splitter1->addWidget(Panel1);
    Splitter1->addWidget(Datas);
    Splitter1->setStretchFactor(0, 0);
    Splitter1->setStretchFactor(1, 1);
    Splitter1->setSizes({PanelWidth, 687 - PanelWidth - 6});
    layout->addWidget(Splitter1, 1);

    StatusBar = new QStatusBar(this);
    StatusBar->setFixedHeight(20);
    layout->addWidget(StatusBar);

    AskSaveFileName = [this] { return RunSaveDialog(); };
    ShowError = [this](const QString& text) { QMessageBox::critical(this, windowTitle(), text); };
    actSaveUpdate();
}

TfrmStats::~TfrmStats() = default;

void TfrmStats::ShowData(IData* data) {
    Sheet.ShowData(data);
    FillValues();
    DatasModel->Refill();
    FitGridColumns();
    actSaveUpdate();
}

void TfrmStats::FillValues() {
    for (int r = 0; r < StatsRowCount; ++r)
        Values->item(r, 1)->setText(Readable(Sheet.Values[static_cast<std::size_t>(r)]));
    // Both columns fit their texts; the panel widens to show them (the grid keeps the rest).
    Values->resizeColumnToContents(0);
    Values->resizeColumnToContents(1);
    const int wanted = 2 * Values->frameWidth() + Values->columnWidth(0) + Values->columnWidth(1);
    // Before the window is first shown the splitter has no width of its own yet: it will
    // take the window's.
    const bool shown = Splitter1->isVisible();
    const int total = (shown ? Splitter1->width() : width()) - Splitter1->handleWidth();
    const int current = shown ? Splitter1->sizes().value(0) : PanelWidth;
    if (current >= wanted || total <= 0) return;
    PanelWidth = std::min(wanted, total * 3 / 5);
    Splitter1->setSizes({PanelWidth, total - PanelWidth});
}

void TfrmStats::FitGridColumns() {
    // Qt measures the titles and the rows it reaches; beyond those, a column's widest text
    // follows from its largest magnitude (the feature numbers: the last row).
    Datas->resizeColumnsToContents();
    const std::size_t n = Sheet.Rows.size();
    if (n == 0) return;
    const int last = static_cast<int>(n) - 1;
    const int numbers = CellWidth(*Datas, QString::fromStdString(Sheet.Cell(last, 0)));
    Datas->setColumnWidth(0, std::max(Datas->columnWidth(0), numbers));
    for (int col = 1; col < GridColumns; ++col) {
        double largest = 0;
        bool negative = false;
        std::int32_t widestRow = 0;
        for (std::size_t i = 0; i < n; ++i) {
            const TFeatureValues& f = Sheet.Rows[i];
            const double v = col == 1 ? f.FillRadius : col == 2 ? f.MaxRadius : col == 3 ? f.Distance : f.Area;
            negative = negative || v < 0;
            if (std::fabs(v) > largest) {
                largest = std::fabs(v);
                widestRow = static_cast<std::int32_t>(i);
            }
        }
        const int width = std::max(CellWidth(*Datas, QString::fromStdString(Sheet.Cell(widestRow, col))),
                                   CellWidth(*Datas, WidestValueText(largest, negative)));
        Datas->setColumnWidth(col, std::max(Datas->columnWidth(col), width));
    }
}

int TfrmStats::ShowModal() {
    actSaveUpdate();
    QScreen* screen = parentWidget() ? parentWidget()->screen() : QGuiApplication::primaryScreen();
    if (screen) {
        QRect frame = frameGeometry();
        frame.moveCenter(screen->availableGeometry().center());
        move(frame.topLeft());
    }
    return exec();
}

QString TfrmStats::RunSaveDialog() {
    QFileDialog dialog(this);
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setFileMode(QFileDialog::AnyFile);
    dialog.setDefaultSuffix("txt");
    dialog.setNameFilters({"Text Files (*.txt)", "All Files (*.*)"});
    dialog.setDirectory(InitialDir);
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return {};
    return dialog.selectedFiles().first();
}

void TfrmStats::actSaveExecute() {
    if (!Sheet.CanSave()) return;  // the shortcut may fire while the action is stale
    if (InitialDir.isEmpty()) InitialDir = QCoreApplication::applicationDirPath() + "/";
    const QString path = AskSaveFileName ? AskSaveFileName() : QString();
    if (path.isEmpty()) return;
    std::string error;
    if (!Sheet.Save(path.toStdString(), error) && ShowError)
        ShowError(QString::fromStdString(error));
}

void TfrmStats::actSaveUpdate() { actSave->setEnabled(Sheet.CanSave()); }

void TfrmStats::actCloseExecute() { accept(); }

namespace {

// The plug-in object's handle on its window. The window is a child of the host's main
// window; should the host destroy that first, Qt has already freed the window with it.
class TStatsWindow final : public IStatsWindow {
public:
    explicit TStatsWindow(QWidget* owner) : Owner(owner) {}
    ~TStatsWindow() override { delete Form.data(); }
    void ShowData(IData* data) override { Get().ShowData(data); }
    void ShowModal() override { Get().ShowModal(); }

private:
    TfrmStats& Get() {
        if (!Form) Form = new TfrmStats(Owner.data());
        return *Form;
    }
    QPointer<QWidget> Owner;
    QPointer<TfrmStats> Form;
};

}  // namespace

std::unique_ptr<IStatsWindow> MakeStatsWindow(std::intptr_t owner) {
    if (qobject_cast<QApplication*>(QCoreApplication::instance()) == nullptr) return nullptr;
    return std::make_unique<TStatsWindow>(reinterpret_cast<QWidget*>(owner));
}
