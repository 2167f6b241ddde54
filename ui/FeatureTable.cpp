/*
 * Shows the kernel's Dots as table rows and keeps them in step with the picture. The model
 * computes each cell from the kernel on demand and caches only the row count and unit name, which
 * Refresh updates. A sort proxy orders rows by the numeric SortRole; CsvText follows the proxy so
 * the file matches the order shown. While the dock is hidden, refreshes only set Dirty; showing
 * it, selecting a feature or exporting applies the refresh first. Selection flows both ways, and
 * Selecting keeps a programmatic selection from being reported back.
 */
#include "ui/FeatureTable.h"

#include <QAction>
#include <QFileDialog>
#include <QFileInfo>
#include <QFontMetrics>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QMenu>
#include <QMessageBox>
#include <QPushButton>
#include <QSaveFile>
#include <QSortFilterProxyModel>
#include <QTableView>
#include <QVBoxLayout>

#include "export/DistributionChart.h"
#include "kernel/xKernel.h"
#include "kernel/xResultText.h"
#include "platform/NumberFormat.h"
#include "settings/xScale.h"

// ---- model ----

TFeatureModel::TFeatureModel(const TKernel& kernel, QObject* parent) : QAbstractTableModel(parent), Kernel(kernel) {}

// Returns the cached Rows, not Dots.size(), so the row count changes only through Refresh's model
// reset.
int TFeatureModel::rowCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : Rows; }

int TFeatureModel::columnCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : ColumnCount; }

bool TFeatureModel::Value(int row, int column, double& value) const {
    // Rows past the end of Dots are blank; this covers Dots shrinking before Refresh runs.
    if (row < 0 || static_cast<std::size_t>(row) >= Kernel.Dots.size()) return false;
    const TDot& f = Kernel.Dots[static_cast<std::size_t>(row)];
    // The scale factor applies only to the radius columns; X and Y stay in picture pixels.
    const double factor = Kernel.Scale->Factor;
    const bool passes = Kernel.DotPasses(f);
    switch (column) {
    // The 1-based list position stays with its feature whatever the sort order.
    case ColNumber: value = row + 1; return true;
    case ColX: value = f.X; return true;
    case ColY: value = f.Y; return true;
    case ColRadius: value = factor * f.Radius; return true;
    case ColFillRadius: value = factor * f.FillRadius; return true;
    case ColFilling: value = f.Filling; return true;
    // Distance and area exist only for features that passed the last results pass.
    case ColDistance: value = f.Distance; return passes;
    case ColArea: value = f.Area; return passes;
    case ColPassing: value = passes ? 1.0 : 0.0; return true;
    default: return false;
    }
}

QVariant TFeatureModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid()) return {};
    const int column = index.column();
    if (role == Qt::TextAlignmentRole)
        return QVariant::fromValue(Qt::Alignment(column == ColPassing ? Qt::AlignCenter : Qt::AlignRight | Qt::AlignVCenter));
    // Only display text and the sort value are given; every other role is empty.
    if (role != Qt::DisplayRole && role != SortRole) return {};
    double v = 0.0;
    if (!Value(index.row(), column, v)) return {};
    // Sorting compares the raw double, not the three-decimal text.
    if (role == SortRole) return v;
    switch (column) {
    case ColNumber: return QString::number(index.row() + 1);
    case ColPassing: return v != 0.0 ? QStringLiteral("yes") : QStringLiteral("no");
    default: return QString::fromStdString(ThreeDecimalText(v));
    }
}

QString TFeatureModel::Title(int column, bool readable) const {
    const QString u = QString::fromStdString(readable ? ReadableUnit(Unit) : Unit);
    // For files the square unit is spelled out, e.g. "um" becomes "um^2".
    const QString u2 = QString::fromStdString(readable ? ReadableUnit(Unit, 2) : Unit + "^2");
    switch (column) {
    case ColNumber: return QStringLiteral("No.");
    case ColX: return QStringLiteral("X (px)");
    case ColY: return QStringLiteral("Y (px)");
    case ColRadius: return QStringLiteral("Radius (%1)").arg(u);
    case ColFillRadius: return QStringLiteral("Fill radius (%1)").arg(u);
    case ColFilling: return QStringLiteral("Filling");
    case ColDistance: return QStringLiteral("Distance (%1)").arg(u);
    case ColArea: return QStringLiteral("Area (%1)").arg(u2);
    case ColPassing: return QStringLiteral("Passing");
    default: return {};
    }
}

QVariant TFeatureModel::headerData(int section, Qt::Orientation orientation, int role) const {
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole) return {};
    // Header titles always use the readable unit form.
    return Title(section, true);
}

