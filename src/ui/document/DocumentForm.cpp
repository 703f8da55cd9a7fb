#include "ui/document/DocumentForm.h"

#include "platform/files/TextFile.h"
#include "text/CommonWords.h"
#include "text/LongLines.h"
#include "text/Trim.h"
#include "text/WordCulling.h"
#include "ui/ProgramState.h"
#include "ui/document/CulledWordsModel.h"
#include "ui/widgets/WindowKeys.h"
#include "browser/BrowserControl.h"

#include <QCloseEvent>
#include <QEvent>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QListView>
#include <QListWidget>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QStringListModel>
#include <QTextCursor>
#include <QTextDocument>
#include <QVBoxLayout>

#include <chrono>

namespace trawlix {

namespace {

// A culling slice runs this long before the window's events get their turn.
constexpr auto kSlice = std::chrono::milliseconds(8);
// A text view lays out a line as a whole: longer lines are shown broken.
constexpr std::size_t kMaxShownLine = 8192;
// A larger text goes into the memo in pieces of this many characters, a slice at a time.
constexpr qsizetype kFillPiece = 128 * 1024;
// New words reach the list view at most this often while a culling runs, and at its end.
constexpr qint64 kListUpdateMs = 150;

// The buttons' widths at the usual font, their height, and the gap between their bottom and the
// window's. A larger font widens a button to its caption.
constexpr int kButtonWidths[] = {104, 104, 154, 104, 104};
constexpr int kButtonHeight = 28;
constexpr int kButtonBottomGap = 10;
constexpr int kGap = 8;  // between controls, and to the window's sides
// The memo's and the lists' sizes: they keep them as the window grows (what grows is the room
// beside and below them); a caption wider than its list at a larger font widens its column.
constexpr QSize kMemoSize(432, 450);
constexpr QSize kListSize(148, 210);
constexpr QSize kBuzzListSize(148, 212);

std::vector<std::string> toStrings(const QStringList &list) {
  std::vector<std::string> lines;
  lines.reserve(static_cast<std::size_t>(list.size()));
  for (const QString &line : list) lines.push_back(line.toStdString());
  return lines;
}

}  // namespace

TDocumentForm::TDocumentForm(DocumentFormContext context)
    : QWidget(&context.tool.mainWindow, Qt::Tool), context_(std::move(context)) {
  setObjectName(QStringLiteral("TDocumentForm"));
  setWindowTitle(QString::fromLatin1(kCaption));
  buildControls();
  layOut();
  CloseOnEscape(*this);
  resize(760, 540);
  cullTimer_.setInterval(0);
  connect(&cullTimer_, &QTimer::timeout, this, &TDocumentForm::cullSlice);
  fillTimer_.setInterval(0);
  connect(&fillTimer_, &QTimer::timeout, this, &TDocumentForm::fillSlice);
  connect(SourceMemo->document(), &QTextDocument::contentsChanged, this, [this] {
    if (settingText_) return;
    // Someone else's change (the user typing) makes the memo's own text the one that counts.
    memoEdited_ = true;
    if (fillTimer_.isActive()) endFill();
  });
  ProgramState &state = context_.tool.state;
  connect(&state, &ProgramState::commonWordsChanged, this,
          [this] { commonModel_->setStringList(context_.tool.state.CommonWords); });
  commonModel_->setStringList(state.CommonWords);
  // FormCreate: the file's lines as they stand.
  state.LoadCommonWords(false);
}

TDocumentForm::~TDocumentForm() = default;

void TDocumentForm::buildControls() {
  const auto label = [this](QLabel *&member, const char *name, const char *caption) {
    member = new QLabel(QString::fromLatin1(caption), this);
    member->setObjectName(QString::fromLatin1(name));
  };
  label(SourceLabel, "SourceLabel", "Source:");
  SourceMemo = new QPlainTextEdit(this);
  SourceMemo->setObjectName(QStringLiteral("SourceMemo"));
  SourceMemo->setLineWrapMode(QPlainTextEdit::NoWrap);
  SourceMemo->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  SourceMemo->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  SourceMemo->setMinimumSize(kMemoSize);

  const auto listView = [this](QListView *&member, const char *name, QAbstractItemModel *model,
                               const QSize &most) {
    member = new QListView(this);
    member->setObjectName(QString::fromLatin1(name));
    member->setModel(model);
    // One height for every row keeps a list of a hundred thousand words quick to lay out.
    member->setUniformItemSizes(true);
    member->setEditTriggers(QAbstractItemView::NoEditTriggers);
    member->setMinimumSize(most);
  };
  label(CulledWordsLabel, "CulledWordsLabel", "Culled Words");
  culledModel_ = new CulledWordsModel(this);
  listView(CulledWords, "CulledWords", culledModel_, QSize(kListSize.width(), kMemoSize.height()));
  CulledWords->setContextMenuPolicy(Qt::CustomContextMenu);

  label(CommonWordsLabel, "CommonWordsLabel", "Common Words List");
  commonModel_ = new QStringListModel(this);
  listView(CommonWords, "CommonWords", commonModel_, kListSize);

  label(BuzzWordsLabel, "BuzzWordsLabel", "Buzz Words");
  BuzzWordsList = new QListWidget(this);
  BuzzWordsList->setObjectName(QStringLiteral("BuzzWordsList"));
  BuzzWordsList->setMinimumSize(kBuzzListSize);
  BuzzWordsList->setContextMenuPolicy(Qt::CustomContextMenu);

  const auto button = [this](QPushButton *&member, const char *name, const char *caption,
                             void (TDocumentForm::*handler)()) {
    member = new QPushButton(QString::fromLatin1(caption), this);
    member->setObjectName(QString::fromLatin1(name));
    if (handler != nullptr) connect(member, &QPushButton::clicked, this, handler);
  };
  button(InnerTextButton, "InnerTextButton", "Strip HTML", &TDocumentForm::InnerTextButtonClick);
  button(SaveMemoButton, "SaveMemoButton", "Save", &TDocumentForm::SaveMemoButtonClick);
  button(SubtractMostCommonButton, "SubtractMostCommonButton", "Delete common words",
         &TDocumentForm::SubtractMostCommonButtonClick);
  button(HotScoreButton, "HotScoreButton", "Hot Score", nullptr);
  button(DocFormCloseButton, "DocFormCloseButton", "Close", &TDocumentForm::DocFormCloseButtonClick);

  const auto item = [this](QMenu *menu, QAction *&member, const char *name, const char *caption,
                           void (TDocumentForm::*handler)()) {
    member = menu->addAction(QString::fromLatin1(caption));
    member->setObjectName(QString::fromLatin1(name));
    connect(member, &QAction::triggered, this, handler);
  };
  CulledWordsPopup = new QMenu(this);
  CulledWordsPopup->setObjectName(QStringLiteral("CulledWordsPopup"));
  item(CulledWordsPopup, SearchSelected1, "SearchSelected1", "Search Selected",
       &TDocumentForm::SearchSelected1Click);
  item(CulledWordsPopup, CopyCheckedToBuzzWords1, "CopyCheckedToBuzzWords1",
       "Copy Checked To Buzz Words", &TDocumentForm::CopyCheckedToBuzzWords1Click);
  item(CulledWordsPopup, ClearChecks1, "ClearChecks1", "Clear Checks",
       &TDocumentForm::ClearChecks1Click);
  BuzzWordsPopup = new QMenu(this);
  BuzzWordsPopup->setObjectName(QStringLiteral("BuzzWordsPopup"));
  item(BuzzWordsPopup, CopyBuzzWordstoSearchList1, "CopyBuzzWordstoSearchList1",
       "Copy Buzz Words to Search List", &TDocumentForm::CopyBuzzWordstoSearchList1Click);
  item(BuzzWordsPopup, ClearBuzzWords1, "ClearBuzzWords1", "Clear Buzz Words",
       &TDocumentForm::ClearBuzzWords1Click);
  connect(CulledWords, &QWidget::customContextMenuRequested, this, [this](const QPoint &at) {
    CulledWordsPopup->popup(CulledWords->viewport()->mapToGlobal(at));
  });
  connect(BuzzWordsList, &QWidget::customContextMenuRequested, this, [this](const QPoint &at) {
    BuzzWordsPopup->popup(BuzzWordsList->viewport()->mapToGlobal(at));
  });
}

// The memo and the two lists side by side under their captions, the buttons in a row along the
// bottom. Everything keeps to the top left as the window grows, the buttons to the bottom left.
void TDocumentForm::layOut() {
  auto *grid = new QGridLayout;
  grid->setHorizontalSpacing(kGap);
  grid->setVerticalSpacing(kGap / 2);
  grid->addWidget(SourceLabel, 0, 0);
  grid->addWidget(CulledWordsLabel, 0, 1);
  grid->addWidget(CommonWordsLabel, 0, 2);
  grid->addWidget(SourceMemo, 1, 0, 3, 1);
  grid->addWidget(CulledWords, 1, 1, 3, 1);
  grid->addWidget(CommonWords, 1, 2);
  grid->addWidget(BuzzWordsLabel, 2, 2, Qt::AlignBottom);
  grid->addWidget(BuzzWordsList, 3, 2);
  auto *top = new QHBoxLayout;
  top->setSpacing(0);
  top->addLayout(grid);
  top->addStretch(1);

  auto *buttons = new QHBoxLayout;
  buttons->setSpacing(kGap);
  QPushButton *const row[] = {InnerTextButton, SaveMemoButton, SubtractMostCommonButton,
                              HotScoreButton, DocFormCloseButton};
  for (std::size_t i = 0; i < std::size(row); ++i) {
    row[i]->setMinimumSize(kButtonWidths[i], kButtonHeight);
    buttons->addWidget(row[i]);
  }
  buttons->addStretch(1);

  auto *column = new QVBoxLayout(this);
  column->setContentsMargins(kGap, kGap - 2, kGap, kButtonBottomGap);
  column->setSpacing(0);
  column->addLayout(top);
  column->addStretch(1);
  column->addSpacing(kGap);
  column->addLayout(buttons);
}

// --- Showing the page ----------------------------------------------------------------------------

void TDocumentForm::ShowDocumentSource(bool strip) {
  const DocumentSnapshot *document = context_.tool.main.Webbrowser1().Document();
  if (document == nullptr) return;
  setSourceText(strip ? document->innerText : document->innerHTML);
}

void TDocumentForm::setSourceText(std::string text) {
  sourceText_ = std::move(text);
  memoEdited_ = false;
  fillPending_ = QString::fromStdString(BreakLongLines(sourceText_, kMaxShownLine));
  fillAt_ = 0;
  settingText_ = true;
  SourceMemo->setPlainText(QString());
  settingText_ = false;
  if (fillPending_.size() > kFillPiece) {
    SourceMemo->setReadOnly(true);
    fillTimer_.start();
  }
  fillSlice();
}

void TDocumentForm::fillSlice() {
  QElapsedTimer clock;
  clock.start();
  QTextCursor cursor(SourceMemo->document());
  cursor.movePosition(QTextCursor::End);
  settingText_ = true;
  while (fillAt_ < fillPending_.size() && !clock.hasExpired(kSlice.count())) {
    // Pieces end after a line break where there is one, so no line is laid out twice.
    qsizetype end = std::min(fillAt_ + kFillPiece, fillPending_.size());
    if (end < fillPending_.size()) {
      const qsizetype lineEnd = fillPending_.lastIndexOf(QLatin1Char('\n'), end - 1);
      if (lineEnd >= fillAt_) end = lineEnd + 1;
      if (fillPending_.at(end - 1).isHighSurrogate()) --end;
    }
    cursor.insertText(QStringView(fillPending_).mid(fillAt_, end - fillAt_).toString());
    fillAt_ = end;
  }
  settingText_ = false;
  if (fillAt_ >= fillPending_.size()) endFill();
}

void TDocumentForm::endFill() {
  fillTimer_.stop();
  fillPending_.clear();
  fillAt_ = 0;
  SourceMemo->setReadOnly(false);
  SourceMemo->moveCursor(QTextCursor::Start);
}

std::string TDocumentForm::memoText() const {
  return memoEdited_ ? SourceMemo->toPlainText().toStdString() : sourceText_;
}

void TDocumentForm::InnerTextButtonClick() {
  StripMode = !StripMode;
  ShowDocumentSource(StripMode);
  InnerTextButton->setText(StripMode ? QStringLiteral("Full HTML") : QStringLiteral("Strip HTML"));
}

void TDocumentForm::FormActivate() { InnerTextButtonClick(); }

void TDocumentForm::changeEvent(QEvent *event) {
  QWidget::changeEvent(event);
  if (event->type() != QEvent::ActivationChange) return;
  if (!isActiveWindow()) {
    if (modalBoxes_ > 0) backFromModalBox_ = true;
    return;
  }
  if (backFromModalBox_) {
    backFromModalBox_ = false;
    return;
  }
  FormActivate();
}

bool TDocumentForm::confirm(const std::string &question) {
  ++modalBoxes_;
  const bool yes = context_.tool.dialogs.confirm(question);
  --modalBoxes_;
  return yes;
}

// --- Showing and hiding --------------------------------------------------------------------------

void TDocumentForm::ShowWindow() {
  show();
  raise();
  activateWindow();
}

void TDocumentForm::DocumentButtonClick() {
  DocShown = !DocShown;
  if (DocShown)
    ShowWindow();
  else
    hide();
  emit DocShownChanged(DocShown);
}

void TDocumentForm::DocFormCloseButtonClick() {
  DocShown = false;
  hide();
  emit DocShownChanged(false);
}

void TDocumentForm::closeEvent(QCloseEvent *event) {
  event->ignore();
  hide();
}

// --- Common words and culling --------------------------------------------------------------------

void TDocumentForm::ReloadCommonWords() { context_.tool.state.LoadCommonWords(true); }

void TDocumentForm::SubtractMostCommonButtonClick() {
  // One culling at a time: the button stays disabled until the running one is done.
  if (culler_) return;
  if (confirm(kClearQuestion)) culledModel_->clear();
  culledModel_->insert(std::string());
  // The culling reads the text and the common words as they are now; editing the text, another
  // page or a reloaded common-words list meanwhile does not change what it culls.
  culler_ = std::make_unique<WordCuller>(memoText(), toStrings(context_.tool.state.CommonWords),
                                         culledModel_->list());
  SubtractMostCommonButton->setEnabled(false);
  sinceShown_.start();
  lastMergeMs_ = 0;
  cullTimer_.start();
}

void TDocumentForm::cullSlice() {
  const bool done = culler_->run(std::chrono::steady_clock::now() + kSlice);
  // A merge costs more as the list grows; the updates space out so they never take more than a
  // tenth of the time.
  if (done || sinceShown_.elapsed() >= std::max(kListUpdateMs, 10 * lastMergeMs_)) {
    QElapsedTimer merge;
    merge.start();
    culledModel_->insertWords(culler_->takeNewWords());
    lastMergeMs_ = merge.elapsed();
    sinceShown_.restart();
  }
  if (done) finishCulling();
}

void TDocumentForm::finishCulling() {
  cullTimer_.stop();
  culler_.reset();
  SubtractMostCommonButton->setEnabled(true);
  emit CullingFinished();
}

// --- Saving --------------------------------------------------------------------------------------

void TDocumentForm::SaveMemoButtonClick() {
  ++modalBoxes_;
  const bool chosen = context_.tool.dialogs.chooseSaveFile(SaveDialog1);
  --modalBoxes_;
  if (!chosen) return;
  // Text files end their lines with CR LF.
  const std::string text = memoText();
  std::string bytes;
  bytes.reserve(text.size() + text.size() / 16);
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '\n' && (i == 0 || text[i - 1] != '\r')) bytes.push_back('\r');
    bytes.push_back(text[i]);
  }
  try {
    WriteFileAtomically(SaveDialog1.fileName, bytes);
  } catch (const FileError &e) {
    ++modalBoxes_;
    context_.tool.dialogs.showError(e.what());
    --modalBoxes_;
  }
}

