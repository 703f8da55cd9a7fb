// The main window's news of the local search index while the service builds it.
#include "ui/main/MainWindow.h"

#include "platform/IndexBuildWatcher.h"
#include "ui/ProgramState.h"
#include "ui/widgets/Named.h"

#include <QLabel>
#include <QStatusBar>

namespace trawlix {

void TForm1::buildIndexStatus() {
  IndexStatusLabel = named(new QLabel(this), "IndexStatusLabel");
  statusBar()->setObjectName(QStringLiteral("IndexStatusBar"));
  statusBar()->setSizeGripEnabled(false);
  statusBar()->addWidget(IndexStatusLabel, 1);
  // The line takes room only while there is something to say.
  statusBar()->hide();
  if (!context_.indexBuild) return;
  connect(context_.indexBuild, &IndexBuildWatcher::progressChanged, this,
          &TForm1::showIndexBuilding);
  showIndexBuilding(context_.indexBuild->progress());
}

void TForm1::showIndexBuilding(const IndexBuildProgress &progress) {
  const std::string text = IndexBuildingText(progress);
  IndexStatusLabel->setText(QString::fromStdString(text));
  statusBar()->setVisible(!text.empty());
}

void TForm1::tellIfIndexStillBuilding() {
  if (!context_.indexBuild || state_.store.ArrayCount() > 0) return;
  const IndexBuildProgress &progress = context_.indexBuild->progress();
  if (progress.building)
    context_.dialogs.showMessage(std::string(kIndexStillBuildingMessage) +
                                 IndexBuildingText(progress) + ".");
}

}  // namespace trawlix
