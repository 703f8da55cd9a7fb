/*
 * Shows the master list of collected pages in a panel laid over the browser pane, following the
 * pane's geometry through an event filter. The grid reads MasterListModel. Buttons and the grid's
 * menu edit descriptions, preview or remove rows, make an HTML page or a clipboard fragment, and
 * export or import the list. When a kept-copy folder is set, a KeptCopies worker copies each page
 * added or asked for. Its reports come back queued to copyDone, which records the time and feeds
 * the copy to the search index, and offerKeptCopy later shows a copy when the live page is lost.
 */
#include "ui/masterlist/MasterListPanel.h"

#include "platform/files/ImportFile.h"
#include "platform/archive/KeptCopies.h"
#include "platform/store/ProgramDatabase.h"
#include "platform/settings/SettingsStore.h"
#include "platform/files/TextFile.h"
#include "platform/net/VisitedPageSender.h"
#include "search/Descriptions.h"
#include "search/MasterList.h"
#include "text/MasterListFormats.h"
#include "text/MasterListHtml.h"
#include "ui/masterlist/GetPageDataForm.h"
#include "ui/masterlist/MasterListModel.h"
#include "ui/widgets/Captions.h"
#include "ui/widgets/Named.h"
#include "ui/widgets/WidgetStyle.h"

#include <QAction>
#include <QClipboard>
#include <QDateTime>
#include <QEvent>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QTableView>
#include <QUrl>
#include <QVBoxLayout>

namespace trawlix {

namespace {

// Handed to textRowHeight, whose result becomes the fixed height of every grid row.
constexpr int kMasterListRowHeight = 15;  // the grid's rows at the usual font

// Marks the page file as UTF-8 for every browser without a line of its own in the layout.
constexpr const char *kUtf8Bom = "\xEF\xBB\xBF";

// The address without the fragment that marks a collected page in the search index.
std::string withoutCollectedFragment(const std::string &url) {
  const std::string mark = std::string("#") + MasterListPanel::kCollectedFragment;
  return url.ends_with(mark) ? url.substr(0, url.size() - mark.size()) : url;
}

// Both helpers format seconds since the epoch in local time, one as a day and the other to the
// minute.
std::string dayOf(std::int64_t seconds) {
  return QDateTime::fromSecsSinceEpoch(seconds).toString(QStringLiteral("yyyy-MM-dd")).toStdString();
}

std::string minuteOf(std::int64_t seconds) {
  return QDateTime::fromSecsSinceEpoch(seconds)
      .toString(QStringLiteral("yyyy-MM-dd hh:mm"))
      .toStdString();
}

// Whether a page added is kept as a copy (unless set false), and the largest copy kept.
const SettingValue<bool> kKeepCopies{"MasterList", "KeepCopies", true};
// Stored in KiB. The default is the built-in byte limit shifted down by 10, and the check accepts
// 1 to 1 << 20 KiB.
const SettingValue<int> kKeptCopyMaxKiB{
    "MasterList", "KeptCopyMaxKiB", static_cast<int>(KeptCopySettings().maxBytes >> 10),
    [](const int &kib) { return kib > 0 && kib <= (1 << 20); }};

}  // namespace

KeptCopySettings ReadKeptCopySettings(const SettingsStore &settings) {
  KeptCopySettings kept;
  kept.folder = KeptCopies::DefaultFolder();
  kept.takeOnAdd = settings.read(kKeepCopies);
  // Converts KiB back to bytes, so 2048 KiB becomes 2 097 152 bytes.
  kept.maxBytes = static_cast<std::size_t>(settings.read(kKeptCopyMaxKiB)) << 10;
  return kept;
}

// Builds a heading row of label and buttons, the grid, and a row of page commands. The panel
// starts hidden until OpenMasterList or the menu item shows it.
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
  // The model takes its page count from the list now and follows the list's signals afterwards.
  model_ = new MasterListModel(context_.list, this);
  MasterListGrid->setModel(model_);
  MasterListGrid->horizontalHeader()->hide();
  MasterListGrid->verticalHeader()->hide();
  MasterListGrid->horizontalHeader()->setDefaultSectionSize(350);
  const int rowHeight = textRowHeight(MasterListGrid, kMasterListRowHeight);
  MasterListGrid->verticalHeader()->setMinimumSectionSize(rowHeight);
  MasterListGrid->verticalHeader()->setDefaultSectionSize(rowHeight);
  // Fixed sections keep every row at the computed height, and the user cannot resize them.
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
  MasterListGridPopup->addSeparator();
  OpenKeptCopyMenuItem = named(MasterListGridPopup->addAction(QStringLiteral("Open Kept Copy")),
                               "OpenKeptCopyMenuItem");
  TakeKeptCopyMenuItem = named(MasterListGridPopup->addAction(QStringLiteral("Take a New Copy")),
                               "TakeKeptCopyMenuItem");
  RemoveRowMenuItem =
      named(MasterListGridPopup->addAction(QStringLiteral("Remove Row...")), "RemoveRowMenuItem");
  // The model must already be set here. The current cell starts on the heading row, which the page
  // commands ignore.
  selectHeading();