std::string TFeatureModel::CsvCell(int row, int column) const {
    double v = 0.0;
    if (!Value(row, column, v)) return {};
    // The number is written as a plain integer rather than through FormatGeneral.
    if (column == ColNumber) return std::to_string(row + 1);
    if (column == ColPassing) return v != 0.0 ? "1" : "0";
    return FormatGeneral(v);
}

void TFeatureModel::Refresh() {
    const std::string unit = Kernel.Scale->DimsName(true);
    // Header titles are re-announced only when the unit name really changes.
    if (unit != Unit) {
        Unit = unit;
        emit headerDataChanged(Qt::Horizontal, 0, ColumnCount - 1);
    }
    const int rows = static_cast<int>(Kernel.Dots.size());
    // A new row count needs a reset. With the same count, one dataChanged over every cell lets the
    // dynamic proxy re-sort and the view repaint.
    if (rows != Rows) {
        beginResetModel();
        Rows = rows;
        endResetModel();
    } else if (Rows > 0) {
        // Filters, fill radius and scale change the values of the same features.
        emit dataChanged(index(0, 0), index(Rows - 1, ColumnCount - 1), {Qt::DisplayRole, SortRole});
    }
}

// ---- dock ----

TFeatureTable::TFeatureTable(const TKernel& kernel, QWidget* parent)
    : QDockWidget(QStringLiteral("Features"), parent) {
    setObjectName(QStringLiteral("FeatureTable"));
    Model = new TFeatureModel(kernel, this);
    Proxy = new QSortFilterProxyModel(this);
    Proxy->setSourceModel(Model);
    Proxy->setSortRole(TFeatureModel::SortRole);
    Proxy->setDynamicSortFilter(true);

    auto* body = new QWidget(this);
    auto* column = new QVBoxLayout(body);
    column->setContentsMargins(2, 2, 2, 2);
    Table = new QTableView(body);
    Table->setObjectName(QStringLiteral("FeatureTableView"));
    Table->setModel(Proxy);
    Table->setSortingEnabled(true);
    // Column -1 keeps the source's list order until the user clicks a header.
    Table->sortByColumn(-1, Qt::AscendingOrder);  // list order until a header is clicked
    Table->setSelectionBehavior(QAbstractItemView::SelectRows);
    Table->setSelectionMode(QAbstractItemView::SingleSelection);
    Table->setEditTriggers(QAbstractItemView::NoEditTriggers);
    Table->verticalHeader()->hide();
    Table->verticalHeader()->setDefaultSectionSize(Table->fontMetrics().height() + 4);
    Table->horizontalHeader()->setSectionResizeMode(QHeaderView::Interactive);
    Table->horizontalHeader()->setDefaultSectionSize(78);
    Table->setColumnWidth(TFeatureModel::ColNumber, 48);
    Table->setColumnWidth(TFeatureModel::ColPassing, 56);
    // Right-clicking the table shows its actions, here only saveAction.
    Table->setContextMenuPolicy(Qt::ActionsContextMenu);
    auto* saveAction = new QAction(QStringLiteral("Save as CSV..."), Table);
    Table->addAction(saveAction);
    btnSaveCsv = new QPushButton(QStringLiteral("Save as CSV..."), body);
    column->addWidget(Table, 1);
    column->addWidget(btnSaveCsv, 0, Qt::AlignLeft);
    setWidget(body);

    connect(saveAction, &QAction::triggered, this, &TFeatureTable::SaveCsvExecute);
    connect(btnSaveCsv, &QPushButton::clicked, this, &TFeatureTable::SaveCsvExecute);
    connect(Table->selectionModel(), &QItemSelectionModel::currentRowChanged, this, [this] { RowChosen(); });
    // Also reports a click on the row that is already current, which currentRowChanged would not
    // signal.
    connect(Table, &QTableView::clicked, this, [this] { RowChosen(); });
    connect(this, &QDockWidget::visibilityChanged, this, [this](bool visible) {
        // Applies refreshes that were skipped while the dock was hidden.
        if (visible && Dirty) Refresh();
    });
    // The default error display, which callers may replace.
    ShowError = [this](const QString& text) { QMessageBox::warning(this, QStringLiteral("Morvex"), text); };
}

void TFeatureTable::Refresh() {
    // A hidden table costs nothing on each repaint of the view.
    if (!isVisible()) {
        // Nothing is recomputed until visibilityChanged, SelectFeature or CsvText finds Dirty set.
        Dirty = true;
        return;
    }
    Dirty = false;
    Model->Refresh();
    FitHeaders();
}

void TFeatureTable::FitHeaders() {
    // Wide enough for each title (measured once per title, never over the rows).
    const QFontMetrics metrics(Table->horizontalHeader()->font());
    for (int c = 0; c < TFeatureModel::ColumnCount; ++c) {
        // Columns are only widened, never narrowed, so widths the user set by hand are kept. The
        // extra 24 pixels give room beside the title text.
        const int wanted = metrics.horizontalAdvance(Model->Title(c, true)) + 24;
        if (Table->columnWidth(c) < wanted) Table->setColumnWidth(c, wanted);
    }
}

