#include "platform/files/ImportFile.h"

#include "platform/files/TextFile.h"
#include "support/Files.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace trawlix {
namespace {

// A file to import is read only up to its cap: one byte more is refused, and so is a device that
// never ends, before it fills the memory.
TEST(ImportFile, ReadsUpToTheCapAndRefusesMore) {
  QTemporaryDir dir;
  const std::string path = dir.path().toStdString() + "/list.ris";
  test::writeBytes(path, std::string(2u << 20, 'x'));
  EXPECT_EQ(ReadImportFile(path, 2u << 20).size(), 2u << 20);
  const struct {
    std::string path;
    std::size_t cap;
    std::string error;
  } cases[] = {
      {path, (2u << 20) - 1, "The file " + path + " is larger than 1 MiB, too large to import"},
      {"/dev/zero", 1u << 20, "The file /dev/zero is larger than 1 MiB, too large to import"},
      {dir.path().toStdString() + "/none", 1u << 20,
       "Cannot read " + dir.path().toStdString() + "/none: No such file or directory"},
  };
  for (const auto &c : cases) {
    try {
      ReadImportFile(c.path, c.cap);
      ADD_FAILURE() << c.path << " was read";
    } catch (const FileError &e) {
      EXPECT_EQ(std::string(e.what()), c.error);
    }
  }
}

}  // namespace
}  // namespace trawlix
