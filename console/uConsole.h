#pragma once
// The console window: the log with coloured level prefixes, and the command line with its
// protected prompt, completion as you type and execution on Enter.
//
// Completion never rewrites what was typed: it offers the rest of the name being typed as a
// selected suggestion after the caret. The next typed character replaces it (and may bring a
// new one), TAB, Right or End accept it, Backspace and Delete remove it without completing
// again, and any other key, a click or leaving the line drops it. Enter runs the line as
// typed: a suggestion that was not accepted is not run.
#include <QDialog>
#include <QLineEdit>
#include <QString>

#include "console/IConsoleSink.h"

class QAction;
class QFileDialog;
class QPlainTextEdit;
class QToolBar;
class QWidget;
class TfrmConsole;

// The command line. Home, Left and Backspace keep the caret out of the prompt; Enter runs
// the line; TAB accepts a suggestion instead of moving the focus; Ctrl+C copies the whole
// log instead of the line's selection.
class TConsoleEdit : public QLineEdit {
public:
    TConsoleEdit(TfrmConsole* form, QWidget* parent);
    // The window is going: events that arrive while it is destroyed (the focus leaving
    // the line) no longer reach it.
    void Detach() { Form = nullptr; }

protected:
    bool event(QEvent* e) override;
    void keyPressEvent(QKeyEvent* e) override;
    void mousePressEvent(QMouseEvent* e) override;
    void focusInEvent(QFocusEvent* e) override;
    void focusOutEvent(QFocusEvent* e) override;

private:
    TfrmConsole* Form;
};

class TfrmConsole : public QDialog, public IConsoleSink {
    Q_OBJECT
public:
    explicit TfrmConsole(QWidget* parent = nullptr);
    ~TfrmConsole() override;

    // IConsoleSink
    void AppendLine(const std::string& line) override;
    void ColorLastLinePrefix(int length, std::uint32_t color) override;
    void ShowWindow() override;
    void HideWindow() override;
    bool IsWindowVisible() const override;
    void ClearOutput() override;
    void ShowFatalReport() override;
    void ProcessPendingMessages() override;
    void RequestQuit(int exitCode) override;

    // The report file dialog as Save opens it: "Report.txt" in the program's folder.
    QFileDialog* CreateSaveDialog();
    // Writes the output area to a file, lines ending in CR LF; false with the reason when
    // the file cannot be written.
    bool SaveOutput(const QString& path, QString* error = nullptr) const;
    // Program folder used by Save (the executable's folder unless set).
    QString ProgramFolder;

    // Handlers (names as in the form).
    void EditEnter();
    // Returns true when the key was consumed.
    bool EditKeyDown(QKeyEvent* e);
    bool EditKeyPress(QKeyEvent* e);
    void EditChange();
    void actCopyExecute();
    void actSaveExecute();
    void actCloseExecute();
    // Disables the command line and the output area and hides the command-line panel.
    void LockForFatalReport();

    QToolBar* ActionToolBar;
    QPlainTextEdit* RichEdit;
    QWidget* Panel;
    TConsoleEdit* Edit;
    QAction* actCopy;
    QAction* actSave;
    QAction* actClose;

    bool Updating = false;
    bool SkipCompletion = false;
    // Where the offered suggestion begins (the end of the typed text); -1 when none is offered.
    int SuggestionStart = -1;

    // A suggestion is pending while it is still shown selected exactly as offered.
    bool HasSuggestion() const;
    // Makes a pending suggestion part of the line: caret to the end, nothing selected.
    void AcceptSuggestion();
    // Removes a pending suggestion from the line, leaving the caret at the typed text's end.
    void DropSuggestion();

protected:
    void keyPressEvent(QKeyEvent* e) override;
    bool eventFilter(QObject* watched, QEvent* e) override;
    void showEvent(QShowEvent* e) override;

private:
    void FormCreate();
    int PromptLength() const;
    // Offers the rest of the name being typed when the caret is at the end of the line.
    void Suggest();

    bool Centred = false;
    bool Locked = false;
};
