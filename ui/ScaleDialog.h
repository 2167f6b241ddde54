#pragma once
// "Set scale": the user types a known distance in image pixels (a decimal number), the
// length it stands for and the unit; the scale's factor is then exactly length / pixels.
#include <QDialog>
#include <cstdint>
#include <optional>

class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;

// What the dialog gives back.
struct TTypedScale {
    double Pixels = 0.0;
    double Length = 0.0;
    std::uint8_t Dims = 1;  // unit index of the scale: nm, um, mm, cm
};

class TdlgScale : public QDialog {
    Q_OBJECT
public:
    explicit TdlgScale(QWidget* parent = nullptr);

    // Fills the boxes (the scale in force, so that OK alone changes nothing).
    void Load(const TTypedScale& scale);
    // The typed values; nullopt while a box does not hold a finite positive number (OK is
    // disabled then and the dialog says which box is wrong).
    std::optional<TTypedScale> Typed() const;

    QLineEdit* txtPixels;
    QLineEdit* txtLength;
    QComboBox* cmbUnit;
    QLabel* lblProblem;
    QPushButton* OKBtn;

private:
    void Check();
};
