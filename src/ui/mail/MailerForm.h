#pragma once

#include "platform/mail/MailSettings.h"
#include "ui/widgets/BlockingCall.h"

#include <QDialog>

#include <functional>
#include <string>

class QComboBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QSpinBox;

namespace trawlix {

class BrowserControl;
class Dialogs;

// What the mail window needs from the program around it.
struct MailerContext {
  Dialogs &dialogs;
  MailSettings &settings;    // the mail settings held for the whole run
  std::string configFolder;  // where "mail.ini" lives
  // Runs a blocking job while the windows keep painting; empty runs it in place.
  std::function<void(const std::function<void()> &)> runBlocking;
  std::string caFile;  // certificates to trust instead of the system's; empty for the system's
  // Runs the sending, which the user may cancel once it lasts; empty runs it with runBlocking.
  std::function<void(const std::function<void()> &, CancelToken &)> runCancellable =
      RunCancellable;
};

// The mail window "Send Page with Email": mails the page of the browser pane, saved as an MHT
// archive, as an attachment through the user's own SMTP server, and keeps the server and
// addresses in "mail.ini".
class TMailerForm : public QDialog {
  Q_OBJECT
public:
  static constexpr const char *kCaption = "Send Page with Email";
  static constexpr const char *kIniMissing = "Can't find ini file: ";
  static constexpr const char *kSendFailed = "Send failed... try again!";
  // The status line on top when the user cancelled the sending.
  static constexpr const char *kSendCancelled = "Sending was cancelled.";

  explicit TMailerForm(MailerContext context, QWidget *parent = nullptr);

  // "Send Page": saves the pane's page to mailPagePath, empties the body, names the archive as
  // the attachment, shows the page's title and opens the window modally.
  void SendPage(BrowserControl &pane, const std::string &mailPagePath);

  void btnSendMailClick();
  void SaveSettingsButtonClick();
  void CloseButtonClick();
  void btnAttachmentClick();
  // Loads "mail.ini" into the fields, or says that it is missing.
  void FormActivate();
  // Writes the settings held for the run (not the fields) to "mail.ini".
  void FormClose();

  void done(int result) override;

protected:
  void showEvent(QShowEvent *event) override;

private:
  void buildControls();
  void showSettings();
  void takeSettings();
  void addStatusLine(const QString &line);

  MailerContext context_;
  // Where the attachment dialog opens and what it showed last.
  std::string attachmentFolder_;

  QLineEdit *ledHost;          // the SMTP server's host name or address
  QSpinBox *ledPort;           // the server's port
  QComboBox *cbSecurity;       // how the connection is protected: None, STARTTLS or TLS
  QLineEdit *ledUser;          // the login name, empty for none
  QLineEdit *ledPassword;      // the login's password, always masked
  QLineEdit *ledFrom;          // the sender's address
  QLineEdit *ledTo;            // the recipients, comma-separated
  QLineEdit *ledCC;            // further recipients, comma-separated
  QPushButton *btnSendMail;    // sends the mail
  QPushButton *SaveSettingsButton;  // keeps server, port, login and addresses in "mail.ini"
  QPlainTextEdit *StatusMemo;  // the exchange with the server, newest line on top
  QLineEdit *ledSubject;       // the subject line
  QPushButton *CloseButton;    // closes the window
  QLabel *UrlLabel;            // the title of the page being sent, in red
  QLineEdit *ledAttachment;    // the file attached to the mail
  QPushButton *btnAttachment;  // chooses another file to attach
  QPlainTextEdit *Body;        // the text of the mail
};

}  // namespace trawlix
