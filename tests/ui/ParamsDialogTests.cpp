// The preferences dialog: first opening, the colour box's entries, Cancel and OK, and the
// main window's preferences command re-rendering the band colouring.
#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QListWidget>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include "UiSupport.h"
#include "kernel/xKernel.h"
#include "picture/xPicture.h"
#include "platform/ProfileFile.h"
#include "settings/uParams.h"
#include "settings/xParams.h"
#include "export/ColorValues.h"
#include "ui/uMain.h"

namespace {

// Chooses the colour box's entry of that value as the user would.
void Choose(TColorBox* box, std::int32_t value) {
    // Starts at 1 because entry 0 is the custom entry, which opens the colour picker instead of
    // holding a fixed value.
    for (int i = 1; i < box->count(); ++i)
        if (box->itemData(i).toInt() == value) {
            box->setCurrentIndex(i);
            // setCurrentIndex does not emit activated, which only user interaction emits, so it is
            // emitted here as a click would.
            emit box->activated(i);
            return;
        }
    // FAIL works here because the function returns void.
    FAIL() << "no entry " << value;
}

// One uniform grey, so every pixel falls on the same side of any band.
int Flat(int, int) { return 128; }

}  // namespace

TEST(TParamsDialogTest, FirstOpeningSelectsZoneBorderInYellow) {
    TUiEnv env;
    TdlgParams dlg;
    EXPECT_EQ(dlg.windowTitle(), QStringLiteral(" Preferences"));
    ASSERT_EQ(dlg.ListBox->count(), 8);
    EXPECT_EQ(dlg.ListBox->item(7)->text(), QStringLiteral(" Scale mark"));
    // Loading selects row 0 and shows that row's colour in the box.
    dlg.LoadFromParams(env.Params());
    EXPECT_EQ(dlg.ListBox->currentRow(), 0);
    EXPECT_EQ(dlg.ListBox->currentItem()->text(), QStringLiteral(" Zone border"));
    EXPECT_EQ(dlg.ColorBox->Selected(), 65535);
    EXPECT_EQ(dlg.ColorBox->currentText(), QStringLiteral("Yellow"));
    EXPECT_TRUE(dlg.chkPrefilter->isChecked());
    // Clicking another item shows its colour.
    dlg.ListBox->setCurrentRow(4);
    EXPECT_EQ(dlg.ColorBox->Selected(), 12639424);
    EXPECT_EQ(dlg.ColorBox->currentText(), QStringLiteral("Money Green"));
}

TEST(TParamsDialogTest, CancelKeepsTheParametersAndOkStoresThem) {
    TUiEnv env;
    TdlgParams dlg;
    dlg.LoadFromParams(env.Params());
    dlg.ListBox->setCurrentRow(4);  // " Graphs"
    Choose(dlg.ColorBox, ColorValue::Rgb(255, 0, 0));
    // The choice goes to the dialog's working copy, not yet to the parameters.
    EXPECT_EQ(dlg.Colors[5], 255);
    dlg.chkGrid->setChecked(false);
    dlg.reject();
    EXPECT_EQ(env.Params().Colors[5], 12639424) << "Cancel stores nothing";
    // The grid checkbox maps to Flags[6], which Cancel also leaves untouched.
    EXPECT_TRUE(env.Params().Flags[6]);

    // The next opening takes the parameters again; the selection stays on " Graphs".
    dlg.LoadFromParams(env.Params());
    EXPECT_EQ(dlg.ListBox->currentRow(), 4);
    EXPECT_EQ(dlg.Colors[5], 12639424);
    EXPECT_TRUE(dlg.chkGrid->isChecked());
    Choose(dlg.ColorBox, ColorValue::Rgb(0, 0, 255));
    dlg.chkGrid->setChecked(false);
    // Storing is called by hand, as the main window would after OK.
    dlg.StoreToParams(env.Params());
    EXPECT_EQ(env.Params().Colors[5], ColorValue::Rgb(0, 0, 255));
    EXPECT_FALSE(env.Params().Flags[6]);
}

// A choice made and then cancelled must be gone at the next opening: the colour box shows
// the working colour, and OK straight away saves exactly that.
TEST(TParamsDialogTest, ReopeningAfterCancelShowsTheColourThatOkSaves) {
    // Matches the answer that the replaced colour picker gives below.
    const std::int32_t custom = ColorValue::Rgb(1, 2, 3);
    const struct {
        const char* What;
        std::int32_t Chosen;
    } cases[] = {{"a listed colour", ColorValue::Rgb(255, 0, 0)}, {"a custom colour", custom}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.What);
        TUiEnv env;
        const std::int32_t graphs = env.Params().Colors[5];
        TdlgParams dlg;
        // The colour dialog is replaced by a function that always answers with (1, 2, 3).
        dlg.ColorBox->PickCustomColor = [](const QColor&) { return std::optional<QColor>(QColor(1, 2, 3)); };
        dlg.LoadFromParams(env.Params());
        dlg.ListBox->setCurrentRow(4);  // " Graphs"
        if (c.Chosen == custom) {
            // Entry 0 is the custom entry; activating it asks the picker for a colour.
            dlg.ColorBox->setCurrentIndex(0);
            emit dlg.ColorBox->activated(0);
        } else {
            Choose(dlg.ColorBox, c.Chosen);
        }
        ASSERT_EQ(dlg.ColorBox->Selected(), c.Chosen);
        dlg.reject();

        dlg.LoadFromParams(env.Params());
        EXPECT_EQ(dlg.ListBox->currentRow(), 4) << "the list keeps its selection";
        EXPECT_EQ(dlg.ColorBox->Selected(), graphs);
        EXPECT_EQ(dlg.ColorBox->currentText().toStdString(), "Money Green");
        EXPECT_NE(dlg.ColorBox->itemData(0).toInt(), c.Chosen) << "nor does the custom entry keep it";
        // Accepts without any change, then stores, so the colour shown after reopening is what
        // gets saved.
        dlg.accept();
        dlg.StoreToParams(env.Params());
        EXPECT_EQ(env.Params().Colors[5], graphs);
        EXPECT_EQ(env.Params().Colors[5], dlg.ColorBox->Selected()) << "OK saves what is shown";
    }
}

