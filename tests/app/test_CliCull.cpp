/*
 * Runs trawlix-cli cull as a child process, feeds it text on standard input and checks the words
 * it prints and its exit status. The first test checks each row of a table of arguments, input and
 * exact expected output. The second test checks the exit statuses for bad arguments.
 */
#include "support/Files.h"

#include "support/CliProcess.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <string>

namespace trawlix {
namespace {

using test::CliRun;

// Puts the cull subcommand in front, so each case passes only its own options; the input string
// becomes the command's standard input.
CliRun cull(const QStringList &args, const std::string &input) {
  return test::RunCli(QStringList{QStringLiteral("cull")} + args, input);
}

TEST(CliCull, PrintsTheCulledWordsInListOrderWithoutTheEmptyEntry) {
  QTemporaryDir dir;
  const std::string common = dir.filePath(QStringLiteral("common.txt")).toStdString();
  // The list mixes CRLF, a bare CR, surrounding spaces and upper case. The cases below expect the,
  // And and Zebra removed in any case, so each of these forms must end a line or be trimmed away.
  test::writeBytes(common, "the\r\n  AND \rzebra\n");
  const QStringList withCommon{QStringLiteral("--common"), QString::fromStdString(common)};

  struct Case {
    QStringList args;
    std::string input;
    std::string out;
  };
  // The expected output is in alphabetical order regardless of case, and a word repeated in
  // another case appears once in its first spelling. Digits, apostrophes and bytes beyond ASCII
  // split words, so mp3 gives mp, it's gives it and s, and café gives caf; input with no letters
  // gives no output.
  const std::vector<Case> cases = {
      {withCommon, "The cat and THE dog\n", "cat\ndog\n"},
      {withCommon, "Zebra mp3 {abc} it's caf\xc3\xa9\r\nDog", "caf\nDog\nit\nmp\ns\n{abc}\n"},
      {{}, "The cat and THE dog", "and\ncat\ndog\nThe\n"},
      {{}, " ,.;:0123456789\n\n", ""},
      {{}, "", ""},
      // Standard input is read in blocks of a megabyte: a word across the first boundary.
      {{}, std::string((1 << 20) - 3, '.') + "Across the block", "Across\nblock\nthe\n"},
  };
  for (const Case &c : cases) {
    const CliRun r = cull(c.args, c.input);
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, c.out) << c.input;
  }
}

// An unreadable list fails with status 1, names the path on standard error and prints nothing. An
// unknown option, or --common with no value, is a usage error with status 2.
TEST(CliCull, RefusesAnUnreadableListAndUnknownArguments) {
  const CliRun missing = cull({QStringLiteral("--common"), QStringLiteral("/nonexistent/list")}, "x");
  EXPECT_EQ(missing.status, 1);
  EXPECT_NE(missing.err.find("/nonexistent/list"), std::string::npos) << missing.err;
  EXPECT_TRUE(missing.out.empty());
  EXPECT_EQ(cull({QStringLiteral("--bogus")}, "x").status, 2);
  EXPECT_EQ(cull({QStringLiteral("--common")}, "x").status, 2);
}

}  // namespace
}  // namespace trawlix
