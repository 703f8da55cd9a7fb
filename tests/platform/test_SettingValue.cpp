#include "platform/mail/MailSettings.h"
#include "platform/settings/SettingsStore.h"
#include "support/Files.h"

#include <gtest/gtest.h>

#include <QTemporaryDir>

#include <string>

namespace trawlix {
namespace {

using namespace test;

const SettingValue<bool> kFlag{"Typed", "Flag", true};
const SettingValue<int> kDays{"Typed", "Days", 90, [](const int &days) { return days > 0; }};

// A settings file of its own, written by hand as a user would.
class TypedSettingsTest : public ::testing::Test {
protected:
  QTemporaryDir temp;
  std::string folder = temp.path().toStdString() + "/config/trawlix";
  SettingsStore store{folder};
  std::string error;

  void writeFile(const std::string &text) {
    ASSERT_TRUE(store.createEntry(error)) << error;
    writeBytes(store.filePath(), text);
  }
};

TEST_F(TypedSettingsTest, StoredTextsReadTrimmedAndUnusableOnesKeepTheDefault) {
  EXPECT_TRUE(store.read(kFlag));
  EXPECT_EQ(store.read(kDays), 90);
  EXPECT_FALSE(store.entryExists());  // reading creates nothing

  const struct {
    std::string stored;
    bool flag;
    int days;
  } cases[] = {
      {"0", false, 90},
      {"1", true, 1},
      {"NO", false, 90},
      {"\"  Off \"", false, 90},
      // Blanks of any kind around a value, as the file's reader keeps them inside quotes.
      {"\"\xC2\xA0off\xE2\x80\x83\"", false, 90},
      {"\" 30\t\"", true, 30},
      {"maybe", true, 90},
      {"-3", true, 90},
      {"30 days", true, 90},
      {"\"\"", true, 90},
      // Unquoted commas make a list, read as the one text it was meant to be.
      {"1,5", true, 90},
  };
  // A file for each case: the settings reader keeps what it read of a file for as long as its
  // time stamp and size stay the same, and two cases can be written within one tick.
  int file = 0;
  for (const auto &c : cases) {
    SettingsStore one(folder, "case" + std::to_string(++file) + ".ini");
    ASSERT_TRUE(one.createEntry(error)) << error;
    writeBytes(one.filePath(), "[Typed]\nFlag=" + c.stored + "\nDays=" + c.stored + "\n");
    EXPECT_EQ(one.read(kFlag), c.flag) << c.stored;
    EXPECT_EQ(one.read(kDays), c.days) << c.stored;
  }
}

TEST_F(TypedSettingsTest, WrittenValuesReadBack) {
  ASSERT_TRUE(store.write(kFlag, false, error)) << error;
  ASSERT_TRUE(store.write(kDays, 7, error)) << error;
  EXPECT_FALSE(store.read(kFlag));
  EXPECT_EQ(store.read(kDays), 7);
  EXPECT_EQ(store.value("Typed", "Flag"), "false");
  EXPECT_EQ(modeOf(store.filePath()), 0600u);
}

TEST_F(TypedSettingsTest, AHostWrittenAsAListOrLeftEmptyKeepsItsDefault) {
  const ServiceHosts defaults;
  writeFile("[Hosts]\nHelp=a.example,b.example\nSets=\"  \"\nSuggest=\" s.example \"\n");
  const ServiceHosts hosts = store.readHosts();
  EXPECT_EQ(hosts.help, defaults.help);
  EXPECT_EQ(hosts.sets, defaults.sets);
  EXPECT_EQ(hosts.suggest, "s.example");
}

TEST_F(TypedSettingsTest, MailPortAndSecurityReadAsTheirTypes) {
  const struct {
    std::string port, security;
    int expectedPort;
    MailSecurity expectedSecurity;
  } cases[] = {
      {"587", "STARTTLS", 587, MailSecurity::StartTls},
      {"+465", "tls", 465, MailSecurity::Tls},
      {"65535", "None", 65535, MailSecurity::None},
      {"65536", "ssl", 25, MailSecurity::None},
      {"0", "", 25, MailSecurity::None},
      {"25x", "starttls!", 25, MailSecurity::None},
      {"", "TLS", 25, MailSecurity::Tls},
  };
  const MailIni ini(folder);
  ASSERT_TRUE(store.createEntry(error)) << error;  // the folder
  for (const auto &c : cases) {
    writeBytes(ini.path(),
               "[Connection]\r\nPort=" + c.port + "\r\nSecurity=" + c.security + "\r\n");
    const MailSettings read = ini.GetMailInfo();
    EXPECT_EQ(read.Port, c.expectedPort) << c.port;
    EXPECT_EQ(read.Security, c.expectedSecurity) << c.security;
  }
}

}  // namespace
}  // namespace trawlix
