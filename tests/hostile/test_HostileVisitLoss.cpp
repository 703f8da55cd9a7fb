// Visited pages the real service answered 202 for must survive what a machine does to it: a
// kill -9 in the middle of a stream of pages, and a disk that fills up (a small tmpfs, so the
// service meets a real ENOSPC in its journal and in the index's commits). Afterwards every page
// that was answered 202 is found; a page that could not be kept was answered 507, and the
// program's sender keeps such a page and gets it in once there is room.

// Xapian before any Qt header: Qt's keywords clash with its names.
#include <xapian.h>

#include "hostile/Probe.h"
#include "searchd/VisitFixture.h"
#include "searchd/VisitJournal.h"

#include "platform/net/VisitedPageSender.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/mount.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <thread>

namespace trawlix {
namespace {

using test::FixtureCorpus;
using test::SearchdProcess;

namespace fs = std::filesystem;

// One line of the probes' table whose result says how many accepted pages were kept.
void reportKept(const std::string &probe, long posted, int accepted, int kept, double seconds,
                double peakMb) {
  const char *path = std::getenv("TRAWLIX_PROBE_REPORT");
  if (!path) return;
  std::ofstream out(path, std::ios::app);
  char line[512];
  std::snprintf(line, sizeof line, "%s\t%ld\t%d of %d kept\t%.2f\t%.0f\n", probe.c_str(), posted,
                kept, accepted, seconds, peakMb);
  out << line;
}

// Words that compress badly and each need a place of their own in the index, so that the index
// needs more room for a page than the journal does.
std::string randomWords(long seed, int count) {
  std::uint64_t state = 0x9e3779b97f4a7c15ull * static_cast<std::uint64_t>(seed + 1);
  std::string text;
  for (int w = 0; w < count; ++w) {
    text += ' ';
    for (int i = 0; i < 8; ++i) {
      state = state * 6364136223846793005ull + 1442695040888963407ull;
      text += static_cast<char>('a' + (state >> 33) % 26);
    }
  }
  return text;
}

double secondsSince(std::chrono::steady_clock::time_point began) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - began).count();
}

TEST(HostileVisitLoss, EveryPageAnswered202IsFoundAfterAKillInTheMiddleOfAStream) {
  const long pages = test::ProbeSize(200, 2000);
  const auto began = std::chrono::steady_clock::now();
  FixtureCorpus corpus;
  const std::vector<std::string> args = test::VisitServiceArgs(corpus.folder() + "/..");
  auto service = std::make_unique<SearchdProcess>(corpus.db(), args);
  const int port = service->port();

  // A stream of pages, as fast as the service takes them; the service is killed halfway.
  std::atomic<int> accepted{0};
  std::atomic<bool> killed{false};
  std::thread stream([&] {
    for (long i = 0; i < pages && !killed; ++i) {
      const test::HttpAnswer answer = test::PostVisit(
          port, "http://stream.test/" + std::to_string(i), "Stream", "wombatstream page " +
          std::to_string(i) + " " + std::string(2000, 'x'));
      if (answer.status == 202) ++accepted;
    }
  });
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  while (accepted < pages / 2 && std::chrono::steady_clock::now() < deadline)
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  const double peak = test::PeakMegabytes(service->process().processId());
  test::KillNow(*service);
  killed = true;
  stream.join();
  const int taken = accepted;
  ASSERT_GE(taken, pages / 2);

  service = std::make_unique<SearchdProcess>(corpus.db(), args);
  int found = 0;
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  while ((found = test::CountFound(service->endpoint(), "wombatstream")) < taken &&
         std::chrono::steady_clock::now() < until)
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  EXPECT_GE(found, taken);
  // A page whose answer the kill cut off may be found as well: it had reached the journal.
  EXPECT_LE(found, taken + 1);
  reportKept("visited pages, kill -9", pages, taken, std::min(found, taken), secondsSince(began),
             peak);
}

// A tmpfs of its own, so that the disk fills for the service and for nothing else; unmounted
// when done.
class FullDisk : public ::testing::Test {
protected:
  void SetUp() override {
    if (::geteuid() != 0) GTEST_SKIP() << "a real full disk needs a small tmpfs, which only root "
                                          "may mount";
    mount_ = dir_.path().toStdString() + "/disk";
    fs::create_directories(mount_);
    if (::mount("tmpfs", mount_.c_str(), "tmpfs", MS_NOSUID | MS_NODEV, "size=32m,mode=0700") != 0)
      GTEST_SKIP() << "cannot mount a tmpfs here: " << std::strerror(errno);
    mounted_ = true;
    args_ = test::VisitServiceArgs(dir_.path().toStdString());
  }
  void TearDown() override {
    if (mounted_) ::umount2(mount_.c_str(), MNT_DETACH);
  }