TEST(TParamsDialogTest, SystemNoAndCustomColoursAreStoredAsTheBoxReturnsThem) {
    TUiEnv env;
    TdlgParams dlg;
    dlg.LoadFromParams(env.Params());
    Choose(dlg.ColorBox, ColorValue::SystemBase | 15);  // Button Face
    // 0x8000000F does not fit a positive int32, so the stored value is its negative bit pattern.
    EXPECT_EQ(dlg.Colors[1], static_cast<std::int32_t>(0x8000000F));
    dlg.ListBox->setCurrentRow(1);
    Choose(dlg.ColorBox, ColorValue::None);
    EXPECT_EQ(dlg.Colors[2], ColorValue::None);
    // Custom: the colour dialog's answer, or the previous choice when it is cancelled.
    dlg.ColorBox->PickCustomColor = [](const QColor&) { return std::optional<QColor>(QColor(1, 2, 3)); };
    dlg.ColorBox->setCurrentIndex(0);
    emit dlg.ColorBox->activated(0);
    EXPECT_EQ(dlg.Colors[2], ColorValue::Rgb(1, 2, 3));
    dlg.ListBox->setCurrentRow(2);
    // An empty optional stands for the colour dialog being cancelled.
    dlg.ColorBox->PickCustomColor = [](const QColor&) { return std::optional<QColor>(); };
    dlg.ColorBox->setCurrentIndex(0);
    emit dlg.ColorBox->activated(0);
    EXPECT_EQ(dlg.Colors[3], 32896) << "a cancelled custom choice changes nothing";
    EXPECT_EQ(dlg.ColorBox->Selected(), 32896);
    // An unlisted stored value shows as the custom entry.
    dlg.Colors[3] = ColorValue::Rgb(9, 8, 7);
    dlg.ListBoxClick();
    EXPECT_EQ(dlg.ColorBox->currentIndex(), 0);
    EXPECT_EQ(dlg.ColorBox->Selected(), ColorValue::Rgb(9, 8, 7));
}

TEST(TParamsDialogTest, PreferencesCommandRerendersTheBandColouringOnOk) {
    TUiEnv env("[PICTURE]\nZoom=3\nFilter=1\n");
    const std::string path = env.Temp.File("flat.pgm");
    WriteTestPicture(path, 40, 30, Flat);
    auto main = env.CreateMain();
    TdlgParams dlg;
    // The window uses this dialog instead of creating its own, so the test can drive it.
    main->SetParamsDialog(&dlg);
    ASSERT_TRUE(main->OpenPicture(QString::fromStdString(path)));
    // The whole flat picture is in the band: selected-pixels colour, green by default.
    EXPECT_EQ(main->Kernel->Picture->Display()->Pixels[0], 0xFF008000u);
    // A zero-delay timer runs once the dialog's modal loop has started, because actParamsExecute
    // does not return until the dialog closes.
    QTimer::singleShot(0, [&dlg] {
        dlg.ListBox->setCurrentRow(3);  // " Selected pixels"
        Choose(dlg.ColorBox, ColorValue::Rgb(255, 0, 255));
        dlg.chkGrid->setChecked(false);
        dlg.reject();
    });
    main->actParamsExecute();
    EXPECT_EQ(main->Kernel->Picture->Display()->Pixels[0], 0xFF008000u) << "Cancel: nothing changes";
    QTimer::singleShot(0, [&dlg] {
        Choose(dlg.ColorBox, ColorValue::Rgb(255, 0, 255));
        dlg.chkGrid->setChecked(false);
        // A real click on OK, so the accept path is the one the user takes.
        QTest::mouseClick(dlg.OKBtn, Qt::LeftButton);
    });
    main->actParamsExecute();
    EXPECT_EQ(env.Params().Colors[4], ColorValue::Rgb(255, 0, 255));
    // After OK, the display is re-rendered with the new colour, opaque magenta.
    EXPECT_EQ(main->Kernel->Picture->Display()->Pixels[0], 0xFFFF00FFu);
    env.Finish(main);
    TProfileFile ini(env.Ini);
    // The unchecked grid reaches the file only when Finish writes it.
    EXPECT_FALSE(ini.ReadBool("FLAGS", "F_6", true)) << "written at the end of the run";
    EXPECT_EQ(ini.ReadInteger("COLORS", "CL_4", 0), ColorValue::Rgb(255, 0, 255));
}
