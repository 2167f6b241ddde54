#pragma once
// The feature table: a dockable list of the kernel's features with their measures, linked to
// the picture (a chosen row picks the feature there, a feature picked there selects its row),
// sortable by any column and saved as CSV in the order shown.
#include <QAbstractTableModel>
#include <QDockWidget>
#include <QString>
#include <functional>
#include <string>

class QPushButton;
class QSortFilterProxyModel;
class QTableView;
class TKernel;

// The kernel's features as table rows: one per feature of Dots, in list order. Positions are
// picture pixels; radii are in the scale's unit like the results; distance and area are the
// values the last results pass gave (blank for a feature that does not pass, which has none).
class TFeatureModel final : public QAbstractTableModel {
    Q_OBJECT
public:
    enum TColumn { ColNumber, ColX, ColY, ColRadius, ColFillRadius, ColFilling, ColDistance, ColArea, ColPassing, ColumnCount };
    // What the sorting compares: the number itself, invalid for a blank cell (sorted last).
    static constexpr int SortRole = Qt::UserRole;

    explicit TFeatureModel(const TKernel& kernel, QObject* parent = nullptr);

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    int columnCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;

    // After a results pass: the rows follow the features again (reset when their number
    // changed, else every cell reported changed), the headers the scale's unit.
    void Refresh();

    // A column's title with its unit: for the screen "Radius (µm)", "Area (µm²)"; for files
    // (readable false) the short names "Radius (um)", "Area (um^2)".
    QString Title(int column, bool readable) const;
    // A cell for the CSV file: full precision (up to 15 significant digits), "." decimals,
    // passing as 1 or 0, empty where the table is blank.
    std::string CsvCell(int row, int column) const;

private:
    // The value behind a cell; false when the cell is blank.
    bool Value(int row, int column, double& value) const;

    const TKernel& Kernel;
    int Rows = 0;
    std::string Unit;  // the scale's short unit name
};

class TFeatureTable final : public QDockWidget {
    Q_OBJECT
public:
    explicit TFeatureTable(const TKernel& kernel, QWidget* parent = nullptr);

    // After every results pass. While the table is hidden only a note is kept; showing it
    // refreshes it.
    void Refresh();
    // Selects the feature's row (Dots index; -1 clears the selection) and scrolls it into
    // sight, without reporting it through OnFeatureChosen.
    void SelectFeature(int dot);
    // The Dots index of the selected row; -1 when none.
    int SelectedFeature() const;

    // The whole table as CSV: the header row with units, then one row per feature in the
    // order shown (CR LF line ends).
    std::string CsvText() const;
    // Writes CsvText to path, replacing a file there only once all is written; empty when
    // done, else the reason.
    QString SaveCsv(const QString& path) const;
    // "Save as CSV...": asks for a file, then writes it (errors in a message box).
    void SaveCsvExecute();

    // The user chose a row: the feature's Dots index.
    std::function<void(int)> OnFeatureChosen;
    // Where the save dialog opens and what it suggests (the picture's folder and name).
    std::function<QString()> SuggestedCsvPath;
    std::function<void(const QString&)> ShowError;

    TFeatureModel* Model;
    QSortFilterProxyModel* Proxy;
    QTableView* Table;
    QPushButton* btnSaveCsv;

private:
    void RowChosen();
    void FitHeaders();
    bool Dirty = true;
    bool Selecting = false;  // a row selected by SelectFeature is not reported back
};
