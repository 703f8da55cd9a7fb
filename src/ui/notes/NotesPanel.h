#pragma once

#include "text/MemoText.h"

#include <QFrame>

#include <string>

class QPushButton;
class QTextEdit;
class QTimer;

namespace trawlix {

class Dialogs;
struct FileDialogState;

// What the notes panel needs of the program.
struct NotesPanelContext {
  Dialogs &dialogs;
  FileDialogState &saveDialog;  // the save dialog shared by every command that saves a file
  FileDialogState &openDialog;  // the open dialog shared by every command that opens one
  std::string dataFolder;       // where the notes are kept between runs, with a trailing separator
};

// The notes panel: a rich-text notepad over the lower part of the browser pane, for notes taken
// while browsing. It is brought in front of the pane or sent behind it, saves its text as RTF or
// plain text, loads a file, copies or clears everything, and keeps its text between runs.
class NotesPanel : public QFrame {
  Q_OBJECT
public:
  // The notes as they were left, kept in the data folder.
  static constexpr const char *kNotesFileName = "notes.rtf";
  // Quiet time after the last change before the notes are written to the data folder.
  static constexpr int kSaveDelayMs = 1500;

  // Created hidden, with the notes of the last run.
  NotesPanel(NotesPanelContext context, QWidget *parent);
  // Writes notes not yet written.
  ~NotesPanel() override;

  // The toggle: shows the panel and brings it in front of the pane, or sends it behind.
  void RichmemoButtonClick();
  // True after the panel was last brought in front.
  bool MemoShown() const { return memoShown_; }

  void MemoSaveButtonClick();
  void SavePlainButtonClick();
  void MemoLoadButtonClick();
  void MemoCopyAllButtonClick();
  void MemoClearButtonClick();
  void MemoCloseButtonClick() { RichmemoButtonClick(); }

  // Keeps the panel over the lower half of area, a sibling of the panel (the browser pane), as
  // area moves and changes size.
  void placeOver(QWidget *area);

  // Whether keys go to the notes editor now (the main window's Enter handling leaves it alone).
  bool editorHasFocus() const;
  // Writes the notes to the data folder now when they changed (at exit); shows a failure.
  void saveNotesNow();

protected:
  bool eventFilter(QObject *watched, QEvent *event) override;

private:
  void followArea();
  // Keeps the notes a moment after the last change.
  void notesChanged();
  void watchDocument();
  void keepNotes(bool showFailure);
  void loadKeptNotes();
  std::string notesPath() const { return context_.dataFolder + kNotesFileName; }

  NotesPanelContext context_;
  // The notes themselves: a rich-text editor with both scroll bars.
  QTextEdit *RichMemo = nullptr;
  // Saves the notes as an RTF file under a name the user picks.
  QPushButton *MemoSaveButton = nullptr;
  // Saves the notes as plain text; the editor stops wrapping lines from then on.
  QPushButton *SavePlainButton = nullptr;
  // Replaces the notes with a file, read as RTF or plain text after the last save's kind.
  QPushButton *MemoLoadButton = nullptr;
  // Copies all the notes to the clipboard.
  QPushButton *MemoCopyAllButton = nullptr;
  // Empties the notes without asking.
  QPushButton *MemoClearButton = nullptr;
  // Sends the panel behind the browser pane; the notes stay.
  QPushButton *MemoCloseButton = nullptr;
  // Writes the notes to the data folder a moment after the typing stops.
  QTimer *saveTimer_ = nullptr;
  QWidget *area_ = nullptr;  // what the panel covers the lower half of

  bool memoShown_ = false;
  MemoMode mode_ = MemoMode::Rich;
  bool unsaved_ = false;         // changed since last written to the data folder
  bool failureShown_ = false;    // a failed background write was reported; no more until one works
};

}  // namespace trawlix
