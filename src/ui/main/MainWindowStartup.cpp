// The main window's start-up steps, its activation and deactivation, and its shutdown.
#include "ui/main/MainWindow.h"

#include "platform/mail/MailSettings.h"
#include "platform/settings/SettingsStore.h"
#include "platform/files/TextFile.h"
#include "text/CommonWords.h"
#include "ui/ProgramState.h"
#include "ui/document/DocumentForm.h"
#include "ui/history/HistoryWindow.h"
#include "ui/images/ImagesWindow.h"
#include "ui/mail/MailerForm.h"
#include "ui/main/SearchPanel.h"
#include "ui/notes/NotesPanel.h"
#include "ui/preview/PreviewWindow.h"
#include "ui/results/ResultsWindow.h"
#include "ui/suggestions/SuggestionsWindow.h"
#include "ui/widgets/FocusTrail.h"
#include "ui/widgets/WindowPlacement.h"

#include <QCloseEvent>
#include <QCoreApplication>
#include <QFileInfo>
#include <QShortcut>

namespace trawlix {

void TForm1::FormCreate() {
  state_.store.ClearResultsArray();
  state_.SaveDialog1.initialDir = state_.ProgramDir();
  state_.OpenDialog1.initialDir = state_.ProgramDir();
  const std::string historyFile = state_.dataFile("searches.txt");
  if (QFileInfo::exists(QString::fromStdString(historyFile))) {
    try {
      state_.history.load(historyFile);
    } catch (const FileError &e) {
      context_.dialogs.showError(e.what());
    }
    searchPanel_->showHistory();
  }
  try {
    // A mail password kept in a keyring that is gone is said now, not at the first mail.
    std::string problem;
    state_.mailSettings = MailIni(context_.settings.folder()).GetMailInfo(&problem);
    if (!problem.empty()) context_.dialogs.showError(problem);
  } catch (const FileError &e) {
    context_.dialogs.showError(e.what());
  }
  // A damaged or unusable database was set aside or left alone; the program goes on.
  if (const std::string problem = state_.databaseProblem(); !problem.empty())
    context_.dialogs.showError(problem);
  state_.accessKey.StartupStep();
}

// The document window's list; a file that cannot be read is not reported here, or every
// activation would bring the same box back.
void TForm1::loadCommonWords() { state_.LoadCommonWords(true); }

void TForm1::FormActivate() {
  HotKey->setEnabled(true);
  loadCommonWords();
  move(0, pos().y());
  // The key warning greets the user coming to the program. Coming back here from the program's
  // own boxes and windows (the warning's own box among them, or a box over the URL history) is
  // no arrival, or the warning would follow every box the user closes.
  if (activatedFromOutside_) state_.accessKey.OnActivated();
}

void TForm1::FormDeactivate() {
  HotKey->setEnabled(false);
  state_.accessKey.OnDeactivated();
}

void TForm1::FormClose() {
  HotKey->setEnabled(false);
  savePlaces();
  RichEditPanel->saveNotesNow();
  try {
    state_.history.save(state_.dataFile("searches.txt"));
  } catch (const FileError &e) {
    context_.dialogs.showError(e.what());
  }
}

void TForm1::changeEvent(QEvent *event) {
  QMainWindow::changeEvent(event);
  if (event->type() != QEvent::ActivationChange) return;
  if (isActiveWindow()) {
    activatedFromOutside_ = !activatedBefore_ || focusTrail_->enteredFromOutside(windowHandle());
    activatedBefore_ = true;
    FormActivate();
  } else {
    FormDeactivate();
  }
}

void TForm1::restorePlaces() {
  placesStore_ =
      std::make_unique<SettingsStore>(context_.settings.folder(), WindowPlaces::kFileName);
  places_ = new WindowPlaces(*placesStore_, this);
  places_->restore(*this);
  // The results window's size is the program's: collapsing and expanding set it.
  places_->restore(*ArrayListForm, WindowPlaces::Keep::PlaceOnly);
  for (QWidget *window : std::initializer_list<QWidget *>{PreviewForm, DocumentForm, Form3, Form4,
                                                          ImagesForm, MailerForm})
    places_->restore(*window);
}

void TForm1::savePlaces() {
  if (places_ != nullptr) places_->save();
}

void TForm1::closeEvent(QCloseEvent *event) {
  FormClose();
  event->accept();
  // Closing the main window ends the program, whatever other windows are up.
  QCoreApplication::quit();
}

}  // namespace trawlix
