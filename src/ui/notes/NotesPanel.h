#pragma once

#include "text/MemoText.h"

#include <QFrame>

#include <memory>
#include <string>

class QAction;
class QKeyEvent;
class QPushButton;
class QTextDocument;
class QTextEdit;
class QTimer;

namespace trawlix {

class Dialogs;
class NotesKeeper;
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
// plain text, loads a file, copies or clears everything, and keeps its text between runs. The
// editor takes Ctrl+B, Ctrl+I and Ctrl+U, and its context menu sets the font and the colour.
class NotesPanel : public QFrame {
  Q_OBJECT
public:
  // The notes as they were left, kept in the data folder.
  static constexpr const char *kNotesFileName = "notes.rtf";
  // Quiet time after the last change before the notes are written to the data folder.
  static constexpr int kSaveDelayMs = 1500;
  // What the empty editor says while the notes of the last run are being read.
  static constexpr const char *kLoadingText = "Loading notes...";

  // Created hidden. The notes of the last run are read in the background; until they are in,
  // the editor says so and takes no typing.
  NotesPanel(NotesPanelContext context, QWidget *parent);
  // Writes notes not yet written and waits for the writing.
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
  // Writes the notes to the data folder now when they changed, and waits until they are written
  // (at exit); shows a failure.
  void saveNotesNow();

protected:
  bool eventFilter(QObject *watched, QEvent *event) override;

private:
  void buildFormatting();
  void followArea();
  // Keeps the notes a moment after the last change.
  void notesChanged();
  void watchDocument();
  // The editor shows doc from now on; the document it had goes.
  void takeDocument(std::unique_ptr<QTextDocument> doc);
  // Hands the notes as they are now to the keeper, which writes them off this thread.
  void keepNotes(bool insist);
  void keptNotesWritten(const QString &failure, bool insist);
  void loadKeptNotes();
  void keptNotesRead(const QString &failure);
  // Before a command reads or replaces the notes: the notes of the last run are in.
  void waitForKeptNotes();
  std::string notesPath() const { return context_.dataFolder + kNotesFileName; }

  // The formatting commands, on the selection or, without one, on what is typed next.
  QAction *styleKeyOf(const QKeyEvent &key) const;
  void toggleBold();
  void toggleItalic();
  void toggleUnderline();
  void chooseFont();
  void chooseColour();
  void showFormat();
  void showEditorMenu(const QPoint &at);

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
  // The editor's context menu, after its own entries: bold, italic, underline (also Ctrl+B,
  // Ctrl+I, Ctrl+U in the editor), and the font and colour dialogs.
  QAction *MemoBoldItem = nullptr;
  QAction *MemoItalicItem = nullptr;
  QAction *MemoUnderlineItem = nullptr;
  QAction *MemoFontItem = nullptr;
  QAction *MemoColourItem = nullptr;
  // Writes the notes to the data folder a moment after the typing stops.
  QTimer *saveTimer_ = nullptr;
  QWidget *area_ = nullptr;  // what the panel covers the lower half of
  std::unique_ptr<NotesKeeper> keeper_;  // reads and writes the kept copy off this thread

  bool memoShown_ = false;
  MemoMode mode_ = MemoMode::Rich;
  bool loading_ = false;         // the notes of the last run are still being read
  bool unsaved_ = false;         // changed since last handed over for writing to the data folder
  bool failureShown_ = false;    // a failed background write was reported; no more until one works
};

}  // namespace trawlix
