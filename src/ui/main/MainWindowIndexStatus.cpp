// The main window's status line: the local search index while the service builds it, and what
// the service said of the last search.
#include "ui/main/MainWindow.h"

#include "platform/net/IndexBuildWatcher.h"
#include "ui/ProgramState.h"
#include "ui/widgets/Named.h"

#include <QLabel>
#include <QStatusBar>

namespace trawlix {

// Puts both labels in the status bar with equal stretch and starts the bar hidden; only when the
// program runs its own service does the index label follow the build.
void TForm1::buildIndexStatus() {
  IndexStatusLabel = named(new QLabel(this), "IndexStatusLabel");
  statusBar()->setObjectName(QStringLiteral("IndexStatusBar"));
  statusBar()->setSizeGripEnabled(false);
  statusBar()->addWidget(IndexStatusLabel, 1);
  SearchCommentsLabel = named(new QLabel(this), "SearchCommentsLabel");
  SearchCommentsLabel->setTextFormat(Qt::PlainText);
  SearchCommentsLabel->setTextInteractionFlags(Qt::TextSelectableByMouse);
  statusBar()->addWidget(SearchCommentsLabel, 1);
  // Stays hidden until a search sends comments; an empty text keeps it hidden.
  SearchCommentsLabel->hide();
  // The line takes room only while there is something to say.
  statusBar()->hide();
  if (!context_.indexBuild) return;
  connect(context_.indexBuild, &IndexBuildWatcher::progressChanged, this,
          &TForm1::showIndexBuilding);
  // The progress so far is shown now; the connected signal brings only later changes.
  showIndexBuilding(context_.indexBuild->progress());
}

void TForm1::showIndexBuilding(const IndexBuildProgress &progress) {
  const std::string text = IndexBuildingText(progress);
  IndexStatusLabel->setText(QString::fromStdString(text));
  // An empty text hides the label, and updateStatusLine may then hide the whole bar.
  IndexStatusLabel->setVisible(!text.empty());
  updateStatusLine();
}

void TForm1::showSearchComments(const std::string &text) {
  SearchCommentsLabel->setText(QString::fromStdString(text));
  SearchCommentsLabel->setVisible(!text.empty());
  updateStatusLine();
}

// The bar shows while either label has text; with both empty, as at start, it hides.
void TForm1::updateStatusLine() {
  statusBar()->setVisible(!IndexStatusLabel->text().isEmpty() ||
                          !SearchCommentsLabel->text().isEmpty());
}

void TForm1::tellIfIndexStillBuilding() {
  // Only a search that left the store empty is explained, and only when the program runs its own
  // service.
  if (!context_.indexBuild || state_.store.ArrayCount() > 0) return;
  const IndexBuildProgress &progress = context_.indexBuild->progress();
  // The message ends with the current progress text and a full stop.
  if (progress.building)
    context_.dialogs.showMessage(std::string(kIndexStillBuildingMessage) +
                                 IndexBuildingText(progress) + ".");
}

}  // namespace trawlix
