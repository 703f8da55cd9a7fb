/*
 * Builds the mail window, loads its settings, and sends a page through the user's SMTP server.
 * SendPage saves the pane's page as an archive, names it as the attachment and runs the window
 * modally. The window's own show then reads "mail.ini" into the shared settings and copies them
 * into the fields. Save copies the fields back and writes them, and every exit through done writes
 * the shared settings again, so field edits made without Save are not stored. Sending reads the
 * fields directly, runs the SMTP job through one of the context's runners, and lists the server's
 * lines in StatusMemo, newest first.
 */
#include "ui/mail/MailerForm.h"

#include "platform/desktop/Dialogs.h"
#include "platform/mail/MailMessage.h"
#include "platform/mail/SmtpClient.h"
#include "platform/files/TextFile.h"
#include "browser/BrowserControl.h"
#include "browser/PageFiles.h"

#include <QComboBox>
#include <QCoreApplication>
#include <QFileInfo>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QSpinBox>
#include <QTextCursor>
#include <QVBoxLayout>

#include <utility>

namespace trawlix {

namespace {

// Converts between std::string and QString; fromStdString and toStdString use UTF-8 on both sides.
QString Q(const std::string &text) { return QString::fromStdString(text); }
std::string S(const QString &text) { return text.toStdString(); }

// Returns the same pointer, so a widget can be created, named and stored in one expression;
// LabelFor relies on the name being set first.
template <typename T>
T *Named(T *widget, const char *name) {
  widget->setObjectName(QLatin1String(name));
  return widget;
}

// A label above its edit, as the window's labelled edits are drawn.
QLabel *LabelFor(QWidget *edit, const QString &text, bool bold, QWidget *parent) {
  auto *label = new QLabel(text, parent);
  // The label's name is the edit's name plus "Label", as in "ledHostLabel", so the edit must
  // already be named. Making the edit its buddy lets the label's mnemonic move focus to the edit.
  label->setObjectName(edit->objectName() + QStringLiteral("Label"));
  label->setBuddy(edit);
  if (bold) {
    QFont font = label->font();
    font.setBold(true);
    label->setFont(font);
  }
  return label;
}

}  // namespace

// dialogs and settings are references inside the context, so both must outlive the form.
TMailerForm::TMailerForm(MailerContext context, QWidget *parent)
    : QDialog(parent), context_(std::move(context)) {
  setObjectName(QStringLiteral("MailerForm"));
  setWindowTitle(QLatin1String(kCaption));
  setModal(true);
  buildControls();
  resize(767, 527);
}

void TMailerForm::buildControls() {
  auto *left = new QWidget(this);
  auto *leftColumn = new QVBoxLayout(left);
  // Puts a label above its edit in a column; each text call below is named before it is labelled.
  const auto labelled = [](QWidget *panel, QVBoxLayout *column, QWidget *edit, const char *text,
                           bool bold) {
    column->addWidget(LabelFor(edit, QLatin1String(text), bold, panel));
    column->addWidget(edit);
  };
  ledHost = Named(new QLineEdit(QStringLiteral("localhost"), left), "ledHost");
  labelled(left, leftColumn, ledHost, "Your email Host (SMTP server)", true);

  // Today's servers want a port, a protected connection and a login; all in one row.
  auto *connection = new QWidget(left);
  auto *connectionForm = new QFormLayout(connection);
  connectionForm->setContentsMargins(0, 0, 0, 0);
  ledPort = Named(new QSpinBox(connection), "ledPort");
  // Accepts any TCP port from 1 to 65535; 25 stays only until showSettings puts in the stored
  // port.
  ledPort->setRange(1, 65535);
  ledPort->setValue(25);
  cbSecurity = Named(new QComboBox(connection), "cbSecurity");
  // Each item carries its enum value as data, so showSettings and takeSettings match items by
  // value through findData and currentData, not by their position in the list.
  for (MailSecurity security : {MailSecurity::None, MailSecurity::StartTls, MailSecurity::Tls})
    cbSecurity->addItem(QLatin1String(MailSecurityName(security)), static_cast<int>(security));
  ledUser = Named(new QLineEdit(connection), "ledUser");
  ledPassword = Named(new QLineEdit(connection), "ledPassword");
  ledPassword->setEchoMode(QLineEdit::Password);
  connectionForm->addRow(LabelFor(ledPort, QStringLiteral("Port"), false, connection), ledPort);
  connectionForm->addRow(LabelFor(cbSecurity, QStringLiteral("Security"), false, connection),
                         cbSecurity);
  connectionForm->addRow(LabelFor(ledUser, QStringLiteral("User"), false, connection), ledUser);
  connectionForm->addRow(LabelFor(ledPassword, QStringLiteral("Password"), false, connection),
                         ledPassword);
  leftColumn->addWidget(connection);

  ledFrom = Named(new QLineEdit(left), "ledFrom");
  ledFrom->setPlaceholderText(QStringLiteral("me@example.com"));
  labelled(left, leftColumn, ledFrom, "From", false);
  ledTo = Named(new QLineEdit(left), "ledTo");
  ledTo->setPlaceholderText(QStringLiteral("you@example.com"));
  labelled(left, leftColumn, ledTo, "To", false);
  ledCC = Named(new QLineEdit(left), "ledCC");
  labelled(left, leftColumn, ledCC, "CC", false);

  auto *buttons = new QHBoxLayout;
  btnSendMail = Named(new QPushButton(QStringLiteral("Send Mail"), left), "btnSendMail");
  btnSendMail->setIcon(style()->standardIcon(QStyle::SP_ArrowForward));
  SaveSettingsButton = Named(new QPushButton(QStringLiteral("Save"), left), "SaveSettingsButton");
  SaveSettingsButton->setFlat(true);
  buttons->addWidget(btnSendMail);
  buttons->addWidget(SaveSettingsButton);
  leftColumn->addLayout(buttons);

  StatusMemo = Named(new QPlainTextEdit(left), "StatusMemo");
  StatusMemo->setReadOnly(true);
  StatusMemo->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  StatusMemo->setPlainText(QStringLiteral("Status...\n"));
  leftColumn->addWidget(StatusMemo, 1);

  auto *right = new QWidget(this);
  auto *rightColumn = new QVBoxLayout(right);
  auto *top = new QHBoxLayout;
  ledSubject = Named(new QLineEdit(QStringLiteral("This is the subject of this mail"), right),
                     "ledSubject");
  auto *subject = new QVBoxLayout;
  subject->addWidget(LabelFor(ledSubject, QStringLiteral("Put your subject line here:"), true, right));
  subject->addWidget(ledSubject);
  top->addLayout(subject, 1);
  CloseButton = Named(new QPushButton(QStringLiteral("Close"), right), "CloseButton");
  top->addWidget(CloseButton, 0, Qt::AlignTop);
  rightColumn->addLayout(top);

  UrlLabel = Named(new QLabel(QStringLiteral("urllabel"), right), "UrlLabel");
  QFont arial(QStringLiteral("Arial"));
  UrlLabel->setFont(arial);
  QPalette red = UrlLabel->palette();
  red.setColor(QPalette::WindowText, Qt::red);
  UrlLabel->setPalette(red);
  UrlLabel->setTextFormat(Qt::PlainText);  // a page's title is text, never markup
  rightColumn->addWidget(UrlLabel);

  ledAttachment = Named(new QLineEdit(right), "ledAttachment");
  btnAttachment = Named(new QPushButton(QStringLiteral("..."), right), "btnAttachment");
  // Four dots' width plus 16 pixels leaves the three-dot caption some room inside the fixed
  // button.
  btnAttachment->setFixedWidth(btnAttachment->fontMetrics().horizontalAdvance(QStringLiteral("....")) + 16);
  rightColumn->addWidget(
      LabelFor(ledAttachment, QStringLiteral("This web page will be attached to your message:"), true, right));
  auto *attachment = new QHBoxLayout;
  attachment->addWidget(ledAttachment, 1);
  attachment->addWidget(btnAttachment);
  rightColumn->addLayout(attachment);

  Body = Named(new QPlainTextEdit(QStringLiteral("You can write your message here..."), right), "Body");
  rightColumn->addWidget(Body, 1);

  auto *panels = new QHBoxLayout(this);
  // Stretch factors 2 and 3 give the left panel two fifths of the width and the right panel three
  // fifths.
  panels->addWidget(left, 2);
  panels->addWidget(right, 3);

  connect(btnSendMail, &QPushButton::clicked, this, &TMailerForm::btnSendMailClick);
  connect(SaveSettingsButton, &QPushButton::clicked, this, &TMailerForm::SaveSettingsButtonClick);
  connect(CloseButton, &QPushButton::clicked, this, &TMailerForm::CloseButtonClick);
  connect(btnAttachment, &QPushButton::clicked, this, &TMailerForm::btnAttachmentClick);
}

// The archive is written first, then exec blocks until the window closes. Only the body is
// emptied; the subject keeps its last text.
void TMailerForm::SendPage(BrowserControl &pane, const std::string &mailPagePath) {
  WB_SaveAs_MHT(pane, mailPagePath, context_.dialogs, context_.runBlocking);
  Body->clear();
  ledAttachment->setText(Q(mailPagePath));
  UrlLabel->setText(Q(pane.LocationName()));
  exec();
}

void TMailerForm::showEvent(QShowEvent *event) {
  QDialog::showEvent(event);
  // Spontaneous show events come from the window system, for example when a minimised window is
  // restored. Reloading only on the program's own show keeps typed fields from being overwritten.
  if (!event->spontaneous()) FormActivate();
}

void TMailerForm::FormActivate() {
  const MailIni ini(context_.configFolder);
  // Without the file, the fields and the shared settings keep what they held before.
  if (!ini.exists()) {
    context_.dialogs.showMessage(std::string(kIniMissing) + MailIni::kFileName);
    return;
  }
  try {
    // If reading throws, the assignment never happens, so the settings stay unchanged and no
    // fields are refreshed.
    context_.settings = ini.GetMailInfo();
  } catch (const FileError &e) {
    context_.dialogs.showError(e.what());
    return;
  }
  showSettings();
}

void TMailerForm::showSettings() {
  const MailSettings &s = context_.settings;
  ledHost->setText(Q(s.MySMPTServer));
  ledFrom->setText(Q(s.MyMailAddress));
  ledCC->setText(Q(s.CarbonCopies));
  ledTo->setText(Q(s.MailTo));
  ledPort->setValue(s.Port);
  // A stored value that matches no item makes findData return -1, which leaves the combo with no
  // choice selected.
  cbSecurity->setCurrentIndex(cbSecurity->findData(static_cast<int>(s.Security)));
  ledUser->setText(Q(s.User));
  ledPassword->setText(Q(s.Password));
}

void TMailerForm::takeSettings() {
  MailSettings &s = context_.settings;
  // Only Save calls this, so edits to the fields reach the shared settings only when Save is
  // pressed.
  s.MailTo = S(ledTo->text());
  s.MyMailAddress = S(ledFrom->text());
  s.CarbonCopies = S(ledCC->text());
  s.MySMPTServer = S(ledHost->text());
  s.Port = ledPort->value();
  s.Security = static_cast<MailSecurity>(cbSecurity->currentData().toInt());
  s.User = S(ledUser->text());
  s.Password = S(ledPassword->text());
}

void TMailerForm::SaveSettingsButtonClick() {
  takeSettings();
  try {
    MailIni(context_.configFolder).SaveMailInfo(context_.settings);
  } catch (const FileError &e) {
    context_.dialogs.showError(e.what());
  }
}

void TMailerForm::FormClose() {
  try {
    MailIni(context_.configFolder).SaveMailInfo(context_.settings);
  } catch (const FileError &e) {
    context_.dialogs.showError(e.what());
  }
}

// FormClose runs before the dialog ends, so a write failure shows its error while the window is
// still up.
void TMailerForm::done(int result) {
  // Every way out (Close, the close box, Escape) passes here.
  FormClose();
  QDialog::done(result);
}

void TMailerForm::CloseButtonClick() { accept(); }

void TMailerForm::btnAttachmentClick() {
  // The dialog opens in the last folder used and starts from the current attachment text.
  FileDialogState state{attachmentFolder_, S(ledAttachment->text())};
  if (!context_.dialogs.chooseExistingFile(state)) return;
  // Keeps the chosen file's folder for the next time the dialog opens.
  attachmentFolder_ = S(QFileInfo(Q(state.fileName)).absolutePath());
  ledAttachment->setText(Q(state.fileName));
}

// Inserts at the very start, so each new line goes above the older ones.
void TMailerForm::addStatusLine(const QString &line) {
  QTextCursor cursor(StatusMemo->document());
  cursor.movePosition(QTextCursor::Start);
  cursor.insertText(line + QLatin1Char('\n'));
}

void TMailerForm::btnSendMailClick() {
  StatusMemo->clear();
  SmtpServer server;
  // Only the host is trimmed; the login and addresses are passed exactly as typed.
  server.host = S(ledHost->text().trimmed());
  server.port = ledPort->value();
  server.security = static_cast<MailSecurity>(cbSecurity->currentData().toInt());
  server.user = S(ledUser->text());
  server.password = S(ledPassword->text());
  server.caFile = context_.caFile;
  MailDraft draft;
  draft.from = S(ledFrom->text());
  draft.to = S(ledTo->text());
  draft.cc = S(ledCC->text());
  draft.subject = S(ledSubject->text());
  draft.body = S(Body->toPlainText());
  draft.attachment = S(ledAttachment->text());

  // Lines arrive on the sending thread and are shown in order as the window's loop runs.
  QPointer<TMailerForm> self(this);
  // Runs on the sending thread and posts each line to the window's loop. QPointer turns null once
  // the window is destroyed, so a line that arrives late is dropped.
  const SmtpStatus status = [self](const std::string &line) {
    QMetaObject::invokeMethod(
        self.data(), [self, text = QString(QStringLiteral("Status: ") + Q(line))] {
          if (self) self->addStatusLine(text);
        },
        Qt::QueuedConnection);
  };
  // A server that takes the connection and never answers would hold every window for the whole
  // reply time-out: once the wait lasts, the user may cancel it.
  CancelToken cancel;
  // The job fills these by reference, and they are read only after the chosen runner has returned.
  std::string failure;
  bool cancelled = false;
  // Only cancellation and MailError are caught here; any other exception leaves the job.
  const auto job = [&] {
    try {
      SendSmtp(server, BuildMail(draft), status, &cancel.flag());
    } catch (const MailCancelled &) {
      cancelled = true;
    } catch (const MailError &e) {
      failure = e.what();
    }
  };
  // The default runner lets the user cancel. Without it, runBlocking is used, and with neither the
  // job runs on the window's thread, so nothing repaints until it ends.
  if (context_.runCancellable)
    context_.runCancellable(job, cancel);
  else if (context_.runBlocking)
    context_.runBlocking(job);
  else
    job();
  // Delivers any status lines still queued for this window, so the final cancel or error line
  // lands above them. For example, queued "220" and "250" lines appear first, and "ERROR: …" then
  // goes on top.
  QCoreApplication::sendPostedEvents(this, QEvent::MetaCall);
  // The user stopped it: neither sent nor failed, so no error and no message box.
  if (cancelled) {
    addStatusLine(QStringLiteral("Status: ") + QLatin1String(kSendCancelled));
    return;
  }
  // On success nothing is added beyond the server's own lines.
  if (failure.empty()) return;
  addStatusLine(QStringLiteral("ERROR: ") + Q(failure));
  // The memo holds the detailed error, while the message box shows only the general failure text.
  context_.dialogs.showMessage(kSendFailed);
}

}  // namespace trawlix

#include "moc_MailerForm.cpp"
