// The main window's start-up steps, its activation and deactivation, and its shutdown.
#include "ui/main/MainWindow.h"

#include "platform/TextFile.h"
#include "text/CommonWords.h"
#include "ui/ProgramState.h"
#include "ui/main/SearchPanel.h"

#include <QCloseEvent>
#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QShortcut>
#include <QTableWidget>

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
  MasterListGrid->setItem(0, 0, new QTableWidgetItem(QStringLiteral("LINK TITLE")));
  MasterListGrid->setItem(0, 1, new QTableWidgetItem(QStringLiteral("LINK URL")));
  MasterListGrid->setItem(0, 2, new QTableWidgetItem(QStringLiteral("DESCRIPTION")));
  state_.accessKey.StartupStep();
  QDir::setCurrent(QString::fromStdString(state_.ProgramDir()));
}

void TForm1::loadCommonWords() {
  const std::string file = state_.dataFile("CommonWords.txt");
  if (!QFileInfo::exists(QString::fromStdString(file))) return;
  try {
    QStringList words;
    for (const std::string &word : NormalizeCommonWords(ReadTextLines(file)))
      words.append(QString::fromStdString(word));
    state_.CommonWords = words;
  } catch (const FileError &e) {
    context_.dialogs.showError(e.what());
  }
}

void TForm1::FormActivate() {
  HotKey->setEnabled(true);
  loadCommonWords();
  move(0, pos().y());
  state_.accessKey.OnActivated();
}

void TForm1::FormDeactivate() {
  HotKey->setEnabled(false);
  state_.accessKey.OnDeactivated();
}

void TForm1::FormClose() {
  HotKey->setEnabled(false);
  try {
    state_.history.save(state_.dataFile("searches.txt"));
  } catch (const FileError &e) {
    context_.dialogs.showError(e.what());
  }
}

void TForm1::changeEvent(QEvent *event) {
  QMainWindow::changeEvent(event);
  if (event->type() != QEvent::ActivationChange) return;
  if (isActiveWindow())
    FormActivate();
  else
    FormDeactivate();
}

void TForm1::closeEvent(QCloseEvent *event) {
  FormClose();
  event->accept();
  // Closing the main window ends the program, whatever other windows are up.
  QCoreApplication::quit();
}

}  // namespace trawlix
