/*
 * Checks that a file that cannot be read makes ReadFileBytes throw FileError naming the file's
 * path.
 */
#include "platform/files/TextFile.h"

#include <QByteArray>

#include <gtest/gtest.h>

#include <string>

namespace trawlix {
namespace {

TEST(TextFile, AFileThatCannotBeReadNamesItself) {
  try {
    ReadFileBytes("/nonexistent/notes.rtf");
    FAIL() << "no error";
  } catch (const FileError &e) {
    EXPECT_NE(std::string(e.what()).find("/nonexistent/notes.rtf"), std::string::npos);
  }
}

}  // namespace
}  // namespace trawlix
