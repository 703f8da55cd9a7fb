// trawlix-cli export and import: the master list in the program's database of a fresh home goes
// out in each format and comes back the same, and a file that cannot be imported adds nothing.
#include "platform/store/ProgramDatabase.h"
#include "search/MasterList.h"
#include "support/CliProcess.h"
#include "support/Files.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <string>

namespace trawlix {
namespace {

// A home of its own: settings and data folders, so the user's own database is never touched.
struct Home {
  QTemporaryDir dir;
  // Builds a path inside the temporary folder; config and data are the two folders that cli points
  // the command at.
  std::string path(const char *name) const { return dir.path().toStdString() + "/" + name; }
  // The database the command opens under its XDG_DATA_HOME, so the test can open the same file
  // directly.
  std::string database() const { return path("data") + "/trawlix/" + ProgramDatabase::kFileName; }
  // Passes no standard input, this home's config folder and its XDG_DATA_HOME, so each Home's
  // commands read and write only inside that home.
  test::CliRun cli(const QStringList &args) const {
    return test::RunCli(args, {}, QString::fromStdString(path("config")),
                        {{QStringLiteral("XDG_DATA_HOME"), QString::fromStdString(path("data"))}});
  }
};

// One bookmark in a subfolder with a description and character references, a javascript: link, one
// other page, and a repeat of the first address under another title.
const char *const kFirefoxFile =
    "<!DOCTYPE NETSCAPE-Bookmark-file-1>\n"
    "<META HTTP-EQUIV=\"Content-Type\" CONTENT=\"text/html; charset=UTF-8\">\n"
    "<TITLE>Bookmarks</TITLE>\n<H1>Bookmarks Menu</H1>\n<DL><p>\n"
    "    <DT><H3>Reading</H3>\n    <DL><p>\n"
    "        <DT><A HREF=\"https://a.test/paper\" ADD_DATE=\"1700000000\">Caf&#233; paper</A>\n"
    "        <DD>On &lt;coffee&gt; &amp; sleep\n"
    "        <DT><A HREF=\"javascript:void(0)\">Bookmarklet</A>\n"
    "    </DL><p>\n"
    "    <DT><A HREF=\"http://b.test/\" ADD_DATE=\"1700086400\">B</A>\n"
    "    <DT><A HREF=\"https://a.test/paper\">The same paper again</A>\n"
    "</DL>\n";

TEST(CliMasterList, ImportsBookmarksAndExportsEachFormatThatComesBackTheSame) {
  Home home;
  test::writeBytes(home.path("firefox.html"), kFirefoxFile);
  const test::CliRun imported = home.cli({"import", QString::fromStdString(home.path("firefox.html"))});
  ASSERT_EQ(imported.status, 0) << imported.err;
  EXPECT_EQ(imported.out,
            "Imported 2 pages; left out 1 already on the list and 1 that are no web pages.\n");
  {
    // Opened inside a block, so this handle is closed before the following commands run against
    // the same file.
    ProgramDatabase db(home.database());
    const MasterList list(&db);
    // The title's character reference comes back as UTF-8 and the description's entities are
    // decoded. The page without a DD line gets an empty description, and the repeat keeps the
    // first title.
    ASSERT_EQ(list.rows(), (std::vector<MasterListRow>{
                               {"Caf\xC3\xA9 paper", "https://a.test/paper", "On <coffee> & sleep"},
                               {"B", "http://b.test/", ""}}));
    // The ADD_DATE attribute is stored unchanged as the row's added value.
    EXPECT_EQ(list.rows()[0].added, 1700000000);
  }

  const test::CliRun ris = home.cli({"export", "--format", "ris"});
  ASSERT_EQ(ris.status, 0) << ris.err;
  // RIS uses CRLF line ends and two-letter tags; the single find checks that the first record's
  // fields appear in this order.
  EXPECT_NE(ris.out.find("TY  - ELEC\r\nTI  - Caf\xC3\xA9 paper\r\nUR  - https://a.test/paper\r\n"
                         "AB  - On <coffee> & sleep\r\n"),
            std::string::npos)
      << ris.out;
  const test::CliRun json = home.cli({"export", "--format", "csl-json"});
  ASSERT_EQ(json.status, 0) << json.err;
  EXPECT_NE(json.out.find("\"type\": \"webpage\""), std::string::npos) << json.out;

  // Each importable format, written to a file and read into an empty home: the same rows.
  for (const char *format : {"bookmarks", "ris"}) {
    SCOPED_TRACE(format);
    const std::string file = home.path(format);
    // With --out the export goes to the file and standard output stays empty.
    const test::CliRun written = home.cli({"export", "--format", format, "--out",
                                           QString::fromStdString(file)});
    ASSERT_EQ(written.status, 0) << written.err;
    EXPECT_EQ(written.out, "");
    // A fresh home for each format, so the import meets no rows from earlier passes that it could
    // skip as already on the list.
    Home empty;
    const test::CliRun again = empty.cli({"import", QString::fromStdString(file)});
    ASSERT_EQ(again.status, 0) << again.err;
    // The csl-json export of the first home is the reference, so each format must carry every
    // field that csl-json shows.
    EXPECT_EQ(empty.cli({"export", "--format", "csl-json"}).out, json.out);
  }
}

// A hostile file, a database another Trawlix holds, a bad command: a clear message, nothing
// added.
TEST(CliMasterList, AFileThatCannotBeImportedAddsNothing) {
  Home home;
  // One record is imported first, so before holds a non-empty list that each failing import below
  // must leave exactly as it is.
  test::writeBytes(home.path("one.ris"), "TY  - ELEC\r\nTI  - One\r\nUR  - http://one.test/\r\nER  - \r\n");
  ASSERT_EQ(home.cli({"import", QString::fromStdString(home.path("one.ris"))}).status, 0);
  const std::string before = home.cli({"export", "--format", "ris"}).out;

  std::string deep = "<!DOCTYPE NETSCAPE-Bookmark-file-1>\n";
  // Each line opens a DL that is never closed, so the folders nest 10000 deep, beyond the limit of
  // 100 named in the expected message.
  for (int i = 0; i < 10000; ++i) deep += "<DL><p><DT><A HREF=\"http://x.test/" + std::to_string(i) + "\">x</A>\n";
  test::writeBytes(home.path("deep.html"), deep);
  // The first record is complete and the second lacks its ER line. The check at the end expects
  // neither record to be added: the whole file is refused.
  test::writeBytes(home.path("cut.ris"),
                   "TY  - ELEC\r\nUR  - http://two.test/\r\nER  - \r\nTY  - ELEC\r\nUR  - http://three.test/\r\n");
  struct Case {
    const char *name;
    QStringList args;
    int status;
    std::string err;
  };
  const std::vector<Case> cases{
      {"nested 10000 deep", {"import", QString::fromStdString(home.path("deep.html"))}, 1,
       "trawlix-cli: nothing was imported: The bookmark file nests folders more than 100 deep\n"},
      {"a record cut short", {"import", QString::fromStdString(home.path("cut.ris"))}, 1,
       "trawlix-cli: nothing was imported: The RIS file ends inside a record: its last ER line "
       "is missing\n"},
      {"no such file", {"import", QString::fromStdString(home.path("none.html"))}, 1,
       "trawlix-cli: nothing was imported: Cannot read " + home.path("none.html") +
           ": No such file or directory\n"},
  };
  // Standard error is compared whole: the same prefix, then the reason, which for a missing file
  // ends with the system's error text.
  for (const Case &c : cases) {
    const test::CliRun run = home.cli(c.args);
    EXPECT_EQ(run.status, c.status) << c.name;
    EXPECT_EQ(run.err, c.err) << c.name;
  }
  const test::CliRun badFormat = home.cli({"export", "--format", "xml"});
  // An unknown export format is a usage error with status 2, not a failure with status 1.
  EXPECT_EQ(badFormat.status, 2);
  EXPECT_TRUE(badFormat.err.starts_with("trawlix-cli: unknown format xml\n")) << badFormat.err;

  // A running Trawlix holds the database: told so, nothing imported into a list in memory.
  test::writeBytes(home.path("two.ris"), "TY  - ELEC\r\nUR  - http://two.test/\r\nER  - \r\n");
  {
    // This handle holds the database for the whole block, so the import below must find it in use.
    // persistent() must be true, or the test would not be holding the file at all.
    ProgramDatabase running(home.database());
    ASSERT_TRUE(running.persistent()) << running.problem();
    const test::CliRun held = home.cli({"import", QString::fromStdString(home.path("two.ris"))});
    EXPECT_EQ(held.status, 1);
    EXPECT_NE(held.err.find("another running copy of Trawlix is using it"), std::string::npos)
        << held.err;
  }
  // Runs after the block has closed the held handle: the export must equal the one taken before
  // any failing import.
  EXPECT_EQ(home.cli({"export", "--format", "ris"}).out, before);
}

}  // namespace
}  // namespace trawlix
