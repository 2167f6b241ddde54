#pragma once
// The preferences dialog: the eight drawing colours, the export switches, the zone grid and
// labels switches and the containment filter of the display parameters; below them how the
// features are drawn (traced contours, numbers) and how they are cut out of the band
// (the kernel's segmentation options).
#include <QComboBox>
#include <QDialog>
#include <array>
#include <cstdint>
#include <functional>
#include <optional>

class QCheckBox;
class QComboBox;
class QDoubleSpinBox;
class QGroupBox;
class QLabel;
class QSpinBox;
class QListWidget;
class QPushButton;

// A colour drop-down: standard, extended and system colours, no colour, and a custom entry
// that asks for any colour. Values are colour values (red in the low byte).
class TColorBox : public QComboBox {
    Q_OBJECT
public:
    explicit TColorBox(QWidget* parent = nullptr);
    std::int32_t Selected() const;
    // Selects the entry of that value; a value of no entry becomes the custom entry.
    void SetSelected(std::int32_t value);
    // Asks for a custom colour starting from the given one; empty when cancelled.
    // Replaceable (tests); the default opens the platform's colour dialog.
    std::function<std::optional<QColor>(const QColor&)> PickCustomColor;

signals:
    // The user chose an entry (not emitted by SetSelected).
    void Changed();

private:
    void Activated(int index);
    void SetCustom(std::int32_t value);
    int FLastIndex = 0;
};

class TKernel;
class TParams;

class TdlgParams : public QDialog {
    Q_OBJECT
public:
    explicit TdlgParams(QWidget* parent = nullptr);

    // The dialog's controls from the display parameters, and back.
    void LoadFromParams(const TParams& params);
    void StoreToParams(TParams& params);
    // The feature drawing and segmentation controls from the kernel, and back.
    void LoadFromKernel(const TKernel& kernel);
    void StoreToKernel(TKernel& kernel) const;
    void ListBoxClick();
    void ColorBoxChange();

    QGroupBox* GroupBox1;
    TColorBox* ColorBox;
    QListWidget* ListBox;
    QGroupBox* GroupBox2;
    QCheckBox* chkExpSetts;
    QCheckBox* chkExpStats;
    QCheckBox* chkExpImage;
    QCheckBox* chkExpGraph;
    QCheckBox* chkLabels;
    QCheckBox* chkGrid;
    QCheckBox* chkPrefilter;
    QGroupBox* grpDisplay;
    QCheckBox* chkContours;
    QCheckBox* chkNumbers;
    QGroupBox* grpSegment;
    QCheckBox* chkFillHoles;
    QCheckBox* chkExcludeEdge;
    QCheckBox* chkSplit;
    QDoubleSpinBox* spnSplitDepth;
    QLabel* lblFloodLimit;
    QSpinBox* spnFloodLimit;
    QLabel* lblConnectivity;
    QComboBox* cmbConnectivity;  // items "4" and "8"
    QPushButton* OKBtn;
    QPushButton* CancelBtn;

    // Working copy of the colours, indexed 1 to 8.
    std::array<std::int32_t, 9> Colors{};

private:
    std::array<QCheckBox*, 8> FlagBoxes() const;  // by flag index 1 to 7
};
