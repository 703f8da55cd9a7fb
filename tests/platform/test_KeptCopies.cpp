/*
 * Tests KeptCopies, which fetches a page, stores it as an .mht file in its folder and reports each
 * attempt as an Outcome through the callback given to its constructor. Each test calls take, then
 * waitUntilIdle, and then reads the last Outcome recorded. The tests cover the stored file, the
 * readable text pulled from the page, and how a failed or oversized fetch leaves an earlier copy.
 */
#include "platform/archive/KeptCopies.h"

#include "peers/LoopbackHttpServer.h"
#include "support/Files.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <mutex>
#include <vector>

namespace trawlix {
namespace {

using namespace std::chrono_literals;

// Copies kept in a folder that does not exist yet, of pages a loopback server serves.
class KeptCopiesTest : public ::testing::Test {
protected:
  // This folder does not exist when the test starts, so KeptCopies must create it.
  std::string folder() const { return dir.path().toStdString() + "/data/kept-pages"; }
  std::unique_ptr<KeptCopies> keeper(std::size_t maxBytes = KeptCopies::kDefaultMaxBytes) {
    // The callback appends under the mutex, and last() reads under the same mutex, so the two
    // never touch outcomes at once.
    return std::make_unique<KeptCopies>(folder(), maxBytes, [this](const KeptCopies::Outcome &o) {
      std::lock_guard lock(mutex);
      outcomes.push_back(o);
    });
  }
  KeptCopies::Outcome last() {
    std::lock_guard lock(mutex);
    // With no outcome yet, a default Outcome is returned, so checks fail instead of reading past
    // the end.
    return outcomes.empty() ? KeptCopies::Outcome{} : outcomes.back();
  }

  QTemporaryDir dir;
  test::LoopbackHttpServer server;
  std::mutex mutex;
  std::vector<KeptCopies::Outcome> outcomes;
};

TEST_F(KeptCopiesTest, ACopyIsTheUsersAloneAndItsTextIsReadable) {
  // A Latin-1 page with a style block and a script, to check the charset conversion and that only
  // visible text is kept.
  server.setPage("/page", {200, "text/html; charset=iso-8859-1",
                           "<html><head><title>Caf\xE9 notes</title><style>p{color:red}</style>"
                           "<script>var secret = 1;</script></head>"
                           "<body><p>Fr\xE9quent <b>words</b> here</p></body></html>",
                           {}});
  auto kept = keeper();
  kept->take("0123456789abcdef", server.url("/page"));
  ASSERT_TRUE(kept->waitUntilIdle(30s));
  const KeptCopies::Outcome outcome = last();
  ASSERT_TRUE(outcome.kept) << outcome.problem;
  EXPECT_GT(outcome.keptAt, 1700000000);
  EXPECT_EQ(outcome.url, server.url("/page"));
  // The Latin-1 é (E9) comes out in UTF-8 as C3 A9, in the title and in the text alike.
  EXPECT_EQ(outcome.title, "Caf\xC3\xA9 notes");
  EXPECT_NE(outcome.text.find("Fr\xC3\xA9quent words here"), std::string::npos) << outcome.text;
  // Script and style contents never reach the readable text.
  EXPECT_EQ(outcome.text.find("secret"), std::string::npos) << outcome.text;
  EXPECT_EQ(outcome.text.find("color"), std::string::npos) << outcome.text;

  const std::string path = kept->pathOf("0123456789abcdef");
  // A copy's path is the folder plus its name and ".mht".
  EXPECT_EQ(path, folder() + "/0123456789abcdef.mht");
  EXPECT_TRUE(kept->has("0123456789abcdef"));
  // The folder is readable only by the user (0700), and so is each copy (0600).
  EXPECT_EQ(test::modeOf(folder()), 0700u);
  EXPECT_EQ(test::modeOf(path), 0600u);
  // The stored file records the page's address in its Snapshot-Content-Location header.
  EXPECT_NE(test::readBytes(path).find("Snapshot-Content-Location: " + server.url("/page")),
            std::string::npos);

  kept->remove("0123456789abcdef");
  EXPECT_FALSE(kept->has("0123456789abcdef"));
  // Names from a database someone edited never lead out of the folder.
  EXPECT_EQ(kept->pathOf("../../etc/passwd"), "");
  EXPECT_EQ(kept->pathOf(""), "");
}

// A page gone (404), one over the cap: no copy, a reason, and the copy kept before stays.
TEST_F(KeptCopiesTest, AFailedOrTooLargeCopyLeavesTheOldOneInPlace) {
  server.setPage("/page", "<html><title>First</title>small</html>");
  // A cap of 4096 bytes, which the refusal message reports as 4 KiB.
  auto kept = keeper(4096);
  kept->take("aaaa", server.url("/page"));
  ASSERT_TRUE(kept->waitUntilIdle(30s));
  ASSERT_TRUE(last().kept) << last().problem;
  const std::string first = test::readBytes(kept->pathOf("aaaa"));

  struct Case {
    const char *name;
    test::HttpPage page;
    std::string problem;
  };
  const std::vector<Case> cases{
      {"gone", {404, "text/html", "<html>no</html>", {}}, "404"},
      {"too large",
       {200, "text/html", "<html>" + std::string(8192, 'x') + "</html>", {}},
       "is larger than the limit of 4 KiB and was not kept"},
  };
  for (const Case &c : cases) {
    server.setPage("/page", c.page);
    kept->take("aaaa", server.url("/page"));
    ASSERT_TRUE(kept->waitUntilIdle(30s));
    EXPECT_FALSE(last().kept) << c.name;
    EXPECT_NE(last().problem.find(c.problem), std::string::npos) << c.name << ": " << last().problem;
    // After a failure the earlier copy is still there, byte for byte, and no ".new" file is left
    // beside it.
    EXPECT_EQ(test::readBytes(kept->pathOf("aaaa")), first) << c.name;
    EXPECT_FALSE(test::exists(kept->pathOf("aaaa") + ".new")) << c.name;
  }
}

}  // namespace
}  // namespace trawlix
