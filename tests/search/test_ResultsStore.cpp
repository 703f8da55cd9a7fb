/*
 * Checks the results store as a fixed-capacity list filled in order by AppendResult, counted by
 * ArrayCount and ArrayIndex, emptied by ClearResultsArray, and read through entry and ResultLine.
 * Any read outside the filled range gives a blank record titled "unassigned" with result number 0,
 * and expectEmpty checks that record field by field. This covers negative positions and positions
 * past capacity.
 */
#include "search/ResultsStore.h"

#include <gtest/gtest.h>

namespace trawlix {
namespace {

void expectEmpty(const ResultRecord &r) {
  EXPECT_EQ(r.title, "unassigned");
  EXPECT_EQ(r.URL, "");
  EXPECT_EQ(r.snippet, "");
  EXPECT_EQ(r.summary, "");
  EXPECT_EQ(r.resultNumber, 0);
}

// Result numbers are 100+i, so they never equal the positions: with n=30 the last entry is "t29",
// numbered 129.
void fill(ResultsStore &store, int n, const std::string &tag) {
  for (int i = 0; i < n; ++i)
    store.AppendResult(tag + std::to_string(i), "http://h/" + std::to_string(i), "s", "m", 100 + i);
}

TEST(ResultsStore, StartsEmptyEverywhere) {
  ResultsStore store;
  EXPECT_EQ(store.ArrayCount(), 0);
  EXPECT_EQ(store.ArrayIndex(), 0);
  for (int i : {0, 1, 5000, 10000}) expectEmpty(store.entry(i));
}

TEST(ResultsStore, ThirtyResultsFillEntriesZeroToTwentyNine) {
  ResultsStore store;
  fill(store, 30, "t");
  EXPECT_EQ(store.ArrayCount(), 30);
  EXPECT_EQ(store.ArrayIndex(), 30);
  EXPECT_EQ(store.entry(29).title, "t29");
  EXPECT_EQ(store.entry(29).resultNumber, 129);
  expectEmpty(store.entry(30));
}

TEST(ResultsStore, ASecondSearchKeepsNothingOfTheFirst) {
  ResultsStore store;
  fill(store, 30, "first");
  store.ClearResultsArray();
  fill(store, 5, "second");
  EXPECT_EQ(store.ArrayCount(), 5);
  EXPECT_EQ(store.entry(4).title, "second4");
  // Clearing must blank every slot, not only reset the count, so entries 5 to 29 left by the first
  // fill must read as empty.
  for (int i = 5; i < 30; ++i) expectEmpty(store.entry(i));
}

TEST(ResultsStore, ResultLineKeepsMarkupAndEndsInSeparatorWithoutUrl) {
  ResultsStore store;
  store.AppendResult("<b>Qt</b> &amp; more", "http://qt.io/", "", "", 0);
  store.AppendResult("No address", "", "", "", 1);
  EXPECT_EQ(store.ResultLine(0), "<b>Qt</b> &amp; more : http://qt.io/");
  EXPECT_EQ(store.ResultLine(1), "No address : ");
  EXPECT_EQ(store.ResultLine(2), "unassigned : ");
}

TEST(ResultsStore, RefusesResultsBeyondItsCapacityAndReadsOutsideAsEmpty) {
  ResultsStore store;
  for (int i = 0; i < ResultsStore::kCapacity; ++i)
    ASSERT_TRUE(store.AppendResult("t", "u", "", "", i));
  EXPECT_FALSE(store.AppendResult("extra", "u", "", "", 0));
  EXPECT_EQ(store.ArrayCount(), ResultsStore::kCapacity);
  // Index 10000 still reads back "t" while kCapacity reads empty, so kCapacity is above 10000.
  EXPECT_EQ(store.entry(10000).title, "t");
  expectEmpty(store.entry(-1));
  expectEmpty(store.entry(ResultsStore::kCapacity));
}

}  // namespace
}  // namespace trawlix
