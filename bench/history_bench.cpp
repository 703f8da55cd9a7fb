// Records N visits of distinct pages into a fresh program database, one at a time as browsing
// does, and prints the total in milliseconds and the slowest single visit in microseconds.
#include "platform/store/ProgramDatabase.h"
#include "platform/store/UrlHistory.h"

#include <chrono>
#include <cstdio>
#include <string>

int main(int argc, char **argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: history_bench FOLDER VISITS\n");
    return 2;
  }
  trawlix::ProgramDatabase db(std::string(argv[1]) + "/trawlix.db");
  trawlix::UrlHistory history(&db);
  const int visits = std::stoi(argv[2]);
  using Clock = std::chrono::steady_clock;
  const auto start = Clock::now();
  double slowest = 0;
  for (int i = 0; i < visits; ++i) {
    const auto before = Clock::now();
    history.recordVisit("https://example.org/page/" + std::to_string(i) + "?q=research",
                        "A page about research, number " + std::to_string(i), 1700000000 + i);
    const double us = std::chrono::duration<double, std::micro>(Clock::now() - before).count();
    if (us > slowest) slowest = us;
  }
  const double ms = std::chrono::duration<double, std::milli>(Clock::now() - start).count();
  std::printf("%.2f %.0f\n", ms, slowest);
  return 0;
}