  ExportMasterListMenu_ =
      named(new QMenu(QStringLiteral("Export Master List"), this), "ExportMasterListMenu");
  ExportRisMenuItem =
      named(ExportMasterListMenu_->addAction(QStringLiteral("RIS (Reference Managers)...")),
            "ExportRisMenuItem");
  ExportCslJsonMenuItem =
      named(ExportMasterListMenu_->addAction(QStringLiteral("CSL-JSON (Zotero, Pandoc)...")),
            "ExportCslJsonMenuItem");
  ExportBookmarksMenuItem =
      named(ExportMasterListMenu_->addAction(QStringLiteral("Bookmarks (Browsers)...")),
            "ExportBookmarksMenuItem");
  ImportMasterListMenuItem_ =
      named(new QAction(QStringLiteral("Import Bookmarks or RIS into Master List..."), this),
            "ImportMasterListMenuItem");
  exportDialog_.initialDir = context_.programDir;
  importDialog_.initialDir = context_.programDir;

  // Without a folder there is no kept_, and each kept-copy command checks for it and then stays
  // disabled or returns.
  if (!context_.keptCopies.folder.empty()) {
    // The copying thread reports here, on the window's thread; reports for a panel that is gone
    // are dropped with it.
    kept_ = std::make_unique<KeptCopies>(
        context_.keptCopies.folder, context_.keptCopies.maxBytes,
        [this](const KeptCopies::Outcome &done) {
          // done is captured by value, so the queued call holds its own copy of the outcome.
          QMetaObject::invokeMethod(this, [this, done] {
            copyDone(done.copyName, done.url, done.kept, done.keptAt, done.title, done.text,
                     done.problem);
          }, Qt::QueuedConnection);
        });
  }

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
  connect(MasterListGrid, &QWidget::customContextMenuRequested, this,
          &MasterListPanel::showGridPopup);
  connect(OpenKeptCopyMenuItem, &QAction::triggered, this,
          &MasterListPanel::OpenKeptCopyMenuItemClick);
  connect(TakeKeptCopyMenuItem, &QAction::triggered, this,
          &MasterListPanel::TakeKeptCopyMenuItemClick);
  connect(RemoveRowMenuItem, &QAction::triggered, this, &MasterListPanel::RemoveRowMenuItemClick);
  connect(ExportRisMenuItem, &QAction::triggered, this,
          [this] { ExportMasterList(ListFormat::Ris); });
  connect(ExportCslJsonMenuItem, &QAction::triggered, this,
          [this] { ExportMasterList(ListFormat::CslJson); });
  connect(ExportBookmarksMenuItem, &QAction::triggered, this,
          [this] { ExportMasterList(ListFormat::Bookmarks); });
  connect(ImportMasterListMenuItem_, &QAction::triggered, this,
          &MasterListPanel::ImportMasterListMenuItemClick);
  // Every page added, from whichever window, gets its copy taken (when the setting allows).
  connect(&context_.list, &MasterList::rowAdded, this, [this](int index) {
    // Runs for rows added from any window, once the list holds the row, so index can be read
    // directly.
    if (!kept_ || !context_.keptCopies.takeOnAdd) return;
    const MasterListRow &row = context_.list.rows()[static_cast<size_t>(index)];
    kept_->take(row.copyName, row.url);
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
            // Only valid indexes update the Add Description caption; a reset or a cleared
            // selection leaves the caption as it is.
            if (current.isValid()) MasterListGridSelectCell(current.column(), current.row());
          });
  // Clearing removes the row the grid was on: it falls back to the heading row.
  connect(model_, &QAbstractItemModel::modelReset, this, &MasterListPanel::selectHeading);
  // Save failures reported by the list are shown here as errors.
  connect(&context_.list, &MasterList::saveFailed, this,
          [this](const QString &message) { context_.dialogs.showError(message.toStdString()); });
  hide();
}