// --- Culled words and buzz words -----------------------------------------------------------------

void TDocumentForm::SearchSelected1Click() {
  const QModelIndex selected = CulledWords->currentIndex();
  if (!selected.isValid() || !CulledWords->selectionModel()->isSelected(selected)) return;
  const std::string word = culledModel_->list()[static_cast<std::size_t>(selected.row())].word;
  DocFormCloseButtonClick();
  if (context_.searchFor) context_.searchFor(word);
}

void TDocumentForm::CopyCheckedToBuzzWords1Click() {
  for (const CulledWord &entry : culledModel_->list())
    if (entry.checked && !IsBlankText(entry.word))
      BuzzWordsList->addItem(QString::fromStdString(entry.word));
}

void TDocumentForm::ClearChecks1Click() { culledModel_->clearChecks(); }

void TDocumentForm::CopyBuzzWordstoSearchList1Click() {
  std::vector<std::string> phrases;
  for (int row = 0; row < BuzzWordsList->count(); ++row)
    phrases.push_back(BuzzWordsList->item(row)->text().toStdString());
  if (context_.addToSearchHistory) context_.addToSearchHistory(phrases);
}

void TDocumentForm::ClearBuzzWords1Click() { BuzzWordsList->clear(); }

}  // namespace trawlix

#include "moc_DocumentForm.cpp"