  std::string db() const { return mount_ + "/db"; }
  std::unique_ptr<SearchdProcess> start() {
    return std::make_unique<SearchdProcess>(db(), args_);
  }

  // Fills the disk to the last byte with a file of its own.
  void fill() {
    const int fd = ::open((mount_ + "/filler").c_str(), O_WRONLY | O_CREAT | O_APPEND, 0600);
    ASSERT_GE(fd, 0);
    const std::string chunk(4096, 'f');
    while (::write(fd, chunk.data(), chunk.size()) > 0) {
    }
    while (::write(fd, chunk.data(), 1) > 0) {
    }
    ::close(fd);
  }
  void empty() { fs::remove(mount_ + "/filler"); }
  // Waits until the service has said text on its standard error.
  static void waitForLog(SearchdProcess &service, const std::string &text) {
    std::string said;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (said.find(text) == std::string::npos && std::chrono::steady_clock::now() < deadline) {
      service.process().waitForReadyRead(100);
      said += service.process().readAllStandardError().toStdString();
    }
    EXPECT_NE(said.find(text), std::string::npos) << said;
  }

  QTemporaryDir dir_;
  std::string mount_;
  bool mounted_ = false;
  std::vector<std::string> args_;
};

TEST_F(FullDisk, APageIsRefused507AndNoneAnswered202IsLostOnceThereIsRoomAgain) {
  const auto began = std::chrono::steady_clock::now();
  const struct {
    const char *what;
    bool kill;  // killed while the disk is full, then started again once there is room
  } rounds[] = {{"the service goes on", false}, {"the service is killed", true}};
  int accepted = 0;
  long posted = 0;
  double peak = 0;
  auto service = start();
  for (const auto &round : rounds) {
    SCOPED_TRACE(round.what);
    // Pages taken while another writer holds the index, which then has no room to commit them.
    std::optional<Xapian::WritableDatabase> writer(std::in_place, db(), Xapian::DB_OPEN);
    for (int i = 0; i < 10; ++i, ++posted) {
      ASSERT_EQ(test::PostVisit(service->port(), "http://full.test/" + std::to_string(posted),
                                "Waiting", "dugongword " + randomWords(posted, 200))
                    .status,
                202);
      ++accepted;
    }
    fill();
    writer.reset();
    waitForLog(*service, "visited pages could not be indexed (they wait and are tried again)");
    fill();  // what the failed commit gave back
    // The journal's last block may still hold a part of a page.
    test::HttpAnswer refused;
    for (int i = 0; i < 20 && refused.status != 507; ++i, ++posted) {
      refused = test::PostVisit(service->port(), "http://full.test/" + std::to_string(posted),
                                "Page", "dugongword " + randomWords(posted, 1000));
      if (refused.status == 202) ++accepted;
    }
    EXPECT_EQ(refused.status, 507);
    EXPECT_EQ(refused.body, "the disk is full: the page cannot be kept; try again when there is "
                            "room\n");
    ASSERT_GT(accepted, 0);
    peak = std::max(peak, test::PeakMegabytes(service->process().processId()));
    if (round.kill) {
      test::KillNow(*service);
      empty();
      service = start();
    } else {
      empty();
    }
    EXPECT_EQ(test::WaitForFound(service->endpoint(), "dugongword", accepted), accepted);
  }
  reportKept("visited pages, full disk", posted, accepted,
             test::CountFound(service->endpoint(), "dugongword"), secondsSince(began), peak);
}

TEST_F(FullDisk, TheProgramKeepsAPageRefused507AndItArrivesOnceThereIsRoom) {
  auto service = start();
  fill();
  VisitedPageSender sender;
  sender.setService(OwnSearchService{"127.0.0.1", service->port(), args_[1]});
  ASSERT_TRUE(sender.pageLoaded("https://example.test/kept", "Kept", "manateeword kept"));
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while (sender.counts().kept == 0 && std::chrono::steady_clock::now() < deadline)
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  ASSERT_GE(sender.counts().kept, 1u) << "the service refused the page and the program kept it";
  empty();
  ASSERT_TRUE(sender.waitUntilIdle(std::chrono::seconds(30)));
  EXPECT_EQ(sender.counts().sent, 1u);
  EXPECT_EQ(sender.counts().failed, 0u);
  EXPECT_EQ(sender.counts().dropped, 0u);
  EXPECT_EQ(test::WaitForFound(service->endpoint(), "manateeword", 1), 1);
}

}  // namespace
}  // namespace trawlix
