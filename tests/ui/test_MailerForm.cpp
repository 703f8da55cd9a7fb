/*
 * Tests the mail window on its own, built directly from a MailerContext made of recorded dialogs,
 * settings read from a temporary config folder, RunBlocking and an optional CA file, and sending
 * to loopback SMTP and HTTP servers. Tests type into fields by object name, click buttons and read
 * the status memo, whose newest line comes first. They then check what the server received, what
 * mail.ini holds and which dialogs were shown. Where the form runs its own modal loop (SendPage),
 * whenShown acts from a timer inside that loop.
 */
#include "peers/LoopbackHttpServer.h"
#include "peers/LoopbackSmtpServer.h"
#include "platform/mail/MailSettings.h"
#include "browser/BrowserControl.h"
#include "support/BrowserWait.h"
#include "support/FakeDialogs.h"
#include "support/Files.h"
#include "support/SilentPort.h"
#include "ui/mail/MailerForm.h"
#include "ui/widgets/BlockingCall.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <functional>
#include <memory>

namespace trawlix {
namespace {

using namespace test;

class MailerFormTest : public ::testing::Test {
protected:
  QTemporaryDir temp;
  // The config folder lies inside the temporary directory, and the fixture does not create it, so
  // the first show finds no mail.ini.
  std::string configFolder = temp.filePath(QStringLiteral("config")).toStdString();
  FakeDialogs dialogs;
  MailSettings settings = MailIni(configFolder).GetMailInfo();  // as read at start-up
  // Members start up in the order they are declared: form needs dialogs, settings and configFolder
  // to exist first, so it must stay last.
  std::unique_ptr<TMailerForm> form = makeForm();

