/*
 * Tests three path helpers. SwapExtension replaces everything from a name's first dot.
 * WithDefaultExtension adds an extension only to a path with no dot anywhere. FolderOf keeps what
 * comes before the last slash.
 */
#include "text/FileNames.h"

#include <gtest/gtest.h>

namespace trawlix {
namespace {

struct NameCase {
  std::string in;
  std::string ext;
  std::string out;
};

TEST(FileNames, SwapExtensionCutsAtTheFirstDot) {
  // "page.old.htm" loses ".old" too, and ".hidden" keeps nothing but the new extension because its
  // only dot comes first.
  const NameCase cases[] = {
      {"page.old.htm", ".htm", "page.htm"},
      {"page.mht", ".htm", "page.htm"},
      {"page", ".htm", "page"},  // no extension is added
      {".hidden", ".htm", ".htm"},
      {"page.", ".htm", "page.htm"},
      {"", ".htm", ""},
  };
  for (const NameCase &c : cases) EXPECT_EQ(SwapExtension(c.in, c.ext), c.out) << c.in;
}

TEST(FileNames, DefaultExtensionOnlyWhenThereIsNoDotAnywhere) {
  // A dot in a folder name is enough to stop the extension being added, whether the separators are
  // backslashes or slashes.
  const NameCase cases[] = {
      {"C:\\files\\page", ".mht", "C:\\files\\page.mht"},
      {"C:\\my.files\\page", ".mht", "C:\\my.files\\page"},
      {"/home/u/my.files/page", ".mht", "/home/u/my.files/page"},
      {"/home/u/page", ".mht", "/home/u/page.mht"},
      {"/home/u/page.html", ".mht", "/home/u/page.html"},
      {"/home/u/page", ".htm", "/home/u/page.htm"},
  };
  for (const NameCase &c : cases) EXPECT_EQ(WithDefaultExtension(c.in, c.ext), c.out) << c.in;
}

TEST(FileNames, FolderOfAPath) {
  // A file at the root keeps "/" as its folder, and a bare name gives an empty folder.
  EXPECT_EQ(FolderOf("/home/u/saved/page.mht"), "/home/u/saved");
  EXPECT_EQ(FolderOf("/page.mht"), "/");
  EXPECT_EQ(FolderOf("page.mht"), "");
}

}  // namespace
}  // namespace trawlix
