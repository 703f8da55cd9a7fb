/*
 * Tests the mail window as the main window opens it: start-up reading of mail.ini into the shared
 * state, the menu item, and the Send Page button. The mail window runs modally, so whileOpen arms
 * a timer before the triggering call; the timer checks the window once it is visible, then clicks
 * its Close button, which ends the modal run and lets the test go on.
 */
#include "MainWindowFixture.h"
#include "peers/LoopbackHttpServer.h"
#include "platform/mail/MailSettings.h"
#include "support/BrowserWait.h"
#include "support/Files.h"
#include "ui/mail/MailerForm.h"

#include <QDialog>

#include <functional>

namespace trawlix::test {
namespace {

// The mail window reached through the main window's commands.
class MailWiringTest : public MainWindowTest {
protected:
  // Looked up by object name under the main window; nullptr until the form exists.
  QDialog *mailer() { return window->findChild<QDialog *>(QStringLiteral("MailerForm")); }
  // Looks at the mail window once it is up, then closes it.
  void whileOpen(std::function<void(QDialog &)> look) {
    // Parented to the main window, so it is deleted with it. It fires every 10 ms, including
    // inside the modal loop.
    auto *timer = new QTimer(window.get());
    QObject::connect(timer, &QTimer::timeout, window.get(), [this, timer, look] {
      QDialog *form = mailer();
      // The form may not exist yet, or may not be visible yet; keep polling.
      if (form == nullptr || !form->isVisible()) return;
      // Stopped before look runs, so look runs only once.
      timer->stop();
      look(*form);
      control<QPushButton>(*form, "CloseButton")->click();
    });
    timer->start(10);
  }
};

// Settings saved before open() are the ones start-up reads. With no document loaded, the window
// still opens modally and shows the saved host, but a message is shown and no archive is written.
TEST_F(MailWiringTest, StartUpReadsMailIniAndTheMenuItemOpensTheWindowEvenWithNothingLoaded) {
  MailSettings saved;
  saved.MySMPTServer = "smtp.example.test";
  MailIni(settings.folder()).SaveMailInfo(saved);
  storeKey("key");
  open();
  EXPECT_EQ(state->mailSettings.MySMPTServer, "smtp.example.test");

  bool opened = false;
  whileOpen([&](QDialog &form) {
    opened = form.isModal();
    EXPECT_EQ(control<QLineEdit>(form, "ledHost")->text().toStdString(), "smtp.example.test");
  });
  find<QAction>("EmailPageMenuItem")->trigger();
  EXPECT_TRUE(opened);
  EXPECT_EQ(dialogs.messages, std::vector<std::string>{"Document not loaded"});
  EXPECT_FALSE(exists(file("mailpage.mht")));
}

TEST_F(MailWiringTest, SendPageSavesThePaneBesideTheProgramAndNamesIt) {
  LoopbackHttpServer web;
  web.setPage("/p.html", "<html><head><title>A Title</title></head><body>Text</body></html>");
  storeKey("key");
  open();
  pane().Navigate(web.url("/p.html"));
  ASSERT_TRUE(waitUntil([&] { return pane().Document() != nullptr; }));
  // The button is not visible, yet click() still runs its handler, which is what this test drives.
  EXPECT_FALSE(find<QPushButton>("SendpageButton")->isVisible());

  whileOpen([&](QDialog &form) {
    EXPECT_EQ(control<QLineEdit>(form, "ledAttachment")->text().toStdString(), file("mailpage.mht"));
    EXPECT_EQ(control<QLabel>(form, "UrlLabel")->text().toStdString(), "A Title");
  });
  find<QPushButton>("SendpageButton")->click();
  EXPECT_NE(readBytes(file("mailpage.mht")).find("Text"), std::string::npos);
  // Closing the window wrote the settings the run holds.
  EXPECT_TRUE(exists(settings.folder() + "/mail.ini"));
}

}  // namespace
}  // namespace trawlix::test
