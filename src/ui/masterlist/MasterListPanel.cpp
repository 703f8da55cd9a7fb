#include "ui/masterlist/MasterListPanel.h"

#include "platform/TextFile.h"
#include "search/Descriptions.h"
#include "search/MasterList.h"
#include "text/MasterListHtml.h"
#include "ui/masterlist/GetPageDataForm.h"
#include "ui/masterlist/MasterListModel.h"
#include "ui/widgets/Captions.h"
#include "ui/widgets/Named.h"

#include <QAction>
#include <QClipboard>
#include <QEvent>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QTableView>
#include <QVBoxLayout>

namespace trawlix {

namespace {

// Marks the page file as UTF-8 for every browser without a line of its own in the layout.
constexpr const char *kUtf8Bom = "\xEF\xBB\xBF";

}  // namespace

MasterListPanel::MasterListPanel(MasterListPanelContext context, QWidget *parent)
    : QWidget(parent), context_(std::move(context)) {
  setObjectName(QStringLiteral("MasterListPanel"));
  setAutoFillBackground(true);

  MasterListGridLabel =
      named(new QLabel(QStringLiteral("Master List of Page Links"), this), "MasterListGridLabel");
  QFont large = MasterListGridLabel->font();
  large.setPointSize(16);
  large.setBold(true);
  MasterListGridLabel->setFont(large);
  GetDescriptionsButton = named(new QPushButton(QStringLiteral("Search for Descriptions"), this),
                                "GetDescriptionsButton");
  MakeMasterlistButton = named(new QPushButton(QStringLiteral("Make HTML Page of this List"), this),
                               "MakeMasterlistButton");
  ClearMasterlistButton =
      named(new QPushButton(QStringLiteral("Clear"), this), "ClearMasterlistButton");
  AddDescriptionButton = named(new QPushButton(QStringLiteral("Add Description for #"), this),
                               "AddDescriptionButton");
  // Wide enough for the number and a page title after it.
  AddDescriptionButton->setMinimumWidth(320);
  MasterlistGridPreviewButton =
      named(new QPushButton(QStringLiteral("Preview"), this), "MasterlistGridPreviewButton");
  MasterListCloseButton =
      named(new QPushButton(QStringLiteral("Close"), this), "MasterListCloseButton");
  MasterListCloseButton->setStyleSheet(QStringLiteral("QPushButton { background-color: red; color: white; }"));

  MasterListGrid = named(new QTableView(this), "MasterListGrid");
  model_ = new MasterListModel(context_.list, this);
  MasterListGrid->setModel(model_);
  MasterListGrid->horizontalHeader()->hide();
  MasterListGrid->verticalHeader()->hide();
  MasterListGrid->horizontalHeader()->setDefaultSectionSize(350);
  MasterListGrid->verticalHeader()->setMinimumSectionSize(15);
  MasterListGrid->verticalHeader()->setDefaultSectionSize(15);
  MasterListGrid->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
  MasterListGrid->setEditTriggers(QAbstractItemView::NoEditTriggers);
  MasterListGrid->setSelectionMode(QAbstractItemView::SingleSelection);
  MasterListGrid->setSelectionBehavior(QAbstractItemView::SelectItems);
  MasterListGrid->setWordWrap(false);
  MasterListGrid->setContextMenuPolicy(Qt::CustomContextMenu);
  MasterListGridPopup = named(new QMenu(this), "MasterListGridPopup");
  SearchforMasterlistDescriptions1 =
      named(MasterListGridPopup->addAction(QStringLiteral("Search for Masterlist Descriptions")),
            "SearchforMasterlistDescriptions1");
  selectHeading();

  GetPageDataForm_ = new TGetPageDataForm(context_.dialogs, this);

  auto *buttons = new QHBoxLayout;
  buttons->addWidget(MasterListGridLabel);
  buttons->addWidget(GetDescriptionsButton);
  buttons->addStretch(1);
  buttons->addWidget(MasterListCloseButton);
  auto *commands = new QHBoxLayout;
  for (QPushButton *button : {MakeMasterlistButton, ClearMasterlistButton, AddDescriptionButton,
                              MasterlistGridPreviewButton})
    commands->addWidget(button);
  commands->addStretch(1);
  auto *column = new QVBoxLayout(this);
  column->addLayout(buttons);
  column->addWidget(MasterListGrid, 1);
  column->addLayout(commands);

  connect(GetDescriptionsButton, &QPushButton::clicked, this,
          &MasterListPanel::GetDescriptionsButtonClick);
  connect(SearchforMasterlistDescriptions1, &QAction::triggered, this,
          &MasterListPanel::SearchforMasterlistDescriptions1Click);
  connect(MasterListGrid, &QWidget::customContextMenuRequested, this, [this](const QPoint &at) {
    MasterListGridPopup->popup(MasterListGrid->viewport()->mapToGlobal(at));
  });
  connect(MakeMasterlistButton, &QPushButton::clicked, this, &MasterListPanel::LMDButton2Click);
  connect(ClearMasterlistButton, &QPushButton::clicked, this,
          &MasterListPanel::ClearMasterlistButtonClick);
  connect(AddDescriptionButton, &QPushButton::clicked, this,
          &MasterListPanel::AddDescriptionButtonClick);
  connect(MasterlistGridPreviewButton, &QPushButton::clicked, this,
          &MasterListPanel::MasterlistGridPreviewButtonClick);
  connect(MasterListCloseButton, &QPushButton::clicked, this,
          &MasterListPanel::MasterListCloseButtonClick);
  connect(MasterListGrid->selectionModel(), &QItemSelectionModel::currentChanged, this,
          [this](const QModelIndex &current) {
            if (current.isValid()) MasterListGridSelectCell(current.column(), current.row());
          });
  // Clearing removes the row the grid was on: it falls back to the heading row.
  connect(model_, &QAbstractItemModel::modelReset, this, &MasterListPanel::selectHeading);
  connect(&context_.list, &MasterList::saveFailed, this,
          [this](const QString &message) { context_.dialogs.showError(message.toStdString()); });
  hide();
}

// --- Placement --------------------------------------------------------------------------------------

void MasterListPanel::placeOver(QWidget *pane) {
  if (pane_) pane_->removeEventFilter(this);
  pane_ = pane;
  pane->installEventFilter(this);
  setGeometry(pane->geometry());
}

bool MasterListPanel::eventFilter(QObject *watched, QEvent *event) {
  if (watched == pane_.data() &&
      (event->type() == QEvent::Resize || event->type() == QEvent::Move))
    setGeometry(static_cast<QWidget *>(watched)->geometry());
  return QWidget::eventFilter(watched, event);
}

void MasterListPanel::OpenMasterList() {
  show();
  raise();
}

void MasterListPanel::CloseMasterList() { hide(); }

void MasterListPanel::MasterListMenuItemClick() {
  // Behind the pane after a page was made, the panel still counts as shown.
  if (isHidden())
    OpenMasterList();
  else
    CloseMasterList();
}

// --- The grid ---------------------------------------------------------------------------------------

int MasterListPanel::currentRow() const {
  const QModelIndex current = MasterListGrid->currentIndex();
  return current.isValid() ? current.row() : 0;
}

void MasterListPanel::selectHeading() {
  MasterListGrid->setCurrentIndex(model_->index(0, 0));
}

void MasterListPanel::MasterListGridSelectCell(int /*col*/, int row) {
  if (row < 1 || row > context_.list.size()) return;
  const std::string &title = context_.list.rows()[static_cast<size_t>(row - 1)].title;
  // The number shown is the grid row + 1: the first page reads 2.
  AddDescriptionButton->setText(QStringLiteral("Add Description for #") + QString::number(row + 1) +
                                QStringLiteral("  ") + PlainCaption(title));
}

void MasterListPanel::GetDescriptionsButtonClick() {
  context_.list.setDescriptions(DescriptionsFromResults(context_.list.rows(), context_.store));
}

void MasterListPanel::ClearMasterlistButtonClick() { context_.list.clear(); }

void MasterListPanel::AddDescriptionButtonClick() {
  const int row = currentRow();
  if (row < 1 || row > context_.list.size()) return;
  std::string description = context_.list.rows()[static_cast<size_t>(row - 1)].description;
  if (context_.dialogs.inputBox("Description of Page", "Enter description: ", description, false))
    context_.list.setDescription(row - 1, description);
}

void MasterListPanel::MasterlistGridPreviewButtonClick() {
  const int row = currentRow();
  if (row < 1 || row > context_.list.size()) return;
  context_.preview(context_.list.rows()[static_cast<size_t>(row - 1)].url);
}

// --- The page and the fragment ----------------------------------------------------------------------

bool MasterListPanel::writePage(const std::string &path) {
  try {
    WriteFileAtomically(path, kUtf8Bom + JoinCrLf(HTMLMemo));
    return true;
  } catch (const FileError &e) {
    context_.dialogs.showError(e.what());
    return false;
  }
}

void MasterListPanel::LMDButton2Click() {
  // The panel goes behind the pane but stays shown, even when there is nothing to make.
  if (pane_)
    stackUnder(pane_);
  else
    lower();
  if (context_.list.size() == 0) {
    context_.dialogs.showMessage(kEmptyList);
    return;
  }
  HTMLMemo = MasterListPageLines(context_.list.rows(), GetPageDataForm_->ask());
  const std::string page = context_.programDir + kPageFileName;
  if (!writePage(page)) return;
  context_.navigate("file://" + page);
  if (context_.dialogs.confirm(kSaveQuestion) &&
      context_.dialogs.chooseSaveFile(context_.saveDialog) &&
      !writePage(context_.saveDialog.fileName))
    return;
  if (context_.dialogs.confirm(kCopyQuestion))
    QGuiApplication::clipboard()->setText(QString::fromStdString(JoinCrLf(HTMLMemo)));
}

void MasterListPanel::CopyMasterListButtonClick() {
  if (context_.list.size() == 0) {
    context_.dialogs.showMessage(kEmptyList);
    return;
  }
  HTMLMemo = MasterListFragmentLines(context_.list.rows(), GetPageDataForm_->ask());
  QGuiApplication::clipboard()->setText(QString::fromStdString(JoinCrLf(HTMLMemo)));
  context_.dialogs.showMessage(kFragmentCopied);
}

}  // namespace trawlix
