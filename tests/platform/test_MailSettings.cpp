/*
 * Tests MailIni, which reads and writes the mail settings file, each test in a fresh temporary
 * folder. The cases cover the fallback values when the file is missing, the exact bytes written
 * and their round trip, lenient reading of hand-written files, line breaks inside values, a
 * password that can no longer be unsealed, and a folder that cannot be created. Saving creates the
 * nested folder, but reading never does.
 */
#include "platform/mail/MailSettings.h"
#include "platform/secrets/SecretBox.h"
#include "platform/files/TextFile.h"
#include "support/Files.h"

#include <gtest/gtest.h>

#include <QTemporaryDir>

namespace trawlix {
namespace {

using namespace test;

// Members are built in declaration order, so temp exists before folder takes its path, and folder
// is set before ini is bound to it. The two extra folder levels do not exist at the start.
class MailIniTest : public ::testing::Test {
protected:
  QTemporaryDir temp;
  std::string folder = temp.path().toStdString() + "/config/trawlix";
  MailIni ini{folder};
};

// The fallback texts, port 25 and no security are what GetMailInfo returns for each key it cannot
// find.
TEST_F(MailIniTest, MissingFileGivesTheDefaultTextsAndThePlainConnection) {
  EXPECT_FALSE(ini.exists());
  const MailSettings s = ini.GetMailInfo();
  EXPECT_EQ(s.MailTo, "getting mail to failed");
  EXPECT_EQ(s.MyMailAddress, "getting my to failed");
  EXPECT_EQ(s.MySMPTServer, "getting smpt failed");
  EXPECT_EQ(s.CarbonCopies, "getting recipient failed");
  EXPECT_EQ(s.Port, 25);
  EXPECT_EQ(s.Security, MailSecurity::None);
  EXPECT_EQ(s.User, "");
  EXPECT_EQ(s.Password, "");
  EXPECT_FALSE(exists(folder));  // reading creates nothing
}

TEST_F(MailIniTest, WritesSectionsInOrderWithCrLfAndReadsThemBack) {
  MailSettings s;
  s.MailTo = "to@example.test";
  s.MyMailAddress = "me@example.test";
  s.MySMPTServer = "mail.example.test";
  s.CarbonCopies = "a@example.test, b@example.test";
  s.Port = 587;
  s.Security = MailSecurity::StartTls;
  s.User = "me";
  s.Password = "pa55=word";
  ini.SaveMailInfo(s);

  const std::string bytes = readBytes(ini.path());
  // Sections come in a fixed order, each line ends in CR LF, and the password is written in sealed
  // form. Only the sealed prefix is compared, because the rest is the sealed text. The '=' inside
  // "pa55=word" checks that a value is split only at its first '='.
  const std::string head =
      "[MailToSection]\r\nMailTo=to@example.test\r\n"
      "[MyMailSection]\r\nMyMailAddress=me@example.test\r\n"
      "[SMPT Section]\r\nMySMPTServer=mail.example.test\r\n"
      "[RecipientSection]\r\nCarbonCopies=a@example.test, b@example.test\r\n"
      "[Connection]\r\nPort=587\r\nSecurity=STARTTLS\r\nUser=me\r\nPassword=sealed:v1:";
  EXPECT_EQ(bytes.substr(0, head.size()), head);
  EXPECT_EQ(bytes.find("pa55"), std::string::npos);
  EXPECT_EQ(modeOf(ini.path()), 0600u);

  const MailSettings back = ini.GetMailInfo();
  EXPECT_EQ(back.MailTo, s.MailTo);
  EXPECT_EQ(back.MyMailAddress, s.MyMailAddress);
  EXPECT_EQ(back.MySMPTServer, s.MySMPTServer);
  EXPECT_EQ(back.CarbonCopies, s.CarbonCopies);
  EXPECT_EQ(back.Port, 587);
  EXPECT_EQ(back.Security, MailSecurity::StartTls);
  EXPECT_EQ(back.User, "me");
  EXPECT_EQ(back.Password, "pa55=word");
}

// Files written in the original four-section layout, by hand or by other programs.
TEST_F(MailIniTest, ReadsOtherWritersFiles) {
  // None of the files has MyMailSection, so MyMailAddress always falls back. Section and key names
  // match whatever their case, and blanks around keys and values are trimmed. An empty
  // CarbonCopies value reads as empty, not as the fallback text. A port of 99999 gives 25, an
  // unknown security gives None, and comment lines and lines without a key are skipped.
  struct Case {
    const char *name;
    std::string file;
    std::string mailTo, server, cc;
    int port;
    MailSecurity security;
  };
  const Case cases[] = {
      {"original layout, LF only", "[MailToSection]\nMailTo=x@y.test\n[SMPT Section]\nMySMPTServer=smtp.y.test\n",
       "x@y.test", "smtp.y.test", "getting recipient failed", 25, MailSecurity::None},
      {"case and blanks", "[mailtosection]\r\n  mailto =  x@y.test \r\n[smpt section]\r\nMYSMPTSERVER=h\r\n"
       "[RecipientSection]\r\nCarbonCopies=\r\n[Connection]\r\nSecurity=tls\r\nPort=465\r\n",
       "x@y.test", "h", "", 465, MailSecurity::Tls},
      {"bad port and unknown security", "[Connection]\nPort=99999\nSecurity=SSLv2\n; comment\nnonsense\n",
       "getting mail to failed", "getting smpt failed", "getting recipient failed", 25, MailSecurity::None},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    std::string reason;
    // Called on every pass, so it must also succeed when the folder already exists.
    ASSERT_TRUE(MakePrivateFolder(folder, reason)) << reason;
    writeBytes(ini.path(), c.file);
    const MailSettings s = ini.GetMailInfo();
    EXPECT_EQ(s.MailTo, c.mailTo);
    EXPECT_EQ(s.MyMailAddress, "getting my to failed");
    EXPECT_EQ(s.MySMPTServer, c.server);
    EXPECT_EQ(s.CarbonCopies, c.cc);
    EXPECT_EQ(s.Port, c.port);
    EXPECT_EQ(s.Security, c.security);
  }
}

// Each CR and LF is written as a blank, so "\r\n" becomes two blanks and the injected section
// stays inside MailTo. Port keeps its fallback of 25.
TEST_F(MailIniTest, ALineBreakInAValueCannotAddAKey) {
  MailSettings s;
  s.MailTo = "a@b.test\r\n[Connection]\r\nPort=1";
  ini.SaveMailInfo(s);
  EXPECT_EQ(ini.GetMailInfo().Port, 25);
  EXPECT_EQ(ini.GetMailInfo().MailTo, "a@b.test  [Connection]  Port=1");
}

// Deleting master.key leaves the sealed password unopenable, and reading gives an empty password
// rather than an error.
TEST_F(MailIniTest, APasswordSealedUnderAnotherKeyReadsAsEmpty) {
  MailSettings s;
  s.Password = "secret";
  ini.SaveMailInfo(s);
  ASSERT_EQ(::unlink((folder + "/master.key").c_str()), 0);
  EXPECT_EQ(ini.GetMailInfo().Password, "");
}

// plainfile is a regular file, so no folder can be made under it, and the save throws FileError.
TEST_F(MailIniTest, AnUnwritableFolderIsAFileError) {
  writeBytes(temp.path().toStdString() + "/plainfile", "x");
  MailIni blocked(temp.path().toStdString() + "/plainfile/sub");
  EXPECT_THROW(blocked.SaveMailInfo(MailSettings{}), FileError);
}

}  // namespace
}  // namespace trawlix