void TFeatureTable::SelectFeature(int dot) {
    // Only the model is refreshed, even while hidden, so dot indexes the current rows; the headers
    // are fitted later.
    if (Dirty) {
        // The rows may still be those of an earlier analysis.
        Dirty = false;
        Model->Refresh();
    }
    // While set, the currentRowChanged signal from setCurrentIndex reaches RowChosen and stops
    // there.
    Selecting = true;
    // Any dot out of range, including -1, gives an invalid index, which takes the clearing branch.
    const QModelIndex source = dot >= 0 && dot < Model->rowCount() ? Model->index(dot, 0) : QModelIndex();
    const QModelIndex shown = Proxy->mapFromSource(source);
    if (shown.isValid()) {
        Table->selectionModel()->setCurrentIndex(
            shown, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
        Table->scrollTo(shown);
    } else {
        Table->selectionModel()->clearSelection();
        // Clears the current index as well, so a later click on the same row still counts as a
        // change.
        Table->selectionModel()->setCurrentIndex(QModelIndex(), QItemSelectionModel::NoUpdate);
    }
    Selecting = false;
}

int TFeatureTable::SelectedFeature() const {
    const QModelIndexList rows = Table->selectionModel()->selectedRows();
    if (rows.isEmpty()) return -1;
    // With single selection, the first row is the only one; it is mapped through the proxy to its
    // Dots index.
    return Proxy->mapToSource(rows.first()).row();
}

void TFeatureTable::RowChosen() {
    if (Selecting || !OnFeatureChosen) return;
    const QModelIndex current = Table->selectionModel()->currentIndex();
    if (!current.isValid()) return;
    // Maps the sorted view row back to its Dots index.
    OnFeatureChosen(Proxy->mapToSource(current).row());
}

std::string TFeatureTable::CsvText() const {
    if (Dirty) {
        // CsvText is const, yet it must apply a pending refresh so the file holds current rows.
        const_cast<TFeatureTable*>(this)->Dirty = false;
        Model->Refresh();
    }
    std::string text;
    for (int c = 0; c < TFeatureModel::ColumnCount; ++c) {
        if (c) text += ',';
        // File titles use the short unit names, e.g. "Area (um^2)".
        text += Model->Title(c, false).toStdString();
    }
    text += "\r\n";
    // Proxy order is the sorted order on screen, so the file rows follow it.
    const int rows = Proxy->rowCount();
    for (int r = 0; r < rows; ++r) {
        const int row = Proxy->mapToSource(Proxy->index(r, 0)).row();
        for (int c = 0; c < TFeatureModel::ColumnCount; ++c) {
            if (c) text += ',';
            text += Model->CsvCell(row, c);
        }
        text += "\r\n";
    }
    return text;
}

QString TFeatureTable::SaveCsv(const QString& path) const {
    const std::string text = CsvText();
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly)) return QStringLiteral("cannot create %1: %2").arg(path, file.errorString());
    // A short write counts as a failure, and the file already on disk is left unchanged.
    if (file.write(text.data(), static_cast<qint64>(text.size())) != static_cast<qint64>(text.size())) {
        const QString reason = file.errorString();
        file.cancelWriting();
        return QStringLiteral("cannot write %1: %2").arg(path, reason);
    }
    if (!file.commit()) return QStringLiteral("cannot write %1: %2").arg(path, file.errorString());
    return {};
}

void TFeatureTable::SaveCsvExecute() {
    const QString suggested = SuggestedCsvPath ? SuggestedCsvPath() : QString();
    auto* d = new QFileDialog(this, QStringLiteral("Save Features"));
    d->setAcceptMode(QFileDialog::AcceptSave);
    d->setOption(QFileDialog::DontUseNativeDialog, true);
    d->setNameFilters({QStringLiteral("CSV Files (*.csv)"), QStringLiteral("All Files (*)")});
    d->setDefaultSuffix(QStringLiteral("csv"));
    if (!suggested.isEmpty()) {
        const QFileInfo info(suggested);
        d->setDirectory(info.absolutePath());
        d->selectFile(info.fileName());
    }
    const bool ok = d->exec() == QDialog::Accepted && !d->selectedFiles().isEmpty();
    // The path is taken before the dialog is deleted.
    const QString path = ok ? d->selectedFiles().first() : QString();
    delete d;
    if (!ok) return;
    const QString error = SaveCsv(path);
    // An empty text means the file was written.
    if (!error.isEmpty() && ShowError) ShowError(error);
}
