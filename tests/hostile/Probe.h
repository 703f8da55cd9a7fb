#pragma once

// Hostile probes of the search service: each runs at a small size by default (the suite stays
// under a minute) and at full size with TRAWLIX_PROBE_FULL=1 (scripts/hostile-probes.sh), and
// writes one line per probe to the file named by TRAWLIX_PROBE_REPORT, when set:
//   probe <TAB> size <TAB> result <TAB> seconds <TAB> peak memory in MB

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>

namespace trawlix::test {

// Built with AddressSanitizer, whose shadow memory and quarantine make memory figures meaningless
// and which needs far more address space than any limit a probe would set.
#if defined(__SANITIZE_ADDRESS__)
inline constexpr bool kSanitized = true;
#else
inline constexpr bool kSanitized = false;
#endif

inline bool FullSize() {
  const char *full = std::getenv("TRAWLIX_PROBE_FULL");
  return full && std::string(full) == "1";
}

// small in CI, full on demand.
inline long ProbeSize(long small, long full) { return FullSize() ? full : small; }

// The peak resident memory of a process, in MB (0 when it cannot be read).
inline double PeakMegabytes(long long pid) {
  std::ifstream status("/proc/" + std::to_string(pid) + "/status");
  std::string line;
  while (std::getline(status, line))
    if (line.rfind("VmHWM:", 0) == 0) return std::atof(line.c_str() + 6) / 1024.0;
  return 0;
}

// Times one probe and reports it when the test ends.
class ServiceProbeReport {
public:
  ServiceProbeReport(std::string probe, long size) : probe_(std::move(probe)), size_(size) {}
  ~ServiceProbeReport() {
    const char *path = std::getenv("TRAWLIX_PROBE_REPORT");
    if (!path) return;
    const double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - began_).count();
    const bool passed = !::testing::Test::HasFailure();
    std::ofstream out(path, std::ios::app);
    char line[512];
    std::snprintf(line, sizeof line, "%s\t%ld\t%s\t%.2f\t%.0f\n", probe_.c_str(), size_,
                  passed ? "ok" : "FAILED", seconds, peakMb_);
    out << line;
  }
  void peak(double megabytes) { peakMb_ = std::max(peakMb_, megabytes); }

private:
  std::string probe_;
  long size_;
  double peakMb_ = 0;
  std::chrono::steady_clock::time_point began_ = std::chrono::steady_clock::now();
};

}  // namespace trawlix::test
