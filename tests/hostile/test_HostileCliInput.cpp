#include "hostile/HostileSoapPeer.h"
#include "hostile/Probe.h"
#include "hostile/ProbeReport.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <algorithm>
#include <fcntl.h>
#include <fstream>
#include <unistd.h>

namespace trawlix {
namespace {

using test::HostileSoapPeer;
using test::ProbeReport;
using test::ProbeSize;

// trawlix-cli with settings of its own, so the user's are never read.
class HostileCliInput : public ::testing::Test {
protected:
  test::ChildRun cli(const std::vector<std::string> &args) {
    return test::RunChild(TRAWLIX_CLI_PATH, args,
                          {"XDG_CONFIG_HOME=" + home.path().toStdString()});
  }
  QTemporaryDir home;
};

TEST_F(HostileCliInput, KeyFilesWithoutALineEndAreRefusedAtOnce) {
  const off_t hugeSize = ProbeSize<off_t>(64LL << 20, 8LL << 30);
  const std::string huge = home.filePath(QStringLiteral("huge-key")).toStdString();
  {
    const int fd = ::open(huge.c_str(), O_WRONLY | O_CREAT, 0600);
    ASSERT_EQ(::ftruncate(fd, hugeSize), 0);  // sparse: one endless line of NUL bytes
    ::close(fd);
  }
  const struct {
    const char *probe;
    std::string path;
    std::string size;
  } cases[] = {
      {"--key-file /dev/zero", "/dev/zero", "endless"},
      {"--key-file one huge line", huge, std::to_string(hugeSize >> 20) + " MiB"},
  };
  for (const auto &c : cases) {
    ProbeReport report(c.probe, c.size);
    const test::ChildRun run = cli({"search", "--endpoint", "http://127.0.0.1:9/", "--key-file",
                                    c.path, "phrase"});
    report.childSeconds = run.seconds;
    report.childPeakKiB = run.peakKiB;
    EXPECT_EQ(run.status, 1) << c.probe;
    EXPECT_NE(run.err.find("the first line is longer than"), std::string::npos) << run.err;
    EXPECT_LT(run.peakKiB, 200 * 1024) << c.probe;
    report.result = run.status == 1 ? "refused" : "FAIL";
  }
}

TEST_F(HostileCliInput, FiveHundredResultsOfFatAnswersStayInAFewMegabytes) {
  // Every answer holds ten results whose titles are just under (CI) or far over (full) the
  // field cap.
  const std::size_t title = ProbeSize<std::size_t>(16 * 1024, 800 * 1024);
  const std::string body = test::SearchAnswer(test::ResultElements(10, title));
  ProbeReport report("--results 500, fat answers",
                     "50 x " + std::to_string(body.size() >> 10) + " KiB");
  HostileSoapPeer peer([&body](int fd, const std::atomic<bool> &) {
    HostileSoapPeer::sendAll(fd, HostileSoapPeer::head(static_cast<long long>(body.size())) + body);
  });
  const std::string keyFile = home.filePath(QStringLiteral("key")).toStdString();
  { std::ofstream(keyFile) << "k\n"; }
  const test::ChildRun run =
      cli({"search", "--endpoint", peer.endpoint(), "--results", "500", "--key-file", keyFile, "q"});
  report.childSeconds = run.seconds;
  report.childPeakKiB = run.peakKiB;
  // Either all 500 fit, or the first oversized answer ends the search; both cheaply.
  EXPECT_LT(run.peakKiB, 200 * 1024);
  report.result = run.peakKiB < 200 * 1024 ? (run.status == 0 ? "accepted" : "refused") : "FAIL";
}

TEST_F(HostileCliInput, FiveHundredResultsAsFatAsAcceptedStayInAFewMegabytes) {
  // Every answer holds ten results whose every text field is as long as an answer just under
  // the search answer's cap allows (CI), or as long as the field cap allows (full size): the
  // most 500 results can bring in.
  const std::size_t field = ProbeSize<std::size_t>(1700, 63 * 1024);
  const std::string body = test::SearchAnswer(test::FatResultElements(10, field));
  ProbeReport report("--results 500, every field fat",
                     "50 x " + std::to_string(body.size() >> 10) + " KiB");
  HostileSoapPeer peer([&body](int fd, const std::atomic<bool> &) {
    HostileSoapPeer::sendAll(fd, HostileSoapPeer::head(static_cast<long long>(body.size())) + body);
  });
  const std::string keyFile = home.filePath(QStringLiteral("key")).toStdString();
  { std::ofstream(keyFile) << "k\n"; }
  const test::ChildRun run = cli({"search", "--endpoint", peer.endpoint(), "--results", "500",
                                  "--key-file", keyFile, "q"});
  report.childSeconds = run.seconds;
  report.childPeakKiB = run.peakKiB;
  if (!test::FullSize()) {
    EXPECT_EQ(run.status, 0) << run.err;  // an answer under the cap is taken
    EXPECT_EQ(std::count(run.out.begin(), run.out.end(), '\n'), 500);
  }
  // What the answers add to the program's own size (a command that ends at once, about 17 MB)
  // stays within a few megabytes.
  const long alone = cli({"search"}).peakKiB;
  const bool bounded = test::kSanitized || run.peakKiB < alone + 13 * 1024;
  EXPECT_TRUE(bounded) << run.peakKiB << " KiB, against " << alone << " KiB alone";
  report.result = bounded ? (run.status == 0 ? "accepted" : "refused") : "FAIL";
}

}  // namespace
}  // namespace trawlix
