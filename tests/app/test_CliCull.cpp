#include "support/Files.h"

#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <string>

namespace trawlix {
namespace {

struct CullRun {
  int status = -1;
  std::string out;
  std::string err;
};

CullRun cull(const QStringList &args, const std::string &input) {
  QProcess process;
  process.start(QStringLiteral(TRAWLIX_CLI_PATH), QStringList{QStringLiteral("cull")} + args);
  process.write(input.data(), static_cast<qint64>(input.size()));
  process.closeWriteChannel();
  if (!process.waitForFinished(60000)) process.kill();
  return {process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1,
          process.readAllStandardOutput().toStdString(),
          process.readAllStandardError().toStdString()};
}

TEST(CliCull, PrintsTheCulledWordsInListOrderWithoutTheEmptyEntry) {
  QTemporaryDir dir;
  const std::string common = dir.filePath(QStringLiteral("common.txt")).toStdString();
  test::writeBytes(common, "the\r\n  AND \rzebra\n");
  const QStringList withCommon{QStringLiteral("--common"), QString::fromStdString(common)};

  struct Case {
    QStringList args;
    std::string input;
    std::string out;
  };
  const std::vector<Case> cases = {
      {withCommon, "The cat and THE dog\n", "cat\ndog\n"},
      {withCommon, "Zebra mp3 {abc} it's caf\xc3\xa9\r\nDog", "caf\nDog\nit\nmp\ns\n{abc}\n"},
      {{}, "The cat and THE dog", "and\ncat\ndog\nThe\n"},
      {{}, " ,.;:0123456789\n\n", ""},
      {{}, "", ""},
  };
  for (const Case &c : cases) {
    const CullRun r = cull(c.args, c.input);
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, c.out) << c.input;
  }
}

TEST(CliCull, RefusesAnUnreadableListAndUnknownArguments) {
  const CullRun missing = cull({QStringLiteral("--common"), QStringLiteral("/nonexistent/list")}, "x");
  EXPECT_EQ(missing.status, 1);
  EXPECT_NE(missing.err.find("/nonexistent/list"), std::string::npos) << missing.err;
  EXPECT_TRUE(missing.out.empty());
  EXPECT_EQ(cull({QStringLiteral("--bogus")}, "x").status, 2);
  EXPECT_EQ(cull({QStringLiteral("--common")}, "x").status, 2);
}

}  // namespace
}  // namespace trawlix
