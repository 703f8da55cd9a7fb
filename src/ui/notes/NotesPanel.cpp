#include "ui/notes/NotesPanel.h"

#include "platform/desktop/Dialogs.h"
#include "platform/files/TextFile.h"
#include "text/RtfCodec.h"
#include "ui/notes/NotesKeeper.h"
#include "ui/widgets/BlockingCall.h"

#include <QAction>
#include <QBoxLayout>
#include <QEvent>
#include <QFileInfo>
#include <QKeyEvent>
#include <QKeySequence>
#include <QMenu>
#include <QPointer>
#include <QPushButton>
#include <QScrollBar>
#include <QThread>
#include <QTextEdit>
#include <QTimer>

namespace trawlix {

namespace {

QPushButton *AddButton(QBoxLayout *column, QWidget *parent, const char *name, const char *caption) {
  auto *button = new QPushButton(QString::fromUtf8(caption), parent);
  button->setObjectName(QString::fromLatin1(name));
  column->addWidget(button);
  return button;
}

QAction *AddItem(QObject *parent, const char *name, const QString &caption) {
  auto *item = new QAction(caption, parent);
  item->setObjectName(QString::fromLatin1(name));
  return item;
}

// A menu caption with the key that does the same, in the menu's column for keys. The key is not
// the action's shortcut: the editor takes it itself (see eventFilter).
QString WithKey(const char *caption, QKeySequence::StandardKey key) {
  return QString::fromUtf8(caption) + QLatin1Char('\t') +
         QKeySequence(key).toString(QKeySequence::NativeText);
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

  buildFormatting();

  saveTimer_ = new QTimer(this);
  saveTimer_->setSingleShot(true);
  saveTimer_->setInterval(kSaveDelayMs);
  connect(saveTimer_, &QTimer::timeout, this, [this] { keepNotes(false); });
  keeper_ = std::make_unique<NotesKeeper>(notesPath());
  connect(keeper_.get(), &NotesKeeper::written, this, &NotesPanel::keptNotesWritten);
  connect(keeper_.get(), &NotesKeeper::readFinished, this, &NotesPanel::keptNotesRead);

  loadKeptNotes();
  watchDocument();
  hide();
}

NotesPanel::~NotesPanel() {
  // The last chance to keep what was typed; no window is left to show a failure.
  disconnect(keeper_.get(), nullptr, this, nullptr);
  if (unsaved_ && !loading_) keepNotes(false);
  keeper_.reset();  // waits for the writing
}

void NotesPanel::buildFormatting() {
  MemoBoldItem = AddItem(this, "MemoBoldItem", WithKey("Bold", QKeySequence::Bold));
  MemoItalicItem = AddItem(this, "MemoItalicItem", WithKey("Italic", QKeySequence::Italic));
  MemoUnderlineItem =
      AddItem(this, "MemoUnderlineItem", WithKey("Underline", QKeySequence::Underline));
  for (QAction *style : {MemoBoldItem, MemoItalicItem, MemoUnderlineItem}) style->setCheckable(true);
  MemoFontItem = AddItem(this, "MemoFontItem", QStringLiteral("Font..."));
  MemoColourItem = AddItem(this, "MemoColourItem", QStringLiteral("Colour..."));
  connect(MemoBoldItem, &QAction::triggered, this, &NotesPanel::toggleBold);
  connect(MemoItalicItem, &QAction::triggered, this, &NotesPanel::toggleItalic);
  connect(MemoUnderlineItem, &QAction::triggered, this, &NotesPanel::toggleUnderline);
  connect(MemoFontItem, &QAction::triggered, this, &NotesPanel::chooseFont);
  connect(MemoColourItem, &QAction::triggered, this, &NotesPanel::chooseColour);

  RichMemo->installEventFilter(this);
  RichMemo->setContextMenuPolicy(Qt::CustomContextMenu);
  connect(RichMemo, &QWidget::customContextMenuRequested, this, &NotesPanel::showEditorMenu);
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
  if (watched == RichMemo &&
      (event->type() == QEvent::ShortcutOverride || event->type() == QEvent::KeyPress)) {
    // The style keys belong to the editor while it has the focus: claimed before the window's
    // shortcuts are looked at, none of them can take the key, whatever the window binds to it.
    auto *key = static_cast<QKeyEvent *>(event);
    if (QAction *style = styleKeyOf(*key)) {
      key->accept();
      if (event->type() == QEvent::KeyPress) style->trigger();
      return true;
    }
  }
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

QAction *NotesPanel::styleKeyOf(const QKeyEvent &key) const {
  if (key.matches(QKeySequence::Bold)) return MemoBoldItem;
  if (key.matches(QKeySequence::Italic)) return MemoItalicItem;
  if (key.matches(QKeySequence::Underline)) return MemoUnderlineItem;
  return nullptr;
}

// Each toggle goes by the format where the cursor is: on where it is off, off where it is on.
void NotesPanel::toggleBold() {
  if (RichMemo->isReadOnly()) return;
  QTextCharFormat format;
  format.setFontWeight(RichMemo->currentCharFormat().fontWeight() > QFont::Normal ? QFont::Normal
                                                                                  : QFont::Bold);
  RichMemo->mergeCurrentCharFormat(format);
  showFormat();
}

void NotesPanel::toggleItalic() {
  if (RichMemo->isReadOnly()) return;
  QTextCharFormat format;
  format.setFontItalic(!RichMemo->currentCharFormat().fontItalic());
  RichMemo->mergeCurrentCharFormat(format);
  showFormat();
}

void NotesPanel::toggleUnderline() {
  if (RichMemo->isReadOnly()) return;
  QTextCharFormat format;
  format.setFontUnderline(!RichMemo->currentCharFormat().fontUnderline());
  RichMemo->mergeCurrentCharFormat(format);
  showFormat();
}

void NotesPanel::chooseFont() {
  if (RichMemo->isReadOnly()) return;
  const QTextCharFormat current = RichMemo->currentCharFormat();
  const QFont font = current.font().resolve(RichMemo->document()->defaultFont());
  FontChoice choice;
  choice.family = font.family().toStdString();
  choice.pointSize = font.pointSizeF() > 0 ? font.pointSizeF() : font.pixelSize() * 0.75;
  choice.bold = font.weight() > QFont::Normal;
  choice.italic = font.italic();
  choice.underline = current.fontUnderline();
  choice.strikeOut = font.strikeOut();
  if (!context_.dialogs.chooseFont(choice)) return;
  QTextCharFormat format;
  if (!choice.family.empty()) format.setFontFamilies({QString::fromStdString(choice.family)});
  if (choice.pointSize > 0) format.setFontPointSize(choice.pointSize);
  format.setFontWeight(choice.bold ? QFont::Bold : QFont::Normal);
  format.setFontItalic(choice.italic);
  format.setFontUnderline(choice.underline);
  format.setFontStrikeOut(choice.strikeOut);
  RichMemo->mergeCurrentCharFormat(format);
  showFormat();
}

void NotesPanel::chooseColour() {
  if (RichMemo->isReadOnly()) return;
  const QTextCharFormat current = RichMemo->currentCharFormat();
  const QColor shown = current.hasProperty(QTextFormat::ForegroundBrush)
                           ? current.foreground().color()
                           : RichMemo->palette().color(QPalette::Text);
  std::uint32_t rgb = shown.rgb() & 0xFFFFFFu;
  if (!context_.dialogs.chooseColor(rgb)) return;
  QTextCharFormat format;
  format.setForeground(QColor::fromRgb(rgb));
  RichMemo->mergeCurrentCharFormat(format);
}

void NotesPanel::showFormat() {
  const QTextCharFormat current = RichMemo->currentCharFormat();
  MemoBoldItem->setChecked(current.fontWeight() > QFont::Normal);
  MemoItalicItem->setChecked(current.fontItalic());
  MemoUnderlineItem->setChecked(current.fontUnderline());
}

void NotesPanel::showEditorMenu(const QPoint &at) {
  // The editor's own menu (undo, cut, copy, paste, select all) with the formatting after it; the
  // editor wants the point in the document, which the scroll bars shift.
  const QPoint inDocument = at + QPoint(RichMemo->horizontalScrollBar()->value(),
                                        RichMemo->verticalScrollBar()->value());
  QMenu *menu = RichMemo->createStandardContextMenu(inDocument);
  menu->setObjectName(QStringLiteral("RichMemoPopup"));
  menu->setAttribute(Qt::WA_DeleteOnClose);
  menu->addSeparator();
  menu->addActions({MemoBoldItem, MemoItalicItem, MemoUnderlineItem});
  menu->addSeparator();
  menu->addActions({MemoFontItem, MemoColourItem});
  showFormat();
  for (QAction *item :
       {MemoBoldItem, MemoItalicItem, MemoUnderlineItem, MemoFontItem, MemoColourItem})
    item->setEnabled(!RichMemo->isReadOnly());
  menu->popup(RichMemo->viewport()->mapToGlobal(at));
}

void NotesPanel::MemoSaveButtonClick() {
  if (!context_.dialogs.chooseSaveFile(context_.saveDialog)) return;
  waitForKeptNotes();
  mode_ = MemoMode::Rich;
  try {
    WriteFileAtomically(context_.saveDialog.fileName, WriteRtf(*RichMemo->document()).toStdString());
  } catch (const FileError &e) {
    context_.dialogs.showError(e.what());
  }
}

void NotesPanel::SavePlainButtonClick() {
  if (!context_.dialogs.chooseSaveFile(context_.saveDialog)) return;
  waitForKeptNotes();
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
  // The notes of the last run, still on their way, would replace the file's.
  waitForKeptNotes();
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
  takeDocument(std::move(loaded));
  notesChanged();
}

void NotesPanel::takeDocument(std::unique_ptr<QTextDocument> doc) {
  // The editor deletes a document it made itself when it gets another; one it was given, it
  // leaves to its owner. Ours are the editor's children, and go when the next one comes.
  const QPointer<QTextDocument> previous = RichMemo->document();
  doc->setParent(RichMemo);
  RichMemo->setDocument(doc.release());
  if (previous && RichMemo->children().contains(previous.data())) delete previous.data();
  watchDocument();
  showFormat();
}

void NotesPanel::watchDocument() {
  connect(RichMemo->document(), &QTextDocument::contentsChanged, this, &NotesPanel::notesChanged);
}

void NotesPanel::notesChanged() {
  if (loading_) return;  // the editor is not the notes yet
  unsaved_ = true;
  saveTimer_->start();
}

void NotesPanel::MemoCopyAllButtonClick() {
  waitForKeptNotes();
  RichMemo->selectAll();
  RichMemo->copy();
}

void NotesPanel::MemoClearButtonClick() {
  waitForKeptNotes();
  RichMemo->clear();
  keepNotes(true);
}

void NotesPanel::saveNotesNow() {
  if (unsaved_ && !loading_) keepNotes(true);
  keeper_->finish(NotesKeeper::Wait::Blocking);
}

void NotesPanel::keepNotes(bool insist) {
  saveTimer_->stop();
  unsaved_ = false;
  // Only the snapshot is taken here; the RTF is made and written on the keeper's thread.
  keeper_->keep(SnapshotForRtf(*RichMemo->document()), insist);
}

void NotesPanel::keptNotesWritten(const QString &failure, bool insist) {
  if (failure.isEmpty()) {
    failureShown_ = false;
    return;
  }
  unsaved_ = true;  // the kept copy is not these notes: the next chance tries again
  // While typing, one box says the notes cannot be kept; a command that writes says it each time.
  if (insist || !failureShown_) context_.dialogs.showError(failure.toStdString());
  failureShown_ = true;
}

void NotesPanel::loadKeptNotes() {
  if (!QFileInfo::exists(QString::fromStdString(notesPath()))) return;
  // Nothing typed meanwhile could go anywhere: the notes read would replace it.
  loading_ = true;
  RichMemo->setReadOnly(true);
  RichMemo->setPlaceholderText(QString::fromUtf8(kLoadingText));
  keeper_->startReading(RichMemo->document()->defaultFont());
}

void NotesPanel::keptNotesRead(const QString &failure) {
  if (std::unique_ptr<QTextDocument> doc = keeper_->takeReadDocument()) takeDocument(std::move(doc));
  loading_ = false;
  RichMemo->setReadOnly(false);
  RichMemo->setPlaceholderText(QString());
  if (!failure.isEmpty()) context_.dialogs.showError(failure.toStdString());
}

void NotesPanel::waitForKeptNotes() {
  if (loading_) keeper_->finish(NotesKeeper::Wait::Painting);
}

}  // namespace trawlix

#include "moc_NotesPanel.cpp"
