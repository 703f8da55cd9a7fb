// Hostile files for the indexer: markup nested far deeper than any page, indexed by the real
// program under a memory limit that the old parser's quadratic growth would break.

#include "hostile/Probe.h"
#include "searchd/SearchdFixture.h"

#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>

#include <fcntl.h>
#include <unistd.h>

namespace trawlix {
namespace {

using test::FixtureCorpus;

struct LimitedRun {
  int exitCode = -1;
  double peakMb = 0;
  std::string err;
};

// trawlix-searchd with its address space limited, waited for with its resource usage.
LimitedRun RunWithMemoryLimit(const std::vector<std::string> &args, rlim_t bytes,
                              const std::string &errFile) {
  std::vector<std::string> all{TRAWLIX_SEARCHD_PATH};
  all.insert(all.end(), args.begin(), args.end());
  std::vector<char *> argv;
  for (std::string &arg : all) argv.push_back(arg.data());
  argv.push_back(nullptr);
  LimitedRun run;
  const pid_t pid = ::fork();
  if (pid == 0) {
    const rlimit limit{bytes, bytes};
    if (!test::kSanitized) ::setrlimit(RLIMIT_AS, &limit);
    const int err = ::open(errFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    ::dup2(err, STDERR_FILENO);
    const int null = ::open("/dev/null", O_WRONLY);
    ::dup2(null, STDOUT_FILENO);
    ::execv(argv[0], argv.data());
    ::_exit(127);
  }
  int status = 0;
  rusage usage{};
  ::wait4(pid, &status, 0, &usage);
  run.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  run.peakMb = static_cast<double>(usage.ru_maxrss) / 1024.0;
  run.err = test::readBytes(errFile);
  return run;
}

TEST(HostileFiles, DeeplyNestedHtmlIsIndexedInBoundedMemory) {
  for (const char *tag : {"div", "b", "table"}) {
    SCOPED_TRACE(tag);
    const long depth = test::ProbeSize(30000, 1000000);
    test::ServiceProbeReport report(std::string("nested <") + tag + "> page", depth);
    FixtureCorpus corpus;
    std::string html = "<html><body>";
    for (long i = 0; i < depth; ++i) html += std::string("<") + tag + ">";
    html += "abyssalword";
    corpus.write("deep/deep.html", html);
    const LimitedRun run = RunWithMemoryLimit(
        {"index", "--db", corpus.db(), corpus.path("deep")}, rlim_t(1) << 30,
        corpus.folder() + "/../err");
    report.peak(run.peakMb);
    EXPECT_EQ(run.exitCode, 0) << run.err;
    test::SearchdProcess service(corpus.db());
    EXPECT_NE(test::HttpGet(service.port(), "/complete/search?qu=abyssal").body.find("abyssalword"),
              std::string::npos);
  }
}

}  // namespace
}  // namespace trawlix