  // Only the STARTTLS test passes a CA file: the loopback server's certificate.
  std::unique_ptr<TMailerForm> makeForm(const std::string &caFile = "") {
    return std::make_unique<TMailerForm>(
        MailerContext{dialogs, settings, configFolder, RunBlocking, caFile});
  }
  template <typename T = QLineEdit>
  T *control(const char *name) {
    T *found = form->findChild<T *>(QLatin1String(name));
    EXPECT_NE(found, nullptr) << name;
    return found;
  }
  std::string text(const char *name) { return control(name)->text().toStdString(); }
  void type(const char *name, const std::string &value) {
    control(name)->setText(QString::fromStdString(value));
  }
  void click(const char *name) { control<QPushButton>(name)->click(); }
  // A memo that ends in a newline splits into a trailing empty line, which is why the fresh memo
  // gives {"Status...", ""}.
  QStringList statusLines() {
    return control<QPlainTextEdit>("StatusMemo")->toPlainText().split(QLatin1Char('\n'));
  }
  // Runs act once the window is on screen (it runs a modal loop of its own by then).
  void whenShown(std::function<void()> act) {
    // Parented to the form and stopped before act, so act runs once, inside the form's modal loop.
    // act must end that loop (by clicking Close), or SendPage never returns.
    auto *timer = new QTimer(form.get());
    QObject::connect(timer, &QTimer::timeout, form.get(), [this, timer, act] {
      if (!form->isVisible()) return;
      timer->stop();
      act();
    });
    timer->start(10);
  }
  // The fields of a server that takes mail without a login.
  void fillFor(const LoopbackSmtpServer &peer) {
    type("ledHost", "127.0.0.1");
    control<QSpinBox>("ledPort")->setValue(peer.port());
    type("ledFrom", "me@example.test");
    type("ledTo", "you@example.test");
    // CC is cleared, so ledTo is the only recipient unless a test sets CC itself.
    type("ledCC", "");
  }
};

// Construction alone sets the caption, the size and the design-time texts; nothing is shown yet.
TEST_F(MailerFormTest, OpensWithItsCaptionSizeAndTexts) {
  EXPECT_EQ(form->windowTitle().toStdString(), "Send Page with Email");
  EXPECT_EQ(form->size(), QSize(767, 527));
  EXPECT_EQ(statusLines(), (QStringList{"Status...", ""}));
  EXPECT_EQ(text("ledSubject"), "This is the subject of this mail");
  EXPECT_EQ(control<QPlainTextEdit>("Body")->toPlainText().toStdString(),
            "You can write your message here...");
  EXPECT_EQ(control<QLabel>("UrlLabel")->text().toStdString(), "urllabel");
  EXPECT_EQ(control<QLabel>("ledHostLabel")->text().toStdString(), "Your email Host (SMTP server)");
  EXPECT_TRUE(control<QLabel>("ledHostLabel")->font().bold());
  EXPECT_EQ(control<QLabel>("ledAttachmentLabel")->text().toStdString(),
            "This web page will be attached to your message:");
  EXPECT_EQ(control("ledPassword")->echoMode(), QLineEdit::Password);
  EXPECT_EQ(control<QSpinBox>("ledPort")->value(), 25);
  EXPECT_EQ(control<QComboBox>("cbSecurity")->currentText().toStdString(), "None");
}

// First show with no file: one notice, and the fields keep their design texts. Closing writes
// mail.ini with the fallback values (CRLF lines). A second show reads those back, and since the
// file now exists, no new notice is shown.
TEST_F(MailerFormTest, FirstRunSaysTheFileIsMissingAndClosingWritesTheDefaults) {
  form->show();
  EXPECT_EQ(dialogs.messages, std::vector<std::string>{"Can't find ini file: mail.ini"});
  EXPECT_EQ(text("ledHost"), "localhost");  // fields keep their texts
  click("CloseButton");
  EXPECT_FALSE(form->isVisible());
  const std::string ini = readBytes(configFolder + "/mail.ini");
  EXPECT_NE(ini.find("[SMPT Section]\r\nMySMPTServer=getting smpt failed\r\n"), std::string::npos);

  form->show();
  EXPECT_EQ(dialogs.messages.size(), 1u);
  EXPECT_EQ(text("ledHost"), "getting smpt failed");
  EXPECT_EQ(text("ledFrom"), "getting my to failed");
  EXPECT_EQ(text("ledTo"), "getting mail to failed");
  EXPECT_EQ(text("ledCC"), "getting recipient failed");
  form->reject();  // the close box's way out saves too
  EXPECT_TRUE(exists(configFolder + "/mail.ini"));
}

// Save writes server, login and addresses, and the file never contains the password's text. Yet a
// form built from settings read afresh from the config folder shows the password again, while the
// subject goes back to its default.
TEST_F(MailerFormTest, SaveKeepsServerLoginAndAddressesButNotSubjectOrBody) {
  form->show();
  type("ledHost", "smtp.example.test");
  control<QSpinBox>("ledPort")->setValue(587);
  control<QComboBox>("cbSecurity")->setCurrentText(QStringLiteral("STARTTLS"));
  type("ledUser", "alice");
  type("ledPassword", "Hunter2-secret");
  type("ledFrom", "alice@example.test");
  type("ledTo", "bob@example.test");
  type("ledCC", "carol@example.test, dave@example.test");
  type("ledSubject", "Changed subject");
  click("SaveSettingsButton");
  click("CloseButton");
  EXPECT_EQ(readBytes(configFolder + "/mail.ini").find("Hunter2"), std::string::npos);

  // The next run reads the file afresh.
  settings = MailIni(configFolder).GetMailInfo();
  form = makeForm();
  form->show();
  EXPECT_EQ(text("ledHost"), "smtp.example.test");
  EXPECT_EQ(control<QSpinBox>("ledPort")->value(), 587);
  EXPECT_EQ(control<QComboBox>("cbSecurity")->currentText().toStdString(), "STARTTLS");
  EXPECT_EQ(text("ledUser"), "alice");
  EXPECT_EQ(text("ledPassword"), "Hunter2-secret");
  EXPECT_EQ(text("ledFrom"), "alice@example.test");
  EXPECT_EQ(text("ledTo"), "bob@example.test");
  EXPECT_EQ(text("ledCC"), "carol@example.test, dave@example.test");
  EXPECT_EQ(text("ledSubject"), "This is the subject of this mail");
}

// A host typed but not saved does not reach the file when the window closes.
TEST_F(MailerFormTest, ClosingWithoutSaveKeepsTheFileAsTheRunHeldIt) {
  form->show();
  type("ledHost", "typed.but.not.saved");
  click("CloseButton");
  EXPECT_EQ(readBytes(configFolder + "/mail.ini").find("typed.but.not.saved"), std::string::npos);
}

// Sends twice over STARTTLS with a login, and rewrites the attachment in between, so each mail
// must carry the file's contents at the time of its own send.
TEST_F(MailerFormTest, SendsOverStartTlsWithLoginEachSendWithItsOneAttachment) {
  LoopbackSmtpServer::Options options;
  options.security = "starttls";
  options.user = "alice";
  options.password = "Hunter2-secret";
  LoopbackSmtpServer peer(options);
  form = makeForm(peer.certificate());
  form->show();
  fillFor(peer);
  control<QComboBox>("cbSecurity")->setCurrentText(QStringLiteral("STARTTLS"));
  type("ledUser", "alice");
  type("ledPassword", "Hunter2-secret");
  type("ledCC", "c1@example.test, c2@example.test");
  type("ledSubject", "The page");
  const std::string attachment = temp.filePath(QStringLiteral("page.mht")).toStdString();
  writeBytes(attachment, "first archive");
  type("ledAttachment", attachment);
  click("btnSendMail");
  writeBytes(attachment, "second archive");
  click("btnSendMail");

  // One message only: the missing-ini notice from the first show; no errors.
  EXPECT_TRUE(dialogs.messages.size() == 1u && dialogs.errors.empty());  // only the ini notice
  const std::vector<ReceivedMail> got = peer.received();
  ASSERT_EQ(got.size(), 2u);
  const char *contents[] = {"first archive", "second archive"};
  for (std::size_t i = 0; i < got.size(); ++i) {
    // Recipients are To first, then each CC address, split at the comma.
    EXPECT_EQ(got[i].recipients,
              (std::vector<std::string>{"you@example.test", "c1@example.test", "c2@example.test"}));
    const ParsedMail mail = ParseMail(got[i].data);
    EXPECT_EQ(mail.subject, "The page");
    ASSERT_EQ(mail.attachments.size(), 1u);
    EXPECT_EQ(mail.attachments[0].name, "page.mht");
    EXPECT_EQ(mail.attachments[0].bytes, contents[i]);
  }
  // Every non-empty status line starts with "Status: ", and the password never appears in the
  // memo.
  const QStringList lines = statusLines();
  ASSERT_GT(lines.size(), 5);
  for (const QString &line : lines) {
    if (!line.isEmpty()) {
      EXPECT_TRUE(line.startsWith(QStringLiteral("Status: "))) << line.toStdString();
    }
  }
  EXPECT_FALSE(control<QPlainTextEdit>("StatusMemo")->toPlainText().contains(QStringLiteral("Hunter2")));
  // Newest on top: the greeting came before the goodbye.
  const auto at = [&](const char *part) {
    for (int i = 0; i < lines.size(); ++i)
      if (lines[i].contains(QLatin1String(part))) return i;
    return -1;
  };
  // The newest line is on top, so the 220 greeting, which came first, sits below the 221 goodbye.
  EXPECT_GT(at("220 "), at("221 "));
  EXPECT_EQ(text("ledSubject"), "The page");
}

// The server refuses this address: the top status line is an ERROR with the server's reason, a
// message box appears, and the fields keep what was typed.
TEST_F(MailerFormTest, AFailedSendSaysWhyKeepsTheFieldsAndTheNextSendWorks) {
  LoopbackSmtpServer peer;
  form->show();
  fillFor(peer);
  type("ledTo", "reject@example.test");
  const std::string attachment = temp.filePath(QStringLiteral("page.mht")).toStdString();
  writeBytes(attachment, "archive");
  type("ledAttachment", attachment);
  click("btnSendMail");
  EXPECT_TRUE(statusLines().front().startsWith(QStringLiteral("ERROR: "))) << statusLines().front().toStdString();
  EXPECT_TRUE(statusLines().front().contains(QStringLiteral("No such user")));
  EXPECT_EQ(dialogs.messages.back(), "Send failed... try again!");
  EXPECT_EQ(text("ledTo"), "reject@example.test");
  EXPECT_EQ(text("ledAttachment"), attachment);

  // An address that does not parse fails before anything is sent.
  type("ledTo", "not an address");
  click("btnSendMail");
  EXPECT_TRUE(statusLines().front().startsWith(QStringLiteral("ERROR: Not a mail address")));
  EXPECT_EQ(statusLines().size(), 2);  // the error and the empty last line: no exchange at all

  type("ledTo", "you@example.test");
  click("btnSendMail");
  const std::vector<ReceivedMail> got = peer.received();
  ASSERT_EQ(got.size(), 1u);
  EXPECT_EQ(ParseMail(got[0].data).attachments.size(), 1u);
  EXPECT_FALSE(statusLines().front().startsWith(QStringLiteral("ERROR")));
}

// A server that takes the connection and never answers: the wait offers Cancel over the mail
// window, and a cancelled sending is reported as such, neither sent nor failed.
TEST_F(MailerFormTest, ASendingThatHangsCanBeCancelledAndTheWindowSaysSo) {
  // The silent port accepts the connection and never answers. The watch timer finds the wait box
  // by name among the top-level widgets, records its parent and clicks Cancel. The click on Send
  // returns only after the sending ends, so the timer fires during that wait.
  SilentLoopbackPort silent;
  LoopbackSmtpServer peer;
  form->show();
  fillFor(peer);
  control<QSpinBox>("ledPort")->setValue(silent.port());
  QWidget *boxParent = nullptr;
  QTimer watch;
  QObject::connect(&watch, &QTimer::timeout, form.get(), [&] {
    for (QWidget *window : QApplication::topLevelWidgets()) {
      if (window->objectName() != QLatin1String(kWaitBoxName) || !window->isVisible()) continue;
      watch.stop();
      boxParent = window->parentWidget();
      QTest::mouseClick(window->findChild<QPushButton *>(QLatin1String(kWaitCancelButtonName)),
                        Qt::LeftButton);
      return;
    }
  });
  watch.start(10);
  click("btnSendMail");
  EXPECT_EQ(boxParent, form.get());
  EXPECT_EQ(statusLines().front(), QStringLiteral("Status: Sending was cancelled."));
  for (const QString &line : statusLines())
    EXPECT_FALSE(line.startsWith(QStringLiteral("ERROR")) || line.contains(QStringLiteral("Mail sent")))
        << line.toStdString();
  EXPECT_EQ(dialogs.messages, std::vector<std::string>{"Can't find ini file: mail.ini"});

  // The next sending goes to a server that answers, and its last line says the mail was sent.
  control<QSpinBox>("ledPort")->setValue(peer.port());
  click("btnSendMail");
  EXPECT_EQ(peer.received().size(), 1u);
  EXPECT_EQ(statusLines().front(), QStringLiteral("Status: Mail sent."));
  EXPECT_TRUE(statusLines()[1].contains(QStringLiteral("left intact"))) << statusLines()[1].toStdString();
}

TEST_F(MailerFormTest, TheAttachmentDialogWantsAnExistingFile) {
  // chooseNext sets what the fake dialog returns; nullopt is a cancelled dialog, which leaves the
  // field unchanged.
  dialogs.chooseNext(std::string("/some/where/file.mht"));
  click("btnAttachment");
  EXPECT_EQ(text("ledAttachment"), "/some/where/file.mht");
  dialogs.chooseNext(std::nullopt);
  click("btnAttachment");
  EXPECT_EQ(text("ledAttachment"), "/some/where/file.mht");
  // The second dialog asks for an existing file and opens at the path already in the field.
  ASSERT_EQ(dialogs.fileDialogs.size(), 2u);
  EXPECT_EQ(dialogs.fileDialogs[1].kind, "existing");
  EXPECT_EQ(dialogs.fileDialogs[1].shown.fileName, "/some/where/file.mht");
}

// "Send Page": the page in the pane goes out as the archive that was saved for it.
TEST_F(MailerFormTest, SendPageMailsThePaneAsItsSavedArchive) {
  // The title's &amp; must show as a plain & in the label. The subject typed before SendPage is
  // kept, while the body starts empty.
  LoopbackHttpServer web;
  web.setPage("/page.html", "<html><head><title>Fish &amp; Chips</title></head><body>Hello</body></html>");
  LoopbackSmtpServer peer;
  BrowserControl pane;
  pane.Navigate(web.url("/page.html"));
  ASSERT_TRUE(waitUntil([&] { return pane.Document() != nullptr; }));
  const std::string mailPage = temp.filePath(QStringLiteral("mailpage.mht")).toStdString();
  type("ledSubject", "kept between sends");

  bool checked = false;
  whenShown([&] {
    EXPECT_TRUE(form->isModal());
    EXPECT_EQ(control<QPlainTextEdit>("Body")->toPlainText().toStdString(), "");
    EXPECT_EQ(text("ledAttachment"), mailPage);
    EXPECT_EQ(control<QLabel>("UrlLabel")->text().toStdString(), "Fish & Chips");
    EXPECT_EQ(text("ledSubject"), "kept between sends");
    fillFor(peer);
    click("btnSendMail");
    checked = true;
    click("CloseButton");
  });
  // SendPage saves the pane to mailPage, then shows the form modally; whenShown sends from inside
  // that loop and closes the form.
  form->SendPage(pane, mailPage);
  EXPECT_TRUE(checked);
  const std::vector<ReceivedMail> got = peer.received();
  ASSERT_EQ(got.size(), 1u);
  const ParsedMail mail = ParseMail(got[0].data);
  ASSERT_EQ(mail.attachments.size(), 1u);
  EXPECT_EQ(mail.attachments[0].name, "mailpage.mht");
  // The attachment is exactly the archive saved on disk, and it holds the page's body text.
  EXPECT_EQ(mail.attachments[0].bytes, readBytes(mailPage));
  EXPECT_NE(mail.attachments[0].bytes.find("Hello"), std::string::npos);
}

// With nothing loaded, a message is shown and the window still opens. The old archive on disk is
// not touched, and the attachment field still points at its path.
TEST_F(MailerFormTest, SendPageWithNothingLoadedSaysSoAndOpensAnyway) {
  BrowserControl pane;
  const std::string mailPage = temp.filePath(QStringLiteral("mailpage.mht")).toStdString();
  writeBytes(mailPage, "old archive");
  bool opened = false;
  whenShown([&] {
    opened = true;
    click("CloseButton");
  });
  form->SendPage(pane, mailPage);
  EXPECT_TRUE(opened);
  EXPECT_EQ(dialogs.messages.front(), "Document not loaded");
  EXPECT_EQ(readBytes(mailPage), "old archive");
  EXPECT_EQ(text("ledAttachment"), mailPage);
}

}  // namespace
}  // namespace trawlix
