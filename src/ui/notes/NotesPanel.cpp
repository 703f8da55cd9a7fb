#include "ui/notes/NotesPanel.h"

#include "platform/BlockingCall.h"
#include "platform/Dialogs.h"
#include "platform/TextFile.h"
#include "text/RtfCodec.h"

#include <QBoxLayout>
#include <QEvent>
#include <QFileInfo>
#include <QPushButton>
#include <QThread>
#include <QTextEdit>
#include <QTimer>

#include <memory>

namespace trawlix {

namespace {

QPushButton *AddButton(QBoxLayout *column, QWidget *parent, const char *name, const char *caption) {
  auto *button = new QPushButton(QString::fromUtf8(caption), parent);
  button->setObjectName(QString::fromLatin1(name));
  column->addWidget(button);
  return button;
}

}  // namespace

NotesPanel::NotesPanel(NotesPanelContext context, QWidget *parent)
    : QFrame(parent), context_(std::move(context)) {
  setObjectName(QStringLiteral("RichEditPanel"));
  setFrameShape(QFrame::StyledPanel);
  setAutoFillBackground(true);  // it covers the browser pane when in front

  RichMemo = new QTextEdit(this);
  RichMemo->setObjectName(QStringLiteral("RichMemo"));
  RichMemo->setAcceptRichText(true);
  RichMemo->setLineWrapMode(QTextEdit::WidgetWidth);
  RichMemo->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
  RichMemo->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);

  auto *row = new QHBoxLayout(this);
  row->setContentsMargins(2, 2, 2, 2);
  row->addWidget(RichMemo, 1);
  auto *column = new QVBoxLayout;
  column->addStretch(1);  // the buttons keep to the bottom edge
  MemoSaveButton = AddButton(column, this, "MemoSaveButton", "Save RTF");
  SavePlainButton = AddButton(column, this, "SavePlainButton", "Save Plain");
  MemoLoadButton = AddButton(column, this, "MemoLoadButton", "Load");
  MemoCopyAllButton = AddButton(column, this, "MemoCopyAllButton", "Copy All");
  MemoClearButton = AddButton(column, this, "MemoClearButton", "Clear");
  MemoCloseButton = AddButton(column, this, "MemoCloseButton", "Close");
  row->addLayout(column);

  connect(MemoSaveButton, &QPushButton::clicked, this, &NotesPanel::MemoSaveButtonClick);
  connect(SavePlainButton, &QPushButton::clicked, this, &NotesPanel::SavePlainButtonClick);
  connect(MemoLoadButton, &QPushButton::clicked, this, &NotesPanel::MemoLoadButtonClick);
  connect(MemoCopyAllButton, &QPushButton::clicked, this, &NotesPanel::MemoCopyAllButtonClick);
  connect(MemoClearButton, &QPushButton::clicked, this, &NotesPanel::MemoClearButtonClick);
  connect(MemoCloseButton, &QPushButton::clicked, this, &NotesPanel::MemoCloseButtonClick);

  saveTimer_ = new QTimer(this);
  saveTimer_->setSingleShot(true);
  saveTimer_->setInterval(kSaveDelayMs);
  connect(saveTimer_, &QTimer::timeout, this, [this] { keepNotes(!failureShown_); });

  loadKeptNotes();
  watchDocument();
  hide();
}

NotesPanel::~NotesPanel() {
  // The last chance to keep what was typed; no window is left to show a failure.
  if (unsaved_) keepNotes(false);
}

void NotesPanel::RichmemoButtonClick() {
  memoShown_ = !memoShown_;
  show();
  if (memoShown_) raise();
  else lower();
}

void NotesPanel::placeOver(QWidget *area) {
  area_ = area;
  area->installEventFilter(this);
  followArea();
}

bool NotesPanel::eventFilter(QObject *watched, QEvent *event) {
  if (watched == area_ && (event->type() == QEvent::Resize || event->type() == QEvent::Move))
    followArea();
  return QFrame::eventFilter(watched, event);
}

void NotesPanel::followArea() {
  if (!parentWidget()) return;
  const QRect area(area_->mapTo(parentWidget(), QPoint(0, 0)), area_->size());
  setGeometry(area.adjusted(0, area.height() / 2, 0, 0));
}

bool NotesPanel::editorHasFocus() const { return RichMemo->hasFocus(); }

void NotesPanel::MemoSaveButtonClick() {
  if (!context_.dialogs.chooseSaveFile(context_.saveDialog)) return;
  mode_ = MemoMode::Rich;
  try {
    WriteFileAtomically(context_.saveDialog.fileName, WriteRtf(*RichMemo->document()).toStdString());
  } catch (const FileError &e) {
    context_.dialogs.showError(e.what());
  }
}

void NotesPanel::SavePlainButtonClick() {
  if (!context_.dialogs.chooseSaveFile(context_.saveDialog)) return;
  RichMemo->setLineWrapMode(QTextEdit::NoWrap);
  mode_ = MemoMode::Plain;
  try {
    WriteFileAtomically(context_.saveDialog.fileName,
                        MemoPlainText(*RichMemo->document()).toStdString());
  } catch (const FileError &e) {
    context_.dialogs.showError(e.what());
  }
}

void NotesPanel::MemoLoadButtonClick() {
  if (!context_.dialogs.chooseOpenFile(context_.openDialog)) return;
  // A large file takes seconds to read into a document: that happens on a worker thread, into a
  // document of its own, while the window keeps painting; the editor then takes the document.
  const std::string path = context_.openDialog.fileName;
  const MemoMode mode = mode_;
  const QFont font = RichMemo->document()->defaultFont();
  QThread *home = thread();
  std::unique_ptr<QTextDocument> loaded;
  try {
    RunBlocking([&] {
      auto doc = std::make_unique<QTextDocument>();
      doc->setDefaultFont(font);
      LoadMemo(ReadFileBytes(path), mode, *doc);
      doc->moveToThread(home);
      loaded = std::move(doc);
    });
  } catch (const FileError &e) {
    context_.dialogs.showError(e.what());
    return;
  }
  // As the editor's child the document is the editor's: it goes when the next one comes.
  loaded->setParent(RichMemo);
  RichMemo->setDocument(loaded.release());
  watchDocument();
  notesChanged();
}

void NotesPanel::watchDocument() {
  connect(RichMemo->document(), &QTextDocument::contentsChanged, this, &NotesPanel::notesChanged);
}

void NotesPanel::notesChanged() {
  unsaved_ = true;
  saveTimer_->start();
}

void NotesPanel::MemoCopyAllButtonClick() {
  RichMemo->selectAll();
  RichMemo->copy();
}

void NotesPanel::MemoClearButtonClick() {
  RichMemo->clear();
  keepNotes(true);
}

void NotesPanel::saveNotesNow() {
  if (unsaved_) keepNotes(true);
}

void NotesPanel::keepNotes(bool showFailure) {
  saveTimer_->stop();
  try {
    WriteFileAtomically(notesPath(), WriteRtf(*RichMemo->document()).toStdString());
    unsaved_ = false;
    failureShown_ = false;
  } catch (const FileError &e) {
    if (showFailure) context_.dialogs.showError(e.what());
    failureShown_ = failureShown_ || showFailure;
  }
}

void NotesPanel::loadKeptNotes() {
  if (!QFileInfo::exists(QString::fromStdString(notesPath()))) return;
  try {
    LoadMemo(ReadFileBytes(notesPath()), MemoMode::Rich, *RichMemo->document());
  } catch (const FileError &e) {
    context_.dialogs.showError(e.what());
  }
}

}  // namespace trawlix
