/*
 * Tests that AccessKey::ReadKeyFile returns the first line of a file without its line break. It
 * must throw FileError for a line longer than kMaxKeyFileLine, for a device that never ends, and
 * for a missing file.
 */
#include "platform/files/TextFile.h"
#include "search/AccessKey.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <fstream>

namespace trawlix {
namespace {

TEST(KeyFile, ReadsOnlyTheFirstLineAndRefusesWhatCannotBeAKey) {
  QTemporaryDir dir;
  // A line of exactly kMaxKeyFileLine bytes is accepted, with or without a break; one byte more is
  // refused.
  const std::string longest(AccessKey::kMaxKeyFileLine, 'k');
  struct Case {
    const char *name;
    std::string content;
    const char *key;  // nullptr: refused
  };
  const Case cases[] = {
      {"crlf", "the-key\r\nsecond line\r\n", "the-key"},
      {"lf", "the-key\nsecond", "the-key"},
      {"no line break", "the-key", "the-key"},
      {"empty", "", ""},
      {"longest line", longest + "\n", longest.c_str()},
      {"longest line, no break", longest, longest.c_str()},
      {"one byte too long", longest + "k\n", nullptr},
  };
  for (const Case &c : cases) {
    const std::string path = dir.filePath(QString::fromUtf8(c.name)).toStdString();
    // Binary mode writes \r\n exactly as given.
    std::ofstream(path, std::ios::binary) << c.content;
    if (c.key) {
      EXPECT_EQ(AccessKey::ReadKeyFile(path).view(), c.key) << c.name;
    } else {
      EXPECT_THROW(AccessKey::ReadKeyFile(path), FileError) << c.name;
    }
  }
  // A device without end, and no file at all.
  EXPECT_THROW(AccessKey::ReadKeyFile("/dev/zero"), FileError);
  EXPECT_THROW(AccessKey::ReadKeyFile(dir.filePath(QStringLiteral("absent")).toStdString()),
               FileError);
}

}  // namespace
}  // namespace trawlix
