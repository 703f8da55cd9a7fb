#pragma once

#include <chrono>
#include <cstdlib>
#include <string>
#include <vector>

namespace trawlix::test {

// A hostile probe runs small in CI and at the size that found the fault when
// TRAWLIX_PROBE_FULL=1 (scripts/hostile-client-probes.sh); either way it prints one line the
// script collects: probe, size, result, seconds, peak memory of this process.
inline bool FullSizeProbes() {
  const char *full = std::getenv("TRAWLIX_PROBE_FULL");
  return full != nullptr && std::string(full) == "1";
}

template <typename T> T ProbeSize(T ci, T full) { return FullSizeProbes() ? full : ci; }

// Prints the probe's line when it goes out of scope.
class ProbeReport {
public:
  ProbeReport(std::string name, std::string size);
  ~ProbeReport();
  std::string result = "ok";
  // A child process's figures, when the probe ran one, replace this process's.
  double childSeconds = -1;
  long childPeakKiB = -1;

private:
  std::string name_;
  std::string size_;
  std::chrono::steady_clock::time_point start_;
};

// Runs a program to its end with no standard input; its exit status (-1 when killed), output,
// wall time and peak memory.
struct ChildRun {
  int status = -1;
  std::string out;
  std::string err;
  double seconds = 0;
  long peakKiB = 0;
};
ChildRun RunChild(const std::string &program, const std::vector<std::string> &args,
                  const std::vector<std::string> &extraEnvironment = {});

}  // namespace trawlix::test
