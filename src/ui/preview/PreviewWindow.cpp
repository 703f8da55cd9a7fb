#include "ui/preview/PreviewWindow.h"

#include "browser/BrowserControl.h"
#include "ui/ProgramState.h"
#include "ui/history/VisitRecorder.h"
#include "ui/widgets/Named.h"
#include "ui/widgets/WindowKeys.h"
#include "ui/widgets/WindowPlacement.h"

#include <QCloseEvent>
#include <QHBoxLayout>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

namespace trawlix {

namespace {
constexpr int kButtonPanelHeight = 33;  // at the usual font

QPushButton *flatButton(const char *caption, QWidget *parent) {
  auto *button = new QPushButton(QString::fromUtf8(caption), parent);
  button->setFlat(true);
  return button;
}
}  // namespace

TPreviewForm::TPreviewForm(ToolWindowContext context)
    : QWidget(&context.mainWindow, Qt::Tool), context_(context) {
  setObjectName(QStringLiteral("PreviewForm"));
  setWindowTitle(QString::fromUtf8(kCaption));
  // A tool window is marked transient for the main window, so the window manager keeps it above
  // (a plain window would drop behind at the first click there); showing it must not take the
  // keyboard away.
  setAttribute(Qt::WA_ShowWithoutActivating);
  resize(638, 393);

  auto *column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(0);
  PreviewBrowser = named(
      new BrowserControl(this, context_.browserProfile, &context_.state.visits()), "PreviewBrowser");
  column->addWidget(PreviewBrowser, 1);

  // The bar keeps its height, at a larger font the height its buttons need; the browser takes
  // whatever the window has left.
  ButtonPanel = named(new QWidget(this), "ButtonPanel");
  ButtonPanel->setMinimumHeight(kButtonPanelHeight);
  ButtonPanel->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
  auto *bar = new QHBoxLayout(ButtonPanel);
  bar->setContentsMargins(4, 2, 4, 2);
  LeftButton = named(new QToolButton(ButtonPanel), "LeftButton");
  LeftButton->setArrowType(Qt::LeftArrow);
  RightButton = named(new QToolButton(ButtonPanel), "RightButton");
  RightButton->setArrowType(Qt::RightArrow);
  PreviewAddToMasterButton =
      named(flatButton("Add to master list", ButtonPanel), "PreviewAddToMasterButton");
  StopButton = named(flatButton("Stop", ButtonPanel), "StopButton");
  RefreshButton = named(flatButton("Refresh", ButtonPanel), "RefreshButton");
  CloseButton = named(flatButton("Close", ButtonPanel), "CloseButton");
  for (QWidget *control : std::initializer_list<QWidget *>{
           LeftButton, RightButton, PreviewAddToMasterButton, StopButton, RefreshButton})
    bar->addWidget(control);
  bar->addStretch(1);
  bar->addWidget(CloseButton);
  column->addWidget(ButtonPanel);

  connect(LeftButton, &QToolButton::clicked, this, &TPreviewForm::LeftButtonClick);
  connect(RightButton, &QToolButton::clicked, this, &TPreviewForm::RightButtonClick);
  connect(PreviewAddToMasterButton, &QPushButton::clicked, this,
          &TPreviewForm::PreviewAddToMasterButtonClick);
  connect(StopButton, &QPushButton::clicked, this, &TPreviewForm::StopButtonClick);
  connect(RefreshButton, &QPushButton::clicked, this, &TPreviewForm::RefreshButtonClick);
  connect(CloseButton, &QPushButton::clicked, this, &TPreviewForm::CloseButtonClick);
  // Pages in the preview open new windows by the same rule as the main pane.
  connect(PreviewBrowser, &BrowserControl::NewWindow2, this,
          [this](NewWindowRequest &request) { context_.main.NewWindow2(request); });
  CloseOnEscape(*this);
}

void TPreviewForm::PreviewURL(const std::string &address) {
  PreviewBrowser->Navigate(address);
  show();
  raise();
}

void TPreviewForm::followLink(const std::string &address) { PreviewBrowser->Navigate(address); }

// Without history there is nowhere to go, and nothing to say about it.
void TPreviewForm::LeftButtonClick() { PreviewBrowser->GoBack(); }

void TPreviewForm::RightButtonClick() { PreviewBrowser->GoForward(); }

void TPreviewForm::PreviewAddToMasterButtonClick() {
  // Whatever the browser reports right now, even while the next page is still on its way.
  context_.state.AddToMasterList(PreviewBrowser->LocationName(), PreviewBrowser->LocationURL());
}

void TPreviewForm::StopButtonClick() { PreviewBrowser->Stop(); }

void TPreviewForm::RefreshButtonClick() { PreviewBrowser->Refresh2(); }

// Only hides: a preview still in use goes on following links under the pointer.
void TPreviewForm::CloseButtonClick() { hide(); }

void TPreviewForm::closeEvent(QCloseEvent *event) {
  context_.state.PreviewActive = false;
  event->ignore();
  hide();
}

void TPreviewForm::showEvent(QShowEvent *event) {
  PlaceOnFirstShow(*this, context_.mainWindow, CentredOver);
  QWidget::showEvent(event);
}

}  // namespace trawlix

#include "moc_PreviewWindow.cpp"
