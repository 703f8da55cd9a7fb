/*
 * Builds and runs the modal URL history window: a grid of visits read from the URL history store,
 * with a browser panel stacked behind it for previews. A listing walks the store's enumerator,
 * formats each time for the local zone, and hands rows to the table model in batches of 500,
 * letting the window paint between batches. Choosing a cell sets the chosen title and address,
 * which Preview and both Add to Master List buttons use. Clearing empties the store, the grid and
 * the choice, then calls the context's cleared callback.
 */
#include "ui/history/HistoryWindow.h"

#include "platform/desktop/Dialogs.h"
#include "platform/net/DocumentAddress.h"
#include "platform/store/UrlHistory.h"
#include "browser/BrowserControl.h"
#include "text/HistoryTimes.h"
#include "text/Trim.h"
#include "ui/ProgramState.h"
#include "ui/history/HistoryTableModel.h"
#include "ui/history/VisitRecorder.h"
#include "ui/widgets/Named.h"
#include "ui/widgets/WidgetStyle.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QFocusEvent>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QStackedWidget>
#include <QTableView>
#include <QVBoxLayout>

#include <algorithm>
#include <functional>

namespace trawlix {

namespace {

constexpr int kBlankRows = 4;       // under the heading row, before the first listing
constexpr int kBatch = 500;         // rows shown at a time while a long history is read
constexpr int kHistoryRowHeight = 14;   // at the usual font
constexpr int kProgressBarHeight = 20;  // at the usual font
// There is one width per model column, in column order; buildControls indexes this array for each
// of the kColumns columns, so it must keep five entries.
const int kColumnWidths[] = {48, 268, 405, 128, 48};

// The grid of visits. It tells of the cells the user or the program chooses, not of the first
// cell the view makes current by itself when it gets the focus without one: that is nobody's
// choice, and would put the first row's title (or "[no title]") in the caption as the window
// opens.
class HistoryGrid : public QTableView {
public:
  HistoryGrid(QWidget *parent, std::function<void(int)> chosen)
      : QTableView(parent), chosen_(std::move(chosen)) {}

protected:
  // The flag is up only while the base handler runs, which is when the view may pick a current
  // cell by itself; a later click or key finds it down and reports the row.
  void focusInEvent(QFocusEvent *event) override {
    gettingFocus_ = true;
    QTableView::focusInEvent(event);
    gettingFocus_ = false;
  }
  void currentChanged(const QModelIndex &current, const QModelIndex &previous) override {
    QTableView::currentChanged(current, previous);
    // An invalid current index, such as one left when the rows are replaced, is not a choice and
    // reports nothing.
    if (!gettingFocus_ && current.isValid()) chosen_(current.row());
  }

private:
  std::function<void(int)> chosen_;
  bool gettingFocus_ = false;
};

}  // namespace

TForm4::TForm4(HistoryContext context)
    : QDialog(&context.tools.mainWindow), context_(std::move(context)) {
  setObjectName(QStringLiteral("Form4"));
  setWindowTitle(QString::fromUtf8(kCaption));
  setModal(true);
  resize(920, 560);
  buildControls();

  connect(RetrieveBtn, &QPushButton::clicked, this, &TForm4::RetrieveBtnClick);
  connect(ClearBtn, &QPushButton::clicked, this, &TForm4::ClearBtnClick);
  connect(AddToMasterButton, &QPushButton::clicked, this, &TForm4::AddToMasterButtonClick);
  // Both Add buttons run the same slot, so the panel's button adds the row that was chosen before
  // Preview.
  connect(BrowserAddToMasterButton, &QPushButton::clicked, this, &TForm4::AddToMasterButtonClick);
  connect(PreviewButton, &QPushButton::clicked, this, &TForm4::PreviewButtonClick);
  connect(CloseBrowserButton, &QPushButton::clicked, this, &TForm4::CloseBrowserButtonClick);
  // Close only accepts the dialog; the window object stays, with its grid and choice, for the next
  // opening.
  connect(HistoryExitButton, &QPushButton::clicked, this, &QDialog::accept);
}

TForm4::~TForm4() = default;

void TForm4::buildControls() {
  auto *outer = new QVBoxLayout(this);
  outer->setContentsMargins(0, 0, 0, 0);
  pages_ = new QStackedWidget(this);
  outer->addWidget(pages_);

  auto *gridPage = new QWidget(pages_);
  auto *column = new QVBoxLayout(gridPage);
  model_ = new HistoryTableModel(kBlankRows, this);
  // A cell chosen by mouse or keyboard.
  StringGrid1 = named(new HistoryGrid(gridPage, [this](int row) { StringGrid1SelectCell(row); }),
                      "StringGrid1");
  StringGrid1->setModel(model_);
  StringGrid1->setShowGrid(true);
  StringGrid1->setEditTriggers(QAbstractItemView::NoEditTriggers);
  // Several cells may be selected, but only the current cell's row becomes the chosen entry.
  StringGrid1->setSelectionMode(QAbstractItemView::ExtendedSelection);
  StringGrid1->setSelectionBehavior(QAbstractItemView::SelectItems);
  StringGrid1->verticalHeader()->hide();
  const int rowHeight = textRowHeight(StringGrid1, kHistoryRowHeight);
  StringGrid1->verticalHeader()->setMinimumSectionSize(rowHeight);
  StringGrid1->verticalHeader()->setDefaultSectionSize(rowHeight);
  StringGrid1->horizontalHeader()->setSectionResizeMode(QHeaderView::Interactive);
  for (int c = 0; c < HistoryTableModel::kColumns; ++c)
    StringGrid1->setColumnWidth(c, kColumnWidths[c]);
  column->addWidget(StringGrid1, 1);

  // The bar is a child of the grid and not of a layout, so it floats over the cells, and
  // placeProgressBar has to position it on every resize and listing.
  ProgressBar1 = named(new QProgressBar(StringGrid1), "ProgressBar1");
  // The bar is set to n modulo kProgressMaximum, so it wraps back to 0 every 5000 entries.
  ProgressBar1->setRange(0, kProgressMaximum);
  ProgressBar1->hide();

  UrlLabel = named(new QLabel(QStringLiteral("Current URL"), gridPage), "UrlLabel");
  QFont bold = UrlLabel->font();
  bold.setBold(true);
  UrlLabel->setFont(bold);
  column->addWidget(UrlLabel);
  HistoryProblemLabel = named(new QLabel(gridPage), "HistoryProblemLabel");
  HistoryProblemLabel->setStyleSheet(QStringLiteral("color: red"));
  HistoryProblemLabel->setWordWrap(true);
  HistoryProblemLabel->hide();
  column->addWidget(HistoryProblemLabel);

  auto *buttons = new QHBoxLayout;
  RetrieveBtn = named(new QPushButton(QStringLiteral("Show URL History"), gridPage), "RetrieveBtn");
  RetrieveBtn->setFont(bold);
  RetrieveBtn->setStyleSheet(QStringLiteral("color: red"));
  ClearBtn = named(new QPushButton(QStringLiteral("Clear Url History"), gridPage), "ClearBtn");
  AddToMasterButton =
      named(new QPushButton(QStringLiteral("Add to Master List"), gridPage), "AddToMasterButton");
  PreviewButton = named(new QPushButton(QStringLiteral("Preview"), gridPage), "PreviewButton");
  HistoryExitButton = named(new QPushButton(QStringLiteral("Close"), gridPage), "HistoryExitButton");
  for (QPushButton *b : {RetrieveBtn, ClearBtn, AddToMasterButton, PreviewButton})
    buttons->addWidget(b);
  buttons->addStretch(1);
  buttons->addWidget(HistoryExitButton);
  column->addLayout(buttons);
  pages_->addWidget(gridPage);

  BrowserPanel = named(new QWidget(pages_), "BrowserPanel");
  auto *panel = new QVBoxLayout(BrowserPanel);
  WebBrowser1 =
      named(new BrowserControl(BrowserPanel, context_.tools.browserProfile,
                               &context_.tools.state.visits()),
            "WebBrowser1");
  panel->addWidget(WebBrowser1, 1);
  auto *panelButtons = new QHBoxLayout;
  BrowserAddToMasterButton = named(
      new QPushButton(QStringLiteral("Add to Master List"), BrowserPanel), "BrowserAddToMasterButton");
  CloseBrowserButton = named(
      new QPushButton(QStringLiteral("Return to URL History"), BrowserPanel), "CloseBrowserButton");
  panelButtons->addWidget(BrowserAddToMasterButton);
  panelButtons->addWidget(CloseBrowserButton);
  panelButtons->addStretch(1);
  panel->addLayout(panelButtons);
  pages_->addWidget(BrowserPanel);
  // The grid page shows first; Preview switches to the browser panel and Return switches back.
  pages_->setCurrentIndex(0);
}

void TForm4::resizeEvent(QResizeEvent *event) {
  QDialog::resizeEvent(event);
  placeProgressBar();
}

void TForm4::placeProgressBar() {
  // Across the middle of the grid, whatever the grid's size; as tall as its text needs.
  const QRect area = StringGrid1->rect();
  // For a 900-by-400 grid the bar is 600 wide and at least 20 tall; QRect's centre is 449,199, so
  // the bar sits at x 149, y 189.
  const int width = area.width() * 2 / 3;
  const int height = std::max(kProgressBarHeight, ProgressBar1->minimumSizeHint().height());
  ProgressBar1->setGeometry(area.center().x() - width / 2, area.center().y() - height / 2, width,
                            height);
}

void TForm4::RetrieveBtnClick() {
  // Each listing writes the headings, so the grid shows empty headings until the first one.
  model_->setHeadings({QStringLiteral("Last Visited"), QStringLiteral("Title"),
                       QStringLiteral("Url"), QStringLiteral("Last Updated"),
                       QStringLiteral("Expires")});
  // This is set before any read, so Clear works even when the listing then fails.
  listed_ = true;
  // A store that does not persist is still listed; the red label only says why visits are not
  // kept, adding the database problem when the state reports one.
  if (!context_.history.persistent()) {
    const std::string why = context_.tools.state.databaseProblem();
    HistoryProblemLabel->setText(
        QStringLiteral("Visited pages are not being kept%1").arg(why.empty() ? QString() : QStringLiteral(": ") + QString::fromStdString(why)));
    HistoryProblemLabel->show();
  }
  std::unique_ptr<UrlHistory::Enumerator> entries;
  try {
    // Web pages, and the local search service's documents that results led to (once kept
    // under the service's http address); local files the browsers opened stay out of this list.
    entries = context_.history.EnumUrls({"http://", "https://", std::string(kDocumentPrefix)});
  } catch (const DatabaseError &e) {
    // A failure to start the enumeration leaves the grid, the choice and the hidden progress bar
    // as they were.
    context_.tools.dialogs.showError(e.what());
    return;
  }
  ProgressBar1->setValue(0);
  placeProgressBar();
  ProgressBar1->show();
  // Keeps a long address in the label from widening the window past its present width.
  UrlLabel->setMaximumWidth(width() - 50);

  const QLocale locale;
  // One offset, the one in force now, converts every time in this listing.
  const int offset = QDateTime::currentDateTime().offsetFromUtc();
  std::vector<HistoryTableModel::Row> batch;
  int n = 0;
  HistoryEntry entry;
  try {
    // When the enumerator is null, nothing is read and the grid keeps the rows it had.
    while (entries && entries->Next(entry)) {
      ++n;
      batch.push_back({HistoryTimeText(entry.lastVisited, offset, locale), QString::fromStdString(entry.title),
                       QString::fromStdString(entry.url), HistoryTimeText(entry.lastUpdated, offset, locale),
                       HistoryTimeText(entry.expires, offset, locale)});
      // Rows gather until the batch holds kBatch, 500.
      if (batch.size() < kBatch) continue;
      // The first rows replace what the grid showed; later ones follow as they are read, and the
      // window keeps painting meanwhile.
      if (n == static_cast<int>(batch.size()))
        model_->replaceRows(std::move(batch));
      else
        model_->appendRows(std::move(batch));
      batch.clear();
      // n 5000 shows as 0 and n 5500 as 500, so the bar cycles rather than filling.
      ProgressBar1->setValue(n % kProgressMaximum);
      // Clicks and keys wait until the listing ends, so no button can start another listing or a
      // clear partway through; painting and other events still run.
      QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
    }
  } catch (const DatabaseError &e) {
    // A read failure partway keeps the rows read so far, because the partial batch is still
    // flushed below.
    context_.tools.dialogs.showError(e.what());
  }
  // When the history holds fewer than 500 rows, this is the only batch and it replaces the grid;
  // an empty history leaves the batch empty, so nothing here changes the grid.
  if (!batch.empty()) {
    if (n == static_cast<int>(batch.size()))
      model_->replaceRows(std::move(batch));
    else
      model_->appendRows(std::move(batch));
  }
  ProgressBar1->setValue(n % kProgressMaximum);
  ProgressBar1->hide();
  // Until a cell is chosen, the first row is the chosen entry, although the caption and URL label
  // stay as they are; an empty grid yields empty strings, since text returns nothing outside the
  // grid.
  chosenTitle_ = model_->text(0, 1).toStdString();
  chosenUrl_ = model_->text(0, 2).toStdString();
}

void TForm4::StringGrid1SelectCell(int row) {
  std::string title = model_->text(row, 1).toStdString();
  const std::string url = model_->text(row, 2).toStdString();
  // A blank title is shown, and later added, as kNoTitle, "[no title]".
  if (IsBlankText(title)) title = kNoTitle;
  setWindowTitle(QString::fromStdString(title));
  UrlLabel->setText(QString::fromStdString(url));
  chosenTitle_ = title;
  chosenUrl_ = url;
}

void TForm4::PreviewButtonClick() {
  pages_->setCurrentWidget(BrowserPanel);
  // Opens the last chosen row, or the first row as the listing left it.
  WebBrowser1->Navigate(chosenUrl_);
}

// Returning only switches pages; the preview stays loaded in the hidden browser.
void TForm4::CloseBrowserButtonClick() { pages_->setCurrentIndex(0); }

void TForm4::AddToMasterButtonClick() {
  // The stored choice is used as it stands: a row picked in the grid gives kNoTitle for a blank
  // title, while the first row set by a listing gives its title as read.
  context_.tools.state.AddToMasterList(chosenTitle_, chosenUrl_);
  context_.tools.dialogs.showMessage(kAdded + chosenTitle_);
}

void TForm4::ClearBtnClick() {
  // Nothing has been listed yet: there is no history in hand to clear.
  if (!listed_) return;
  // The question comes before the store is touched; a refusal leaves everything as it is.
  if (!context_.tools.dialogs.confirm(kClearQuestion)) return;
  // clear signals failure by returning false and gives the reason through problem(); the grid and
  // the choice then stay.
  if (!context_.history.clear()) {
    context_.tools.dialogs.showError(context_.history.problem());
    return;
  }
  // The grid shows the history as it now is: empty. Nothing listed is left to choose.
  model_->replaceRows({});
  chosenTitle_.clear();
  chosenUrl_.clear();
  UrlLabel->setText(QStringLiteral("Current URL"));
  setWindowTitle(QString::fromUtf8(kCaption));
  // The callback is optional and is tested before the call, so a context without one still clears.
  if (context_.cleared) context_.cleared();
}

}  // namespace trawlix

#include "moc_HistoryWindow.cpp"
