#include "ui/images/ImagesWindow.h"

#include "platform/files/TextFile.h"
#include "browser/BrowserControl.h"
#include "browser/BrowserPage.h"
#include "browser/PageFiles.h"
#include "text/FileNames.h"
#include "text/PicturePage.h"
#include "text/Trim.h"
#include "ui/widgets/Named.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QSlider>
#include <QStackedLayout>
#include <QTimer>
#include <QToolButton>
#include <QUrl>
#include <QVBoxLayout>
#include <QWebEngineView>
#include <QWebEngineSettings>

namespace trawlix {

namespace {

// Lines in the lists are cut for display only; the addresses behind them stay whole.
constexpr std::size_t kListChars = 300;

// A picture whose address the engine could not tell: its first quoted value, resolved against
// the page as the engine would resolve a relative source.
std::string fallbackAddress(const PageImage &image, const std::string &page) {
  const QUrl base(QString::fromStdString(page));
  const QUrl resolved = base.resolved(QUrl(QString::fromStdString(GetURLString(image.outerHTML))));
  return resolved.toString(QUrl::FullyEncoded).toStdString();
}

std::string fileUrl(const std::string &path) {
  if (path.empty()) return "file:///";
  return QUrl::fromLocalFile(QString::fromStdString(path)).toString(QUrl::FullyEncoded).toStdString();
}

}  // namespace

TImagesForm::TImagesForm(ImagesContext context, QWidget *parent)
    : QDialog(parent), context_(std::move(context)),
      pictureFile_(context_.programDir + "mylinks.htm") {
  setObjectName(QStringLiteral("ImagesForm"));
  setWindowTitle(QString::fromUtf8(kCaption));
  setModal(true);
  resize(1000, 700);
  saveDialog_.initialDir = context_.programDir;
  buildControls();

  connect(MakeHTMLButton, &QPushButton::clicked, this, &TImagesForm::MakeHTMLButtonClick);
  connect(MakeMHTfileButton, &QPushButton::clicked, this, &TImagesForm::MakeMHTfileButtonClick);
  connect(LeftArrow, &QToolButton::clicked, this, &TImagesForm::LeftArrowClick);
  connect(RightArrow, &QToolButton::clicked, this, &TImagesForm::RightArrowClick);
  connect(CorrectedUrlsListbox, &QListWidget::itemClicked, this,
          &TImagesForm::CorrectedUrlsListboxClick);
  connect(GoToUrlButton, &QPushButton::clicked, this, &TImagesForm::GoToUrlButtonClick);
  connect(UrlEdit, &QLineEdit::returnPressed, this, &TImagesForm::GoToUrlButtonClick);
  connect(PictureSlider, &QSlider::valueChanged, this, &TImagesForm::PictureSliderChange);
  connect(PreviewBrowser, &BrowserControl::NavigateComplete2, this,
          &TImagesForm::PreviewBrowserNavigateComplete2);
  connect(PreviewBrowser->view(), &QWebEngineView::urlChanged, this,
          &TImagesForm::PreviewBrowserUrlChanged);
  connect(CloseButton, &QPushButton::clicked, this, &TImagesForm::CloseButtonClick);
}

TImagesForm::~TImagesForm() {
  // The preview's page reports on its way out (its address, a load it was finishing) after this
  // window's labels are gone.
  disconnect(PreviewBrowser->view(), nullptr, this, nullptr);
  disconnect(PreviewBrowser, nullptr, this, nullptr);
}

void TImagesForm::buildControls() {
  auto *row = new QHBoxLayout(this);

  // Left column: what the page holds, the small browser, the lists and the address box.
  auto *left = new QVBoxLayout;
  row->addLayout(left);
  auto *facts = new QGridLayout;
  left->addLayout(facts);
  const auto addFact = [&](const char *caption, QLabel *&value, const char *name) {
    const int line = facts->rowCount();
    facts->addWidget(new QLabel(QString::fromUtf8(caption), this), line, 0);
    value = named(new QLabel(this), name);
    value->setTextInteractionFlags(Qt::TextSelectableByMouse);
    value->setMaximumWidth(260);
    facts->addWidget(value, line, 1);
  };
  addFact("Images on page:", ImagesCountLabel, "ImagesCountLabel");
  addFact("Links on page:", LinksCountLabel, "LinksCountLabel");
  addFact("Current link:", CurrentLinkLabel, "CurrentLinkLabel");
  addFact("Current image path:", CurrentImagePathLabel, "CurrentImagePathLabel");
  addFact("Title:", PictureTitleLabel, "PictureTitleLabel");
  addFact("Picture ID:", PictureIDLabel, "PictureIDLabel");

  TinyBrowser =
      named(new BrowserControl(this, context_.browserProfile, context_.visits), "TinyBrowser");
  TinyBrowser->setFixedSize(320, 160);
  left->addWidget(TinyBrowser);
  MakeHTMLButton = named(new QPushButton(QStringLiteral("Make HTML page of Pics"), this),
                         "MakeHTMLButton");
  MakeMHTfileButton =
      named(new QPushButton(QStringLiteral("Make '.MHT' file"), this), "MakeMHTfileButton");
  left->addWidget(MakeHTMLButton);
  left->addWidget(MakeMHTfileButton);
  auto *arrows = new QHBoxLayout;
  LeftArrow = named(new QToolButton(this), "LeftArrow");
  LeftArrow->setArrowType(Qt::LeftArrow);
  RightArrow = named(new QToolButton(this), "RightArrow");
  RightArrow->setArrowType(Qt::RightArrow);
  arrows->addWidget(LeftArrow);
  arrows->addWidget(RightArrow);
  arrows->addStretch(1);
  left->addLayout(arrows);

  // The corrected list lies over the page list and hides it.
  auto *lists = new QStackedLayout;
  lists->setStackingMode(QStackedLayout::StackOne);
  CorrectedUrlsListbox = named(new QListWidget(this), "CorrectedUrlsListbox");
  UrlsOnPageList = named(new QListWidget(this), "UrlsOnPageList");
  CorrectedUrlsListbox->setUniformItemSizes(true);
  UrlsOnPageList->setUniformItemSizes(true);
  lists->addWidget(CorrectedUrlsListbox);
  lists->addWidget(UrlsOnPageList);
  lists->setCurrentWidget(CorrectedUrlsListbox);
  left->addLayout(lists, 1);

  auto *go = new QHBoxLayout;
  UrlEdit = named(new QLineEdit(this), "UrlEdit");
  GoToUrlButton = named(new QPushButton(QStringLiteral("GO!"), this), "GoToUrlButton");
  go->addWidget(UrlEdit, 1);
  go->addWidget(GoToUrlButton);
  left->addLayout(go);

  // Right: the preview with its labels, slider and Close.
  auto *right = new QVBoxLayout;
  row->addLayout(right, 1);
  CurrentUrlLabel = named(new QLabel(this), "CurrentUrlLabel");
  RootStringLabel = named(new QLabel(this), "RootStringLabel");
  right->addWidget(CurrentUrlLabel);
  right->addWidget(RootStringLabel);
  PreviewBrowser =
      named(new BrowserControl(this, context_.browserProfile, context_.visits), "PreviewBrowser");
  right->addWidget(PreviewBrowser, 1);
  PictureSlider = named(new QSlider(Qt::Horizontal, this), "PictureSlider");
  PictureSlider->setRange(0, 1000);
  PictureSlider->setSingleStep(1);
  PictureSlider->setPageStep(1);
  right->addWidget(PictureSlider);
  auto *bottom = new QHBoxLayout;
  bottom->addStretch(1);
  CloseButton = named(new QPushButton(QStringLiteral("Close"), this), "CloseButton");
  bottom->addWidget(CloseButton);
  right->addLayout(bottom);
}

void TImagesForm::showEvent(QShowEvent *event) {
  QDialog::showEvent(event);
  // After the window is on screen, so a message from the refill stands over it.
  QTimer::singleShot(0, this, &TImagesForm::FormActivate);
}

void TImagesForm::FormActivate() {
  corrected_.clear();
  CorrectedUrlsListbox->clear();
  const DocumentSnapshot *document = context_.pageDocument ? context_.pageDocument() : nullptr;
  const std::string page = context_.pageAddress ? context_.pageAddress() : std::string();
  if (!page.empty()) TinyBrowser->Navigate(page);
  if (document == nullptr) {
    emit activated();
    return;
  }
  if (document->images.empty()) {
    context_.dialogs.showMessage(kNoImages);
    emit activated();
    return;
  }
  const PageImage &first = document->images.front();
  PictureIDLabel->setText(QString::fromStdString(ShortenForLabel(first.id)));
  PictureTitleLabel->setText(QString::fromStdString(ShortenForLabel(first.title)));
  LinksCountLabel->setText(QString::number(document->links.size()));
  ImagesCountLabel->setText(QString::number(document->images.size()));
  CurrentLinkLabel->setText(QString::fromStdString(ShortenForLabel(page)));
  CurrentImagePathLabel->setText(QString::fromStdString(ShortenForLabel(first.address)));
  fillLists(*document);
  PictureSlider->setMaximum(static_cast<int>(corrected_.size()) - 1);
  MakeHTMLButtonClick();
  emit activated();
}

void TImagesForm::fillLists(const DocumentSnapshot &document) {
  const std::string page = context_.pageAddress ? context_.pageAddress() : std::string();
  pageList_.clear();
  pageTargets_.clear();
  for (const std::string &link : document.links) {
    pageList_.push_back(TrimBlanks(link));
    pageTargets_.push_back(pageList_.back());
  }
  for (const PageImage &image : document.images) {
    // Each picture by the address the engine loads it from, not by gluing its first quoted value
    // onto the page's address.
    std::string address = image.address.empty() ? fallbackAddress(image, page) : image.address;
    pageList_.push_back(image.outerHTML);
    pageTargets_.push_back(address);
    corrected_.push_back(std::move(address));
  }
  fillList(UrlsOnPageList, pageList_);
  fillList(CorrectedUrlsListbox, corrected_);
}

void TImagesForm::fillList(QListWidget *list, const std::vector<std::string> &texts) {
  QStringList lines;
  lines.reserve(static_cast<qsizetype>(texts.size()));
  for (const std::string &text : texts) lines << QString::fromStdString(ShortenForLabel(text, kListChars));
  list->clear();
  list->addItems(lines);
}

void TImagesForm::MakeHTMLButtonClick() {
  HTMLMemo = PicturePageLines(corrected_);
  try {
    WriteTextLines(pictureFile_, HTMLMemo);
  } catch (const FileError &e) {
    context_.dialogs.showError(e.what());
    return;
  }
  openInPreview(fileUrl(pictureFile_));
}

void TImagesForm::MakeMHTfileButtonClick() {
  if (context_.dialogs.chooseSaveFile(saveDialog_)) {
    WB_SaveAs_MHT(*PreviewBrowser, saveDialog_.fileName, context_.dialogs, context_.runBlocking);
    saveDialog_.initialDir = FolderOf(saveDialog_.fileName);
  }
  // Chosen or not, the preview turns to the dialog's file: the archive just made, or the last one.
  openInPreview(fileUrl(saveDialog_.fileName));
}

void TImagesForm::PictureSliderChange(int position) {
  if (position < 0 || position >= static_cast<int>(corrected_.size())) return;
  const std::string &entry = corrected_[static_cast<std::size_t>(position)];
  UpdateRootstringLabel();
  UrlEdit->setText(QString::fromStdString(entry));
  openInPreview(entry);
  CorrectedUrlsListbox->setCurrentRow(position);
}

void TImagesForm::CorrectedUrlsListboxClick() {
  const int row = CorrectedUrlsListbox->currentRow();
  if (row < 0 || row >= static_cast<int>(corrected_.size())) return;
  openInPreview(corrected_[static_cast<std::size_t>(row)]);
  PictureSlider->setValue(row);
}

void TImagesForm::GoToUrlButtonClick() { openInPreview(UrlEdit->text().toStdString()); }

void TImagesForm::LeftArrowClick() {
  const int count = UrlsOnPageList->count();
  if (count == 0) return;
  const int selected = UrlsOnPageList->currentRow();
  UrlsOnPageList->setCurrentRow(selected <= 0 ? count - 1 : selected - 1);
  UrlsOnPageListClick();
}

void TImagesForm::RightArrowClick() {
  const int count = UrlsOnPageList->count();
  if (count == 0) return;
  const int selected = UrlsOnPageList->currentRow();
  UrlsOnPageList->setCurrentRow(selected < 0 || selected >= count - 1 ? 0 : selected + 1);
  UrlsOnPageListClick();
}

void TImagesForm::UrlsOnPageListClick() {
  const int row = UrlsOnPageList->currentRow();
  if (row < 0 || row >= static_cast<int>(pageTargets_.size())) return;
  openInPreview(pageTargets_[static_cast<std::size_t>(row)]);
}

void TImagesForm::CloseButtonClick() { accept(); }

void TImagesForm::PreviewBrowserNavigateComplete2() {
  previewAddress_ = PreviewBrowser->LocationURL();
  CurrentUrlLabel->setText(QString::fromStdString(ShortenForLabel(previewAddress_)));
}

void TImagesForm::PreviewBrowserUrlChanged(const QUrl &url) {
  // A step to another place in the page on view (from "#0" to "#1") loads nothing, so no load
  // completes to name it; the label follows the address at once. Another page is named when it
  // has arrived, as before.
  const QUrl shown(QString::fromStdString(previewAddress_));
  if (!previewAddress_.empty() && url != shown &&
      url.adjusted(QUrl::RemoveFragment) == shown.adjusted(QUrl::RemoveFragment))
    PreviewBrowserNavigateComplete2();
}

void TImagesForm::UpdateRootstringLabel() {
  RootStringLabel->setText(QString::fromStdString(ShortenForLabel(MakeRootstring(CurrentUrlLabel->text().toStdString()))));
}

void TImagesForm::openInPreview(const std::string &address) {
  // The picture page is a local file showing pictures from the web, which the engine refuses a
  // local page unless told otherwise. It is our own page and runs nothing, so only while it is
  // on view may a local page reach the web, and scripts stay off; any other local page (a saved
  // archive, say) could otherwise read local files and send them away.
  const bool pictures = address == fileUrl(pictureFile_);
  QWebEngineSettings *settings = PreviewBrowser->page()->settings();
  settings->setAttribute(QWebEngineSettings::LocalContentCanAccessRemoteUrls, pictures);
  settings->setAttribute(QWebEngineSettings::JavascriptEnabled, !pictures);
  PreviewBrowser->Navigate(address);
}

void OpenImagesWindow(TImagesForm &form, Dialogs &dialogs, const DocumentSnapshot *document) {
  if (document == nullptr) {
    dialogs.showMessage(TImagesForm::kNoDocument);
    return;
  }
  form.exec();
}

}  // namespace trawlix

#include "moc_ImagesWindow.cpp"
