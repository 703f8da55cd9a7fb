#pragma once

#include "platform/store/ProgramDatabase.h"
#include "search/MasterList.h"
#include "search/ResultsStore.h"
#include "support/BrowserWait.h"
#include "support/FakeDialogs.h"
#include "ui/masterlist/GetPageDataForm.h"
#include "ui/masterlist/MasterListPanel.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace trawlix::test {

// Answers the page-data dialog when it comes up: fill sets its controls, then "Okay" is clicked,
// or the window's close box used when closeBox is set.
inline void answerPageData(std::function<void(TGetPageDataForm &)> fill, bool closeBox = false) {
  QTimer::singleShot(0, [fill = std::move(fill), closeBox] {
    auto *form = qobject_cast<TGetPageDataForm *>(QApplication::activeModalWidget());
    ASSERT_NE(form, nullptr) << "the page-data dialog is not up";
    fill(*form);
    if (closeBox)
      form->close();
    else
      form->findChild<QPushButton *>(QStringLiteral("OkayButton"))->click();
  });
}

// Selects a cell of a grid with the mouse, as the user would.
inline void selectCell(QAbstractItemView &grid, int row, int col = 0) {
  const QModelIndex index = grid.model()->index(row, col);
  grid.scrollTo(index);
  QTest::mouseClick(grid.viewport(), Qt::LeftButton, {}, grid.visualRect(index).center());
}

// The master-list panel over a stand-in pane in a shown host, on a real database in a fresh
// program folder, with recorded dialogs, navigations and previews.
class MasterListTest : public ::testing::Test {
protected:
  MasterListTest() { start(); }

  // Builds everything anew over the same folder, as a restarted program would.
  void start() {
    panel.reset();
    host.reset();
    list.reset();
    database.reset();
    database = std::make_unique<ProgramDatabase>(programDir() + "trawlix.db");
    list = std::make_unique<MasterList>(database.get());
    host = std::make_unique<QWidget>();
    host->resize(900, 600);
    pane = new QWidget(host.get());
    pane->setGeometry(0, 0, 900, 600);
    MasterListPanelContext context{dialogs,
                                   *list,
                                   store,
                                   saveDialog,
                                   programDir(),
                                   [this](const std::string &url) { navigated.push_back(url); },
                                   [this](const std::string &url) { previewed.push_back(url); }};
    panel = std::make_unique<MasterListPanel>(std::move(context), host.get());
    panel->placeOver(pane);
    host->show();
  }

  ~MasterListTest() override {
    panel.reset();
    host.reset();
  }

  std::string programDir() const { return folder.path().toStdString() + "/"; }

  template <typename T> T *child(const char *name) const {
    T *found = panel->findChild<T *>(QString::fromLatin1(name));
    EXPECT_NE(found, nullptr) << name;
    return found;
  }
  void click(const char *button) { child<QPushButton>(button)->click(); }
  QAbstractItemView *grid() const { return child<QAbstractItemView>("MasterListGrid"); }
  QString cell(int row, int col) const {
    return grid()->model()->index(row, col).data().toString();
  }
  void selectCell(int row, int col = 0) { test::selectCell(*grid(), row, col); }
  QString addDescriptionCaption() const { return child<QPushButton>("AddDescriptionButton")->text(); }

  QTemporaryDir folder;
  FakeDialogs dialogs;
  ResultsStore store;
  FileDialogState saveDialog;
  std::unique_ptr<ProgramDatabase> database;
  std::unique_ptr<MasterList> list;
  std::unique_ptr<QWidget> host;
  QWidget *pane = nullptr;
  std::unique_ptr<MasterListPanel> panel;
  std::vector<std::string> navigated;
  std::vector<std::string> previewed;
};

}  // namespace trawlix::test
