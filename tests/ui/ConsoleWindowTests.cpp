// The console window: prompt protection, completion as you type, Enter, copying, saving,
// showing on errors, and the locked modal report of a failed fatal check.
#include <gtest/gtest.h>

#include <QApplication>
#include <QClipboard>
#include <QFileDialog>
#include <QPlainTextEdit>
#include <QTest>
#include <QTextBlock>
#include <QTimer>
#include <QToolBar>
#include <cstdlib>
#include <string>

#include "UiSupport.h"
#include "console/xConsole.h"

namespace {

class TConsoleWindowTest : public ::testing::Test {
protected:
    void SetUp() override {
        Window().ShowWindow();
        Window().Edit->setFocus();
        QApplication::processEvents();
    }
    TfrmConsole& Window() { return *Env.ConsoleWindow; }
    QString Line() { return Window().Edit->text(); }
    int Caret() { return Window().Edit->cursorPosition(); }
    void Key(Qt::Key k, Qt::KeyboardModifiers m = Qt::NoModifier) { QTest::keyClick(Window().Edit, k, m); }
    int OutputLines() { return Window().RichEdit->document()->blockCount(); }
    std::string Selected() { return Window().Edit->selectedText().toStdString(); }
    std::string LastOutputLine() { return Window().RichEdit->document()->lastBlock().text().toStdString(); }
    // Back to the console's own root with its bare prompt.
    void Reset() {
        Console->CurrentRoot = 0;
        Window().Edit->setText(QString::fromStdString(Console->GetPrompt()));
    }
    // Types keys one by one ('\t' is TAB, '\n' Enter). After every typed character the line
    // must begin with exactly what was typed, and anything after it must be a selected
    // suggestion running to the end of the line.
    void Type(const std::string& keys) {
        std::string typed = Line().toStdString();
        for (const char k : keys) {
            if (k == '\t' || k == '\n') {
                Key(k == '\t' ? Qt::Key_Tab : Qt::Key_Return);
                typed = Line().toStdString();
                continue;
            }
            QTest::keyClick(Window().Edit, k);
            typed += k;
            const std::string line = Line().toStdString();
            ASSERT_EQ(line.substr(0, typed.size()), typed) << "after typing " << typed;
            EXPECT_EQ(Selected(), line.substr(typed.size())) << "after typing " << typed;
            EXPECT_EQ(Caret(), static_cast<int>(line.size()));
        }
    }

    TUiEnv Env;
};

}  // namespace

TEST_F(TConsoleWindowTest, FormSettings) {
    EXPECT_EQ(Window().windowTitle(), QStringLiteral(" Console"));
    EXPECT_EQ(Window().size(), QSize(510, 314));
    EXPECT_TRUE(Window().windowFlags() & Qt::WindowStaysOnTopHint);
    EXPECT_EQ(Window().windowFlags() & Qt::WindowType_Mask, Qt::Tool);
    EXPECT_TRUE(Window().RichEdit->isReadOnly());
    EXPECT_EQ(Window().actCopy->toolTip(), QStringLiteral(" Copy Report to Clipboard "));
    EXPECT_EQ(Window().actSave->toolTip(), QStringLiteral(" Save Report to File "));
    EXPECT_EQ(Window().actClose->toolTip(), QStringLiteral(" Close Console "));
    EXPECT_EQ(Line(), QStringLiteral(">"));
    // The information block is the first text of the log.
    EXPECT_TRUE(Window().RichEdit->toPlainText().startsWith(QStringLiteral(" ====")));
}

TEST_F(TConsoleWindowTest, EnterOnTheBarePromptRunsNothing) {
    const int lines = OutputLines();
    Key(Qt::Key_Return);
    EXPECT_EQ(OutputLines(), lines);
    EXPECT_EQ(Line(), QStringLiteral(">"));
}

TEST_F(TConsoleWindowTest, PromptIsProtectedAndCompletionRunsAsYouType) {
    QTest::keyClicks(Window().Edit, QStringLiteral("co"));
    EXPECT_EQ(Line(), QStringLiteral(">console")) << "a root name is completed without a trailing '>'";
    EXPECT_EQ(Selected(), "nsole");
    Key(Qt::Key_Tab);
    Key(Qt::Key_Return);
    EXPECT_EQ(Line(), QStringLiteral(">console>"));
    EXPECT_EQ(Caret(), 9);
    EXPECT_EQ(Console->PromptLength, 9);

    // Home jumps to the prompt's end; Left and Backspace cannot enter it.
    Window().Edit->setCursorPosition(3);
    Key(Qt::Key_Home);
    EXPECT_EQ(Caret(), 9);
    Key(Qt::Key_Left);
    EXPECT_EQ(Caret(), 9);
    Key(Qt::Key_Backspace);
    EXPECT_EQ(Line(), QStringLiteral(">console>"));

    // One letter brings the completion at once; once accepted, Backspace deletes without
    // completing again.
    QTest::keyClicks(Window().Edit, QStringLiteral("e"));
    EXPECT_EQ(Line(), QStringLiteral(">console>echo "));
    EXPECT_EQ(Selected(), "cho ");
    EXPECT_EQ(Caret(), 14);
    Key(Qt::Key_Tab);
    EXPECT_EQ(Caret(), 14);
    EXPECT_EQ(Selected(), "");
    Key(Qt::Key_Backspace);
    Key(Qt::Key_Backspace);
    EXPECT_EQ(Line(), QStringLiteral(">console>ech"));
    Key(Qt::Key_Left);
    EXPECT_EQ(Caret(), 11) << "Left moves freely after the prompt";

    // Enter hands the whole line to the console and restores the root's prompt.
    Window().Edit->setText(QStringLiteral(">console>echo off"));
    Key(Qt::Key_Return);
    EXPECT_FALSE(Console->Echo);
    EXPECT_TRUE(Window().RichEdit->toPlainText().endsWith(QStringLiteral("echo = OFF (FALSE)")));
    EXPECT_EQ(Line(), QStringLiteral(">console>"));
}