// The copying thread stops first: no report arrives for a panel half gone.
MasterListPanel::~MasterListPanel() { kept_.reset(); }

// --- Placement --------------------------------------------------------------------------------------

void MasterListPanel::placeOver(QWidget *pane) {
  // Only one pane is watched at a time: the old filter is removed before the new one is set, and
  // the panel takes the pane's geometry at once.
  if (pane_) pane_->removeEventFilter(this);
  pane_ = pane;
  pane->installEventFilter(this);
  setGeometry(pane->geometry());
}

bool MasterListPanel::eventFilter(QObject *watched, QEvent *event) {
  if (watched == pane_.data() &&
      (event->type() == QEvent::Resize || event->type() == QEvent::Move))
    setGeometry(static_cast<QWidget *>(watched)->geometry());
  // Events still pass on to the pane; this filter only follows them.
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
  // No current cell counts as heading row 0, which every page command rejects.
  return current.isValid() ? current.row() : 0;
}

void MasterListPanel::selectHeading() {
  MasterListGrid->setCurrentIndex(model_->index(0, 0));
}

void MasterListPanel::MasterListGridSelectCell(int /*col*/, int row) {
  // The heading row and rows past the list leave the caption unchanged.
  if (row < 1 || row > context_.list.size()) return;
  const std::string &title = context_.list.rows()[static_cast<size_t>(row - 1)].title;
  // The number shown is the grid row + 1: the first page reads 2.
  AddDescriptionButton->setText(QStringLiteral("Add Description for #") + QString::number(row + 1) +
                                QStringLiteral("  ") + PlainCaption(title));
}

void MasterListPanel::GetDescriptionsButtonClick() {
  // Builds descriptions for all rows from the search results in the store and hands them to the
  // list in one call.
  context_.list.setDescriptions(DescriptionsFromResults(context_.list.rows(), context_.store));
}

// The copies are removed before clear, while the rows still give their copy names.
void MasterListPanel::ClearMasterlistButtonClick() {
  // The copies go with their rows.
  if (kept_)
    for (const MasterListRow &row : context_.list.rows()) kept_->remove(row.copyName);
  context_.list.clear();
}

void MasterListPanel::AddDescriptionButtonClick() {
  const int row = currentRow();
  if (row < 1 || row > context_.list.size()) return;
  // Grid row k edits list row k - 1. The dialog starts with the current description, and the list
  // changes only when inputBox returns true.
  std::string description = context_.list.rows()[static_cast<size_t>(row - 1)].description;
  if (context_.dialogs.inputBox("Description of Page", "Enter description: ", description, false))
    context_.list.setDescription(row - 1, description);
}

void MasterListPanel::MasterlistGridPreviewButtonClick() {
  const int row = currentRow();
  if (row < 1 || row > context_.list.size()) return;
  // Hands the page's address to the context's preview callback.
  context_.preview(context_.list.rows()[static_cast<size_t>(row - 1)].url);
}

// --- The page and the fragment ----------------------------------------------------------------------

bool MasterListPanel::writePage(const std::string &path) {
  try {
    // Writes a UTF-8 byte-order mark, then the lines joined with CR LF. A FileError is shown and
    // the method returns false.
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
  // The page is written to the program folder and opened in the pane before any question is asked;
  // a failed write stops here.
  const std::string page = context_.programDir + kPageFileName;
  if (!writePage(page)) return;
  context_.navigate("file://" + page);
  // Declining to save, or cancelling the file dialog, still goes on to the clipboard question.
  // Only a failed write to the chosen file ends the method here.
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
  // Works like the page, but makes only the fragment lines, which go straight to the clipboard
  // with no file written.
  HTMLMemo = MasterListFragmentLines(context_.list.rows(), GetPageDataForm_->ask());
  QGuiApplication::clipboard()->setText(QString::fromStdString(JoinCrLf(HTMLMemo)));
  context_.dialogs.showMessage(kFragmentCopied);
}

}  // namespace trawlix

