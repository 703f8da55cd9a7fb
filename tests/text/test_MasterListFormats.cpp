// The master list's exports and imports: read back by readers that share no code with ours
// (Python's json with a CSL-JSON schema, html.parser, a RIS line checker), round trips through
// our own readers, and files made to hurt.
#include "text/MasterListFormats.h"

#include "support/Files.h"

#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace trawlix {
namespace {

// Noon of a day on the user's calendar, which every reader gives back as that day.
std::int64_t noon(int year, int month, int day) {
  std::tm tm{};
  tm.tm_year = year - 1900;
  tm.tm_mon = month - 1;
  tm.tm_mday = day;
  tm.tm_hour = 12;
  tm.tm_isdst = -1;
  return static_cast<std::int64_t>(std::mktime(&tm));
}

MasterListRow row(std::string title, std::string url, std::string description, std::int64_t added) {
  MasterListRow r;
  r.title = std::move(title);
  r.url = std::move(url);
  r.description = std::move(description);
  r.added = added;
  return r;
}

// Rows with every kind of text a format must carry: quotes, markup, ampersands, backslashes,
// tabs, non-ASCII from three scripts and beyond the first plane, and a row with no date.
const std::vector<MasterListRow> &hardRows() {
  static const std::vector<MasterListRow> rows{
      row("Caf\xC3\xA9 \"quoted\" <b>bold</b> & co", "https://a.test/?q=1&r=\"2\"",
          "tab\there, back\\slash, \xE4\xB8\xAD\xE6\x96\x87 \xF0\x9D\x84\x9E", noon(2026, 3, 14)),
      row("Plain", "http://b.test/path#frag", "", noon(2025, 12, 31)),
      row("\xD0\x9F\xD1\x80\xD0\xB8\xD0\xB2\xD0\xB5\xD1\x82 'single'", "file:///tmp/a%20b.html",
          "described", 0),
  };
  return rows;
}

std::string json(const std::string &text) {
  std::string out = "\"";
  for (const char c : text) {
    if (c == '"' || c == '\\') out += '\\';
    if (c == '\t') {
      out += "\\t";
      continue;
    }
    out += c;
  }
  return out + "\"";
}

TEST(MasterListFormats, IndependentReadersGetEveryRowBack) {
  QTemporaryDir dir;
  const std::string base = dir.path().toStdString() + "/";
  test::writeBytes(base + "list.ris", MasterListExport(hardRows(), ListFormat::Ris));
  test::writeBytes(base + "list.json", MasterListExport(hardRows(), ListFormat::CslJson));
  test::writeBytes(base + "list.html", MasterListExport(hardRows(), ListFormat::Bookmarks));
  std::string expected = "[";
  for (const MasterListRow &r : hardRows()) {
    const CalendarDate d = LocalDateOf(r.added);
    expected += std::string(expected.size() > 1 ? "," : "") + "{\"title\":" + json(r.title) +
                ",\"url\":" + json(r.url) + ",\"description\":" + json(r.description) +
                ",\"date\":" +
                (r.added > 0 ? "[" + std::to_string(d.year) + "," + std::to_string(d.month) + "," +
                                   std::to_string(d.day) + "]"
                             : std::string("null")) +
                "}";
  }
  test::writeBytes(base + "expected.json", expected + "]");

  const std::string script =
      (std::filesystem::path(__FILE__).parent_path() / "check_list_exports.py").string();
  QProcess python;
  python.start("/usr/bin/python3",
               {QString::fromStdString(script), QString::fromStdString(base + "list.ris"),
                QString::fromStdString(base + "list.json"),
                QString::fromStdString(base + "list.html"),
                QString::fromStdString(base + "expected.json")});
  ASSERT_TRUE(python.waitForFinished(60000));
  EXPECT_EQ(python.exitCode(), 0) << python.readAllStandardOutput().toStdString()
                                  << python.readAllStandardError().toStdString()
                                  << " (python3-jsonschema comes with scripts/setup.sh)";
}

TEST(MasterListFormats, RisHasTheFieldsReferenceManagersRead) {
  const std::string ris = MasterListRis({row("Title", "http://a.test/", "About\r\nit", noon(2026, 3, 14))});
  EXPECT_EQ(ris,
            "TY  - ELEC\r\nTI  - Title\r\nUR  - http://a.test/\r\nAB  - About  it\r\n"
            "Y2  - 2026/03/14/\r\nDA  - 2026/03/14/\r\nER  - \r\n\r\n");
  // A byte that is no UTF-8 cannot break a JSON reader.
  EXPECT_NE(MasterListCslJson({row("bad \xFF byte", "http://a.test/", "", 0)})
                .find("\"bad \xEF\xBF\xBD byte\""),
            std::string::npos);
}

// Ours out, ours in: the same rows, dates and texts, through each format that imports.
TEST(MasterListFormats, BookmarksAndRisRoundTrip) {
  std::vector<MasterListRow> rows = hardRows();
  rows[0].description = "line one\nline two";  // a bookmark keeps line breaks; RIS cannot
  const ImportedRows bookmarks = ReadListFile(MasterListBookmarks(rows));
  ASSERT_EQ(bookmarks.rows, rows);
  for (std::size_t i = 0; i < rows.size(); ++i) EXPECT_EQ(bookmarks.rows[i].added, rows[i].added);

  const ImportedRows ris = ReadListFile(MasterListRis(hardRows()));
  ASSERT_EQ(ris.rows, hardRows());
  for (std::size_t i = 0; i < rows.size(); ++i)
    EXPECT_EQ(LocalDateOf(ris.rows[i].added).day, LocalDateOf(hardRows()[i].added).day);
}

// The user's time zone for one test: set through TZ and put back afterwards.
class ZoneForTest {
public:
  explicit ZoneForTest(const char *zone) {
    if (const char *old = std::getenv("TZ")) old_ = old;
    setenv("TZ", zone, 1);
    tzset();
  }
  ~ZoneForTest() {
    if (old_)
      setenv("TZ", old_->c_str(), 1);
    else
      unsetenv("TZ");
    tzset();
  }

private:
  std::optional<std::string> old_;
};

// A RIS date becomes noon of that day on the user's clock, in zones a whole, half or three
// quarters of an hour from UTC, and on the days their clocks change (once just after noon). The
// zones are POSIX rules, so no zone files are needed.
TEST(MasterListFormats, RisDatesAreNoonOfTheirDayInEveryZone) {
  struct Case {
    const char *zone;
    int year, month, day;
  };
  const Case cases[] = {
      {"UTC0", 2026, 3, 14},
      {"CET-1CEST,M3.5.0,M10.5.0/3", 2026, 3, 29},   // Berlin, clocks forward at 2:00
      {"CET-1CEST,M3.5.0,M10.5.0/3", 2026, 10, 25},  // and back at 3:00
      {"EST5EDT,M3.2.0,M11.1.0", 2026, 3, 8},
      {"EST5EDT,M3.2.0,M11.1.0", 1969, 12, 31},      // before 1970
      {"<+1030>-10:30<+11>-11,M10.1.0,M4.1.0", 2026, 4, 5},  // Lord Howe, half an hour back
      {"XST-2XDT-3,M3.5.0/13,M10.5.0/3", 2026, 3, 29},  // clocks forward at 13:00, after noon
      {"<+0545>-5:45", 2024, 2, 29},
      {"<-1130>11:30", 2025, 12, 31},
      {"CET-1CEST,M3.5.0,M10.5.0/3", 2026, 2, 30},  // a day past the month counts on, as mktime
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(std::string(c.zone) + " " + std::to_string(c.year) + "-" +
                 std::to_string(c.month) + "-" + std::to_string(c.day));
    const ZoneForTest zone(c.zone);
    char date[32];
    std::snprintf(date, sizeof date, "%04d/%02d/%02d/", c.year, c.month, c.day);
    const ImportedRows read = ReadListFile(
        "TY  - ELEC\r\nTI  - T\r\nUR  - http://a.test/\r\nY2  - " + std::string(date) +
        "\r\nER  - \r\n");
    ASSERT_EQ(read.rows.size(), 1u);
    EXPECT_EQ(read.rows[0].added, noon(c.year, c.month, c.day));
    const std::time_t t = static_cast<std::time_t>(read.rows[0].added);
    std::tm local{};
    ASSERT_NE(localtime_r(&t, &local), nullptr);
    EXPECT_EQ(local.tm_hour, 12);
    EXPECT_EQ(local.tm_min, 0);
  }
}

// A file as Firefox writes it: nested folders flattened, folder descriptions and headings not
// taken for a bookmark's, bookmarklets and internal places left out, references decoded.
TEST(MasterListFormats, ReadsAFirefoxBookmarkFile) {
  const std::string file =
      "\xEF\xBB\xBF<!DOCTYPE NETSCAPE-Bookmark-file-1>\n"
      "<!-- This is an automatically generated file.\n     DO NOT EDIT! -->\n"
      "<META HTTP-EQUIV=\"Content-Type\" CONTENT=\"text/html; charset=UTF-8\">\n"
      "<meta http-equiv=\"Content-Security-Policy\" content=\"default-src 'self'; script-src 'none'\">\n"
      "<TITLE>Bookmarks</TITLE>\n<H1>Bookmarks Menu</H1>\n\n<DL><p>\n"
      "    <DT><H3 ADD_DATE=\"1700000000\" LAST_MODIFIED=\"1700000001\">Research</H3>\n"
      "    <DD>a folder's own description\n"
      "    <DL><p>\n"
      "        <DT><A HREF=\"https://a.test/?x=1&amp;y=2\" ADD_DATE=\"1700000100\" "
      "ICON=\"data:image/png;base64,AAA=\">Caf&#233; &amp; <i>friends</i></A>\n"
      "        <DD>It&#39;s &quot;good&quot; &#x4E2D;\n"
      "        <DT><A HREF=\"javascript:alert(1)\">Bookmarklet</A>\n"
      "        <DD>not a page\n"
      "        <DT><A HREF=\"place:sort=8&maxResults=10\">Recent Tags</A>\n"
      "    </DL><p>\n"
      "    <DT><A HREF=\"http://b.test/\" ADD_DATE=\"1700000200\">B</A>\n"
      "</DL><p>\n";
  const ImportedRows read = ReadListFile(file);
  ASSERT_EQ(read.rows.size(), 2u);
  EXPECT_EQ(read.rows[0].url, "https://a.test/?x=1&y=2");
  EXPECT_EQ(read.rows[0].title, "Caf\xC3\xA9 & friends");
  EXPECT_EQ(read.rows[0].description, "It's \"good\" \xE4\xB8\xAD");
  EXPECT_EQ(read.rows[0].added, 1700000100);
  EXPECT_EQ(read.rows[1], row("B", "http://b.test/", "", 0));
  EXPECT_EQ(read.skipped, 2u);
}

std::string nested(int depth) {
  std::string file = "<!DOCTYPE NETSCAPE-Bookmark-file-1>\n";
  for (int i = 0; i < depth; ++i) file += "<DT><H3>f</H3><DL><p>\n";
  file += "<DT><A HREF=\"http://deep.test/\">deep</A>\n";
  for (int i = 0; i < depth; ++i) file += "</DL><p>\n";
  return file;
}

std::string manyBookmarks(std::size_t count) {
  std::string file = "<!DOCTYPE NETSCAPE-Bookmark-file-1>\n<DL><p>\n";
  for (std::size_t i = 0; i < count; ++i)
    file += "<DT><A HREF=\"http://m.test/" + std::to_string(i) + "\">m</A>\n";
  return file + "</DL>\n";
}

// Files made to hurt: each gives a clear reason and no rows at all.
TEST(MasterListFormats, HostileFilesAreRefusedWithTheirReason) {
  struct Case {
    const char *name;
    std::string bytes;
    std::string reason;
  };
  const std::vector<Case> cases{
      {"empty", "", "The file is neither a bookmark file nor a RIS file"},
      {"some other HTML", "<html><a href=\"http://a.test/\">a</a></html>",
       "The file is neither a bookmark file nor a RIS file"},
      {"binary", std::string("\x00\x01\x02TY  - ELEC", 13),
       "The file is neither a bookmark file nor a RIS file"},
      {"tag never closed", "<!DOCTYPE NETSCAPE-Bookmark-file-1><DL><DT><A HREF=\"http://a.test/",
       "The bookmark file ends inside a tag"},
      {"comment never closed", "<!DOCTYPE NETSCAPE-Bookmark-file-1><!-- ...",
       "The bookmark file ends inside a comment"},
      {"folders 10000 deep", nested(10000), "The bookmark file nests folders more than 100 deep"},
      {"too many bookmarks", manyBookmarks(kMaxImportRows + 1),
       "The file holds more than 100000 pages, more than the master list takes at once"},
      {"huge", "<!DOCTYPE NETSCAPE-Bookmark-file-1>" + std::string(kMaxImportBytes, ' '),
       "The file is larger than 64 MiB, too large to import"},
      {"RIS without ER", "TY  - ELEC\r\nUR  - http://a.test/\r\n",
       "The RIS file ends inside a record: its last ER line is missing"},
      {"RIS record inside a record", "TY  - ELEC\nTY  - ELEC\nER  - \n",
       "The RIS file has a record without ER before line 2"},
      {"RIS text between records", "TY  - ELEC\nER  - \nhello there\n",
       "The file is not a RIS file: line 3 is no RIS field"},
      {"RIS field outside a record", "TY  - ELEC\nER  - \nUR  - http://a.test/\n",
       "The RIS file has a field outside a record at line 3"},
  };
  for (const Case &c : cases) {
    try {
      ReadListFile(c.bytes);
      ADD_FAILURE() << c.name << ": read without complaint";
    } catch (const ImportError &e) {
      EXPECT_EQ(std::string(e.what()), c.reason) << c.name;
    }
  }
  // Just within the bounds is fine.
  EXPECT_EQ(ReadListFile(nested(kMaxFolderDepth - 1)).rows.size(), 1u);
}

// Texts built to make a reader go back over them (references never closed, tags never ending
// in a title, RIS lines that continue a field) are read in one pass: a reader that went back
// would not finish these within the suite's time limit.
TEST(MasterListFormats, TextsMadeToSlowAReaderAreReadInOnePass) {
  const std::size_t size = 8u << 20;
  std::string title;
  title.reserve(size);
  while (title.size() < size) title += "&&#x&amp<i>";
  const ImportedRows bookmarks = ReadListFile("<!DOCTYPE NETSCAPE-Bookmark-file-1><DT><A HREF=\"http://a.test/\">" +
                                              title + "</A>");
  ASSERT_EQ(bookmarks.rows.size(), 1u);
  EXPECT_TRUE(bookmarks.rows[0].title.starts_with("&&#x&"));

  std::string ris = "TY  - ELEC\nUR  - http://a.test/\nAB  - start\n";
  while (ris.size() < size) ris += "more words of the same abstract\n";
  const ImportedRows read = ReadListFile(ris + "ER  - \n");
  ASSERT_EQ(read.rows.size(), 1u);
  EXPECT_GT(read.rows[0].description.size(), size - 100);
}

}  // namespace
}  // namespace trawlix