// Completion only ever adds a selected suggestion after what was typed, so typing a name in
// full never garbles it, and Enter runs what was typed, not a suggestion left unaccepted.
TEST_F(TConsoleWindowTest, TypedLinesStayAsTypedAndRunAsTyped) {
    const struct {
        const char* Keys;
        const char* Shown;     // before Enter
        const char* Selected;  // the suggestion before Enter
        const char* Prompt;    // after Enter
        const char* Output;    // the last output line after Enter; null: no new line
    } cases[] = {
        {"console", ">console", "", ">console>", nullptr},
        {"co", ">console", "nsole", ">", " ERROR: unknown command \"co\""},
        {"co\t", ">console", "", ">console>", nullptr},
        {"cox", ">cox", "", ">", " ERROR: unknown command \"cox\""},
        {"picture\nre", ">picture>refresh ", "fresh ", ">picture>", " ERROR: unknown command \"re\""},
        // The path typed with a blank is kept; it runs like the completion's ">console>echo ".
        {"console e\t", ">console echo ", "", ">", " echo = ON (TRUE)"},
        {"console>echo", ">console>echo", "", ">", " echo = ON (TRUE)"},
    };
    Env.App->CreateKernel({}, TPluginSetup{});  // the root "picture" with "refresh"
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Keys);
        Reset();
        Type(c.Keys);
        EXPECT_EQ(Line().toStdString(), c.Shown);
        EXPECT_EQ(Selected(), c.Selected);
        const int lines = OutputLines();
        Key(Qt::Key_Return);
        EXPECT_EQ(Line().toStdString(), c.Prompt);
        EXPECT_EQ(Caret(), Line().length());
        if (c.Output != nullptr) {
            EXPECT_EQ(LastOutputLine(), c.Output);
        } else {
            EXPECT_EQ(OutputLines(), lines) << LastOutputLine();
        }
    }
}