namespace trawlix {

// --- Kept copies ------------------------------------------------------------------------------------

void MasterListPanel::showGridPopup(const QPoint &at) {
  const QModelIndex under = MasterListGrid->indexAt(at);
  // A right-click on a cell makes that cell current; a right-click on empty space keeps the
  // current cell.
  if (under.isValid()) MasterListGrid->setCurrentIndex(under);
  const int row = currentRow();
  const bool page = row >= 1 && row <= context_.list.size();
  // Open needs a copy file to be present, Take needs a page and the worker, and Remove needs only
  // a page.
  const bool copy =
      page && kept_ && kept_->has(context_.list.rows()[static_cast<size_t>(row - 1)].copyName);
  OpenKeptCopyMenuItem->setEnabled(copy);
  TakeKeptCopyMenuItem->setEnabled(page && kept_);
  RemoveRowMenuItem->setEnabled(page);
  // The point is mapped from the viewport, the same coordinates indexAt takes above.
  MasterListGridPopup->popup(MasterListGrid->viewport()->mapToGlobal(at));
}

void MasterListPanel::showKeptCopy(int index) {
  // index is a list index, not a grid row, and callers check kept_ and the range first. The copy
  // opens through navigate as a file URL.
  const std::string path = kept_->pathOf(context_.list.rows()[static_cast<size_t>(index)].copyName);
  context_.navigate(QUrl::fromLocalFile(QString::fromStdString(path)).toString().toStdString());
}

void MasterListPanel::OpenKeptCopyMenuItemClick() {
  const int row = currentRow();
  if (!kept_ || row < 1 || row > context_.list.size()) return;
  // The file is checked again, because the copy can be gone even though the menu was enabled when
  // it opened.
  if (!kept_->has(context_.list.rows()[static_cast<size_t>(row - 1)].copyName)) {
    context_.dialogs.showMessage(kNoKeptCopy);
    return;
  }
  showKeptCopy(row - 1);
  // The copy shows in the pane this panel lies over.
  hide();
}

void MasterListPanel::TakeKeptCopyMenuItemClick() {
  const int row = currentRow();
  if (!kept_ || row < 1 || row > context_.list.size()) return;
  const MasterListRow &page = context_.list.rows()[static_cast<size_t>(row - 1)];
  // Marks the copy as asked for, so that copyDone reports a failure to the user.
  askedFor_.insert(page.copyName);
  kept_->take(page.copyName, page.url);
}

void MasterListPanel::RemoveRowMenuItemClick() {
  const int row = currentRow();
  if (row < 1 || row > context_.list.size()) return;
  // Copied by value: removeRow drops the row, and copyName is still needed afterwards.
  const MasterListRow page = context_.list.rows()[static_cast<size_t>(row - 1)];
  // An empty title falls back to the address in the question.
  const std::string shown = page.title.empty() ? page.url : page.title;
  if (!context_.dialogs.confirm("Remove \"" + shown + "\" from the master list?" +
                                (kept_ && kept_->has(page.copyName)
                                     ? " Its kept copy is deleted with it."
                                     : "")))
    return;
  context_.list.removeRow(row - 1);
  if (kept_) kept_->remove(page.copyName);
}

void MasterListPanel::copyDone(const std::string &copyName, const std::string &url, bool kept,
                               std::int64_t keptAt, const std::string &title,
                               const std::string &text, const std::string &problem) {
  // Erased first on every path, so no name stays in askedFor_ after its report arrives.
  const bool asked = askedFor_.erase(copyName) > 0;
  // The row may have gone while its copy was taken: the copy goes too.
  if (context_.list.rowWithCopy(copyName) < 0) {
    // Only a successful copy leaves a file to delete.
    if (kept) kept_->remove(copyName);
    return;
  }
  if (!kept) {
    // A copy taken as a page was added fails quietly (it is logged); one the user asked for says
    // why.
    if (asked) context_.dialogs.showError(problem);
    return;
  }
  // The time is recorded before the index step, so the grid shows it even when there is no search
  // index.
  context_.list.setKeptCopy(copyName, keptAt);
  if (context_.searchIndex == nullptr) return;
  // The index keeps the collected page apart from the visits of its address, marked as
  // collected in the title the results show.
  QUrl marked(QString::fromStdString(url));
  marked.setFragment(QString::fromLatin1(kCollectedFragment));
  // The row is looked up again after setKeptCopy.
  const int index = context_.list.rowWithCopy(copyName);
  const std::string &rowTitle = context_.list.rows()[static_cast<size_t>(index)].title;
  // The title is kCollectedMark, then the copy's day and "] ", then the page's own title, or the
  // row's title when the copy brought none.
  context_.searchIndex->pageLoaded(marked.toString(QUrl::FullyEncoded).toStdString(),
                                   kCollectedMark + dayOf(keptAt) + "] " +
                                       (title.empty() ? rowTitle : title),
                                   text);
}

int MasterListPanel::rowWithKeptCopyOf(const std::string &url) const {
  if (!kept_) return -1;
  // The engine reports an address in its own form ("http://a.test/" for "http://a.test"), the
  // list keeps it as its adder gave it.
  const auto normal = [](const std::string &address) {
    // NormalizePathSegments also folds "/a/./b" into "/a/b" before the addresses are compared.
    return QUrl(QString::fromStdString(address))
        .adjusted(QUrl::StripTrailingSlash | QUrl::NormalizePathSegments);
  };
  const QUrl wanted = normal(withoutCollectedFragment(url));
  const std::vector<MasterListRow> &rows = context_.list.rows();
  // Scans from the last row backwards, so the newest row for an address wins. A row qualifies only
  // with a time set and its copy file present.
  for (int i = static_cast<int>(rows.size()) - 1; i >= 0; --i) {
    const MasterListRow &row = rows[static_cast<size_t>(i)];
    if (row.keptAt > 0 && normal(row.url) == wanted && kept_->has(row.copyName)) return i;
  }
  return -1;
}

bool MasterListPanel::offerKeptCopy(const std::string &url, const std::string &why) {
  const int index = rowWithKeptCopyOf(url);
  if (index < 0) return false;
  const std::int64_t keptAt = context_.list.rows()[static_cast<size_t>(index)].keptAt;
  // The question names the address without the collected mark and the minute the copy was taken;
  // declining returns false.
  if (!context_.dialogs.confirm("The page " + withoutCollectedFragment(url) +
                                " could not be loaded (" + why +
                                "). Show the copy kept on " + minuteOf(keptAt) + "?"))
    return false;
  showKeptCopy(index);
  return true;
}

// --- Export and import ------------------------------------------------------------------------------

void MasterListPanel::ExportMasterList(ListFormat format) {
  if (context_.list.size() == 0) {
    context_.dialogs.showMessage(kEmptyList);
    return;
  }
  // The default file name follows the chosen format, and the dialog starts in the program folder.
  const char *name = format == ListFormat::Ris       ? "masterlist.ris"
                     : format == ListFormat::CslJson ? "masterlist.json"
                                                     : "masterlist.html";
  exportDialog_.fileName = name;
  if (!context_.dialogs.chooseSaveFile(exportDialog_)) return;
  try {
    // The file is written atomically, and a FileError is shown.
    WriteFileAtomically(exportDialog_.fileName, MasterListExport(context_.list.rows(), format));
  } catch (const FileError &e) {
    context_.dialogs.showError(e.what());
  }
}

void MasterListPanel::ImportMasterListMenuItemClick() {
  if (!context_.dialogs.chooseExistingFile(importDialog_)) return;
  const std::string &path = importDialog_.fileName;
  try {
    // ReadImportFile gets kMaxImportBytes as its limit. The rows are parsed, then added, and the
    // list reports how many were added and how many were duplicates. For 12 added, 3 duplicates
    // and no skipped entries, the message reads "Imported 12 pages from <path>. 3 were left out:
    // their address is on the list already."
    ImportedRows read = ReadListFile(ReadImportFile(path, kMaxImportBytes));
    const MasterList::Imported done = context_.list.importRows(std::move(read.rows));
    std::string told = "Imported " + std::to_string(done.added) + " pages from " + path + ".";
    if (done.duplicates > 0)
      told += " " + std::to_string(done.duplicates) +
              " were left out: their address is on the list already.";
    if (read.skipped > 0)
      told += " " + std::to_string(read.skipped) + " entries were left out: they are no web pages.";
    context_.dialogs.showMessage(told);
  } catch (const FileError &e) {
    context_.dialogs.showError(std::string(kNothingImported) + e.what());
  } catch (const ImportError &e) {
    context_.dialogs.showError(std::string(kNothingImported) + e.what());
  } catch (const DatabaseError &e) {
    context_.dialogs.showError(std::string(kNothingImported) + "the master list could not be saved: " +
                               e.what());
  }
}

}  // namespace trawlix

#include "moc_MasterListPanel.cpp"
