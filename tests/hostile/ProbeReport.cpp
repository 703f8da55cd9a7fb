#include "hostile/ProbeReport.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>

extern char **environ;

namespace trawlix::test {

ProbeReport::ProbeReport(std::string name, std::string size)
    : name_(std::move(name)), size_(std::move(size)), start_(std::chrono::steady_clock::now()) {}

ProbeReport::~ProbeReport() {
  double seconds = childSeconds;
  long peak = childPeakKiB;
  if (seconds < 0)
    seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start_).count();
  if (peak < 0) {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    peak = usage.ru_maxrss;
  }
  std::printf("PROBE\t%s\t%s\t%s\t%.2f s\t%.1f MB\n", name_.c_str(), size_.c_str(),
              result.c_str(), seconds, static_cast<double>(peak) / 1024.0);
  std::fflush(stdout);
}

namespace {

std::string slurp(const std::string &path) {
  std::string text;
  if (FILE *in = std::fopen(path.c_str(), "rb")) {
    char buffer[65536];
    for (std::size_t got; (got = std::fread(buffer, 1, sizeof buffer, in)) > 0;)
      text.append(buffer, got);
    std::fclose(in);
  }
  return text;
}

}  // namespace

namespace {
constexpr const char *kTimeProgram = "/usr/bin/time";
}  // namespace

ChildRun RunChild(const std::string &program, const std::vector<std::string> &args,
                  const std::vector<std::string> &extraEnvironment) {
  char outPath[] = "/tmp/trawlix-probe-out.XXXXXX";
  char errPath[] = "/tmp/trawlix-probe-err.XXXXXX";
  const int outFd = mkstemp(outPath);
  const int errFd = mkstemp(errPath);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_adddup2(&actions, outFd, 1);
  posix_spawn_file_actions_adddup2(&actions, errFd, 2);
  // The peak a child reports to its parent includes the peak of the process it was spawned from
  // (the kernel carries it across exec), and this test process has held fat answers by then.
  // GNU time, a small process, spawns the program itself and tells the program's own peak.
  char peakPath[] = "/tmp/trawlix-probe-peak.XXXXXX";
  const int peakFd = mkstemp(peakPath);
  const bool timed = ::access(kTimeProgram, X_OK) == 0;
  std::vector<std::string> argStrings;
  if (timed) argStrings = {kTimeProgram, "-f", "%M", "-o", peakPath};
  argStrings.push_back(program);
  argStrings.insert(argStrings.end(), args.begin(), args.end());
  std::vector<char *> argv;
  for (std::string &a : argStrings) argv.push_back(a.data());
  argv.push_back(nullptr);
  std::vector<std::string> envStrings(extraEnvironment);
  for (char **e = environ; *e; ++e) envStrings.emplace_back(*e);
  std::vector<char *> envp;
  for (std::string &e : envStrings) envp.push_back(e.data());
  envp.push_back(nullptr);

  ChildRun run;
  const auto start = std::chrono::steady_clock::now();
  pid_t pid = -1;
  if (posix_spawn(&pid, argStrings[0].c_str(), &actions, nullptr, argv.data(), envp.data()) == 0) {
    int status = 0;
    rusage usage{};
    wait4(pid, &status, 0, &usage);
    run.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    run.peakKiB = usage.ru_maxrss;
    // The last line of time's report is the peak in KiB (a line before it may say how the
    // program ended).
    const std::string report = slurp(peakPath);
    const std::size_t last = report.find_last_not_of('\n');
    if (timed && last != std::string::npos) {
      const std::size_t line = report.find_last_of('\n', last);
      run.peakKiB = std::atol(report.c_str() + (line == std::string::npos ? 0 : line + 1));
    }
  }
  close(peakFd);
  unlink(peakPath);
  run.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  posix_spawn_file_actions_destroy(&actions);
  close(outFd);
  close(errFd);
  run.out = slurp(outPath);
  run.err = slurp(errPath);
  unlink(outPath);
  unlink(errPath);
  return run;
}

}  // namespace trawlix::test
