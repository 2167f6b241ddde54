/*
 * Builds the scale dialog and keeps its OK button in step with what is typed. Each change to
 * either edit box runs Check, which tests the pixels box, then the length box, then the resulting
 * factor, shows only the first problem found and enables OK only when there is none. Load fills
 * the boxes from a stored scale and runs Check again. Typed repeats the same tests and returns the
 * values with the unit combo's index as Dims.
 */
#include "ui/ScaleDialog.h"

#include <QComboBox>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>
#include <cmath>
#include <string>

#include "platform/NumberFormat.h"
#include "settings/xScale.h"

namespace {

// A finite positive number written with "." whatever the locale; nullopt otherwise.
std::optional<double> PositiveNumber(const QString& text) {
    double v = 0.0;
    const std::string s = text.trimmed().toStdString();
    // Input that does not parse, infinity, NaN, zero and negative numbers all give nullopt; " 12.5
    // " is trimmed and gives 12.5.
    if (!ParseDouble(s, v) || !std::isfinite(v) || v <= 0.0) return std::nullopt;
    return v;
}

// The shortest text that reads back as the same number.
QString NumberText(double v) { return QString::fromStdString(FormatShortest(v)); }

}  // namespace

TdlgScale::TdlgScale(QWidget* parent) : QDialog(parent) {
    setWindowTitle(QStringLiteral(" Set scale"));
    auto* col = new QVBoxLayout(this);
    auto* intro = new QLabel(QStringLiteral("A distance you know on the image: its length in image pixels\n"
                                            "and what it measures."));
    col->addWidget(intro);
    auto* form = new QFormLayout;
    txtPixels = new QLineEdit;
    txtPixels->setToolTip(QStringLiteral(" Image pixels, for example 123.5 "));
    txtLength = new QLineEdit;
    txtLength->setToolTip(QStringLiteral(" The length those pixels stand for, for example 10 "));
    cmbUnit = new QComboBox;
    // The order of these items sets the index that Typed stores as Dims and that Load selects, so
    // the two must match.
    cmbUnit->addItems({QStringLiteral(" nanometre"), QStringLiteral(" micrometre"), QStringLiteral(" millimetre"),
                       QStringLiteral(" centimetre")});
    form->addRow(QStringLiteral("Distance in pixels:"), txtPixels);
    form->addRow(QStringLiteral("Known length:"), txtLength);
    form->addRow(QStringLiteral("Unit:"), cmbUnit);
    col->addLayout(form);
    lblProblem = new QLabel;
    lblProblem->setStyleSheet(QStringLiteral("color: #a00000;"));
    col->addWidget(lblProblem);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel);
    // The button is kept so that Check can enable or disable it.
    OKBtn = buttons->button(QDialogButtonBox::Ok);
    col->addWidget(buttons);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    connect(txtPixels, &QLineEdit::textChanged, this, &TdlgScale::Check);
    connect(txtLength, &QLineEdit::textChanged, this, &TdlgScale::Check);
    // Running Check here makes the message and the OK state match the boxes before anything is
    // typed.
    Check();
}

void TdlgScale::Load(const TTypedScale& scale) {
    // A stored value of zero or less leaves its box empty instead of showing 0.
    txtPixels->setText(scale.Pixels > 0 ? NumberText(scale.Pixels) : QString());
    txtLength->setText(scale.Length > 0 ? NumberText(scale.Length) : QString());
    // Dims above 3 has no item, so the second unit is selected instead.
    cmbUnit->setCurrentIndex(scale.Dims <= 3 ? scale.Dims : 1);
    // Changing the unit emits no textChanged and an unchanged text emits none either, so Check is
    // called directly.
    Check();
}

std::optional<TTypedScale> TdlgScale::Typed() const {
    const auto pixels = PositiveNumber(txtPixels->text());
    const auto length = PositiveNumber(txtLength->text());
    if (!pixels || !length) return std::nullopt;
    // Example: 123.5 pixels standing for 10 units give a factor of about 0.081 units per pixel.
    const double factor = *length / *pixels;
    if (!TScale::UsableFactor(factor)) return std::nullopt;
    return TTypedScale{*pixels, *length, static_cast<std::uint8_t>(cmbUnit->currentIndex())};
}

void TdlgScale::Check() {
    QString problem;
    // Pixels are tested first, then length, then the factor, so the user sees one problem at a
    // time in that order.
    if (!PositiveNumber(txtPixels->text()))
        problem = QStringLiteral("The distance must be a positive number of pixels (a point before decimals).");
    else if (!PositiveNumber(txtLength->text()))
        problem = QStringLiteral("The known length must be a positive number (a point before decimals).");
    else if (!Typed())
        problem = QStringLiteral("That length over that distance gives no usable scale.");
    lblProblem->setText(problem);
    OKBtn->setEnabled(problem.isEmpty());
}