// TAB, Right and End accept the suggestion; deleting removes it without completing again;
// any other key or a click drops it before acting on the typed text.
TEST_F(TConsoleWindowTest, SuggestionIsAcceptedOrRemovedWithoutTouchingTheTypedText) {
    const struct {
        Qt::Key Key;  // Key_unknown: a mouse click on the line
        Qt::KeyboardModifiers Modifiers;
        const char* Line;
        int Caret;  // -1: not checked
    } cases[] = {
        {Qt::Key_Tab, Qt::NoModifier, ">console", 8},     {Qt::Key_Right, Qt::NoModifier, ">console", 8},
        {Qt::Key_End, Qt::NoModifier, ">console", 8},     {Qt::Key_Backspace, Qt::NoModifier, ">co", 3},
        {Qt::Key_Delete, Qt::NoModifier, ">co", 3},       {Qt::Key_Escape, Qt::NoModifier, ">co", 3},
        {Qt::Key_Left, Qt::NoModifier, ">co", 2},         {Qt::Key_Home, Qt::NoModifier, ">co", 1},
        {Qt::Key_Home, Qt::ShiftModifier, ">co", -1},     {Qt::Key_unknown, Qt::NoModifier, ">co", -1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(QKeySequence(c.Key | c.Modifiers).toString().toStdString());
        Reset();
        Type("co");
        ASSERT_EQ(Selected(), "nsole");
        if (c.Key == Qt::Key_unknown)
            QTest::mouseClick(Window().Edit, Qt::LeftButton);
        else
            Key(c.Key, c.Modifiers);
        EXPECT_EQ(Line().toStdString(), c.Line);
        if (c.Caret >= 0) {
            EXPECT_EQ(Selected(), "");
            EXPECT_EQ(Caret(), c.Caret);
        }
        EXPECT_TRUE(Window().Edit->hasFocus()) << "TAB does not move the focus";
    }
    // With nothing offered, TAB completes at once; with nothing to complete it does nothing.
    Reset();
    Type("co");
    Key(Qt::Key_Backspace);
    Key(Qt::Key_Tab);
    EXPECT_EQ(Line(), QStringLiteral(">console"));
    EXPECT_EQ(Selected(), "");
    Key(Qt::Key_Tab);
    EXPECT_EQ(Line(), QStringLiteral(">console"));
    EXPECT_EQ(Caret(), 8);
}

TEST_F(TConsoleWindowTest, CopyTakesTheWholeLogWhereverCtrlCIsPressed) {
    Console->WriteLine("first line");
    Console->WriteLine("second line");
    Window().Edit->setText(QStringLiteral(">abcdef"));
    Window().Edit->setSelection(1, 3);
    QApplication::clipboard()->clear();
    Key(Qt::Key_C, Qt::ControlModifier);
    EXPECT_EQ(QApplication::clipboard()->text(), Window().RichEdit->toPlainText());
    EXPECT_TRUE(QApplication::clipboard()->text().contains(QStringLiteral("second line")));
    EXPECT_TRUE(Window().Edit->hasSelectedText()) << "the line's own selection stays";

    QApplication::clipboard()->clear();
    Window().RichEdit->selectAll();
    QTextCursor c = Window().RichEdit->textCursor();
    c.setPosition(2);
    c.setPosition(5, QTextCursor::KeepAnchor);
    Window().RichEdit->setTextCursor(c);
    QTest::keyClick(Window().RichEdit, Qt::Key_C, Qt::ControlModifier);
    EXPECT_EQ(QApplication::clipboard()->text(), Window().RichEdit->toPlainText());
}

TEST_F(TConsoleWindowTest, SaveProposesReportTxtInTheProgramFolderAndWritesCrLf) {
    std::unique_ptr<QFileDialog> d(Window().CreateSaveDialog());
    EXPECT_EQ(QDir(d->directory()).absolutePath(), QDir(Window().ProgramFolder).absolutePath());
    ASSERT_FALSE(d->selectedFiles().isEmpty());
    EXPECT_TRUE(d->selectedFiles().first().endsWith(QStringLiteral("/Report.txt")));
    EXPECT_EQ(d->defaultSuffix(), QStringLiteral("txt"));

    Window().ClearOutput();
    Console->WriteLine("alpha");
    Console->Error("beta");
    const std::string path = Env.Temp.File("saved.txt");
    ASSERT_TRUE(Window().SaveOutput(QString::fromStdString(path)));
    EXPECT_EQ(ReadFile(path), " alpha\r\n ERROR: beta\r\n");

    QString error;
    EXPECT_FALSE(Window().SaveOutput(QString::fromStdString(Env.Temp.File("no/such/folder/x.txt")), &error));
    EXPECT_FALSE(error.isEmpty());
}

TEST_F(TConsoleWindowTest, ClosingKeepsTheLogAndThePromptAndAnErrorBringsTheWindowBack) {
    QTest::keyClicks(Window().Edit, QStringLiteral("console"));
    Key(Qt::Key_Return);
    const QString log = Window().RichEdit->toPlainText();
    Window().actCloseExecute();
    EXPECT_FALSE(Window().isVisible());
    Window().ShowWindow();
    EXPECT_EQ(Window().RichEdit->toPlainText(), log);
    EXPECT_EQ(Line(), QStringLiteral(">console>"));

    Window().HideWindow();
    Console->Warning("careful");
    EXPECT_FALSE(Window().isVisible()) << "a warning does not show the window";
    Console->Error("bad thing");
    EXPECT_TRUE(Window().isVisible());
    // Only the prefix is coloured: maroon " ERROR: ", black text.
    const QTextBlock last = Window().RichEdit->document()->lastBlock();
    EXPECT_EQ(last.text(), QStringLiteral(" ERROR: bad thing"));
    QTextCursor c(last);
    c.setPosition(last.position() + 3);
    EXPECT_EQ(c.charFormat().foreground().color(), QColor(128, 0, 0));
    c.setPosition(last.position() + 12);
    EXPECT_NE(c.charFormat().foreground().color(), QColor(128, 0, 0));
}

TEST(TConsoleWindowDeathTest, FailedFatalCheckShowsTheLockedLogModallyThenEndsWithCode1) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            TUiEnv env;
            TfrmConsole* w = env.ConsoleWindow.get();
            // Once the report is up (logging lets events run before that), check and close it.
            auto* poll = new QTimer;
            int tries = 0;
            QObject::connect(poll, &QTimer::timeout, [w, &tries] {
                if (++tries > 500) std::_Exit(5);
                if (!w->isVisible() || !QApplication::activeModalWidget()) return;
                const bool locked = w->isModal() && !w->Edit->isEnabled() && !w->RichEdit->isEnabled() &&
                                    !w->Panel->isVisible() && w->ActionToolBar->isEnabled() &&
                                    w->RichEdit->toPlainText().endsWith(
                                        QStringLiteral(" FATAL: [{F454360E-1168-4708-886E-503A34FB16DB}] "));
                if (!locked) std::_Exit(3);
                w->actCloseExecute();
            });
            poll->start(10);
            FatalCheck(false, "{F454360E-1168-4708-886E-503A34FB16DB}", "");
            std::_Exit(4);  // not reached: the check ends the process
        },
        ::testing::ExitedWithCode(1), "");
}
