// Our side of the master-list benchmark: in a fresh database in FOLDER, adds ROWS pages one at a
// time (each saved as it is added), fills every description from a store of ROWS results, and
// writes the page of links. Prints the milliseconds of each step: "add describe page".
//
// usage: masterlist_bench FOLDER ROWS
#include "platform/store/ProgramDatabase.h"
#include "platform/files/TextFile.h"
#include "search/Descriptions.h"
#include "search/MasterList.h"
#include "text/MasterListHtml.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>

using namespace trawlix;

namespace {
double msSince(std::chrono::steady_clock::time_point start) {
  return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
}
}  // namespace

int main(int argc, char **argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: masterlist_bench FOLDER ROWS\n");
    return 2;
  }
  const std::string folder = argv[1];
  const int rows = std::atoi(argv[2]);
  ProgramDatabase db(folder + "/trawlix.db");
  if (!db.problem().empty()) {
    std::fprintf(stderr, "%s\n", db.problem().c_str());
    return 1;
  }
  MasterList list(&db);
  ResultsStore store;
  for (int i = 0; i < rows && i < ResultsStore::kCapacity; ++i)
    store.AppendResult("Result " + std::to_string(i), "http://Site.test/page/" + std::to_string(i),
                       " <b>Snippet</b> of page &amp; " + std::to_string(i) + " ", "", i);

  auto start = std::chrono::steady_clock::now();
  for (int i = 0; i < rows; ++i)
    list.AddToMasterList("page <" + std::to_string(i) + ">",
                         "http://site.test/page/" + std::to_string(i));
  const double add = msSince(start);

  start = std::chrono::steady_clock::now();
  list.setDescriptions(DescriptionsFromResults(list.rows(), store));
  const double describe = msSince(start);

  start = std::chrono::steady_clock::now();
  WriteFileAtomically(folder + "/testpage.htm",
                      "\xEF\xBB\xBF" + JoinCrLf(MasterListPageLines(list.rows(), {"Links", 6, 0})));
  const double page = msSince(start);
  std::printf("%.2f %.2f %.2f\n", add, describe, page);
  return 0;
}
