// Strict UTF-8 where text enters the search service: the repair itself (each maximal ill-formed
// part one U+FFFD, whole or in pieces), the service's reading of file text, and an overlong "/"
// in an indexed title and in a query, through the real service.

// Xapian's headers come before Qt's, whose keywords they would otherwise trip on.
#include "searchd/Text.h"

#include "searchd/SearchdFixture.h"
#include "search/GoogleSearchPort.h"
#include "text/Utf8Repair.h"

#include <gtest/gtest.h>

#include <string>

namespace trawlix {
namespace {

const std::string R = "\xEF\xBF\xBD";  // U+FFFD

struct RepairCase {
  const char *name;
  std::string bytes;
  std::string repaired;
};

// The cases of the Unicode standard's "U+FFFD substitution of maximal subparts".
const RepairCase kRepairs[] = {
    {"valid text", "caf\xC3\xA9 \xE4\xB8\xAD \xF0\x9F\x98\x80",
     "caf\xC3\xA9 \xE4\xB8\xAD \xF0\x9F\x98\x80"},
    {"overlong slash", "a\xC0\xAF" "b", "a" + R + R + "b"},
    {"overlong in three bytes", "a\xE0\x80\xAF" "b", "a" + R + R + R + "b"},
    {"overlong in four bytes", "a\xF0\x80\x80\xAF" "b", "a" + R + R + R + R + "b"},
    {"surrogate", "a\xED\xA0\x80" "b", "a" + R + R + R + "b"},
    {"past U+10FFFF", "a\xF4\x90\x80\x80" "b", "a" + R + R + R + R + "b"},
    {"no lead byte at all", "a\xF5\xFF" "b", "a" + R + R + "b"},
    {"cut short before a letter", "a\xE2\x82" "b", "a" + R + "b"},
    {"cut short at the end", "a\xF0\x9F\x98", "a" + R},
    {"stray continuation", "a\x80\xBF" "b", "a" + R + R + "b"},
    {"cut short then whole", "\xE2\x82\xE2\x82\xAC", R + "\xE2\x82\xAC"},
};

TEST(Utf8Repair, EachMaximalIllFormedPartIsOneReplacementCharacter) {
  for (const RepairCase &c : kRepairs) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(RepairUtf8(c.bytes), c.repaired);
    EXPECT_EQ(IsValidUtf8(c.bytes), c.bytes == c.repaired);
  }
}

TEST(Utf8Repair, InPiecesItRepairsAsWhole) {
  for (const RepairCase &c : kRepairs) {
    SCOPED_TRACE(c.name);
    // Cut anywhere, also inside a character, and byte by byte.
    for (std::size_t cut = 0; cut <= c.bytes.size(); ++cut) {
      Utf8StreamRepair stream;
      std::string out = stream.feed(std::string_view(c.bytes).substr(0, cut));
      out += stream.feed(std::string_view(c.bytes).substr(cut));
      out += stream.finish();
      EXPECT_EQ(out, c.repaired) << "cut at " << cut;
    }
    Utf8StreamRepair stream;
    std::string out;
    for (const char byte : c.bytes) out += stream.feed(std::string_view(&byte, 1));
    EXPECT_EQ(out + stream.finish(), c.repaired);
  }
}

TEST(CleanUtf8, BrokenUtf8IsRepairedAndTextWithoutUtf8IsReadAsLatin1) {
  const struct {
    const char *name;
    std::string bytes;
    std::string clean;
  } cases[] = {
      {"UTF-8 with an overlong slash", "caf\xC3\xA9 \xC0\xAF", "caf\xC3\xA9 " + R + R},
      {"only an overlong slash", "x \xC0\xAF y", "x " + R + R + " y"},
      {"a surrogate", "x\xED\xA0\x80", "x" + R + R + R},
      {"Latin-1", "caf\xE9 Stra\xDF" "e", "caf\xC3\xA9 Stra\xC3\x9F" "e"},
      {"control characters go", "a\x01" "b\x7F" "c\td", "abc\td"},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(searchd::CleanUtf8(c.bytes), c.clean);
  }
}

TEST(Utf8Service, AnOverlongSlashInATitleOrAQueryIsAReplacementCharacterNotASlash) {
  test::FixtureCorpus corpus;
  corpus.write("wapiti.html",
               "<html><head><title>Wapiti \xC0\xAF herds</title></head><body><p>The wapiti "
               "grazes.</p></body></html>");
  ASSERT_EQ(corpus.index().exitCode, 0);
  test::SearchdProcess service(corpus.db());
  const auto result = MakeGoogleSearchPort(false, service.endpoint(), nullptr)
                          ->doGoogleSearch("k", "wapiti", 0, 10, false, "", false, "", "", "");
  ASSERT_EQ(result->resultElements.size(), 1u);
  EXPECT_EQ(result->resultElements[0].title, "<b>Wapiti</b> " + R + R + " herds");

  // The query as the service reads it, echoed in the answer.
  const std::string envelope =
      "<?xml version=\"1.0\"?><SOAP-ENV:Envelope xmlns:SOAP-ENV=\"http://schemas.xmlsoap.org/"
      "soap/envelope/\" xmlns:ns1=\"urn:GoogleSearch\"><SOAP-ENV:Body><ns1:doGoogleSearch>"
      "<key>k</key><q>wapiti\xC0\xAF</q><start>0</start><maxResults>10</maxResults>"
      "<filter>false</filter></ns1:doGoogleSearch></SOAP-ENV:Body></SOAP-ENV:Envelope>";
  const test::HttpAnswer answer = test::HttpExchange(
      service.port(), "POST /search/beta2 HTTP/1.1\r\nContent-Length: " +
                          std::to_string(envelope.size()) + "\r\n\r\n" + envelope);
  EXPECT_EQ(answer.status, 200);
  EXPECT_NE(answer.body.find(">wapiti" + R + R + "</searchQuery>"), std::string::npos)
      << answer.body;
  EXPECT_TRUE(IsValidUtf8(answer.body));

  const test::HttpAnswer suggest = test::HttpGet(service.port(), "/complete/search?qu=wap%C0%AF");
  EXPECT_EQ(suggest.status, 200);
  EXPECT_NE(suggest.body.find("\"wap" + R + R + "\""), std::string::npos) << suggest.body;
}

}  // namespace
}  // namespace trawlix
