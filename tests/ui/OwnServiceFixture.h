#pragma once

// The main window beside the real trawlix-searchd over the fixture corpus, started with the
// owner's secret as the program starts it: pages the window reads are sent to it, and every
// request to it carries the owner's proof once the window is told of it (openWithService).

#include "platform/net/DocumentAddress.h"
#include "platform/net/ServiceHosts.h"
#include "platform/net/VisitedPageSender.h"
#include "searchd/SearchdFixture.h"
#include "support/Files.h"
#include "ui/MainWindowFixture.h"

#include <sys/stat.h>

#include <memory>
#include <string>
#include <vector>

namespace trawlix::test {

class OwnServiceWindowTest : public MainWindowTest {
protected:
  void SetUp() override {
    ASSERT_EQ(corpus.index().exitCode, 0);
    secretFile = programDir() + "searchd.secret";
    writeBytes(secretFile, "fedcba9876543210fedcba9876543210");
    ::chmod(secretFile.c_str(), 0600);
    service = std::make_unique<SearchdProcess>(corpus.db(),
                                               std::vector<std::string>{"--secret", secretFile});
    hosts.searchApi = "127.0.0.1:" + std::to_string(service->port());
    storeKey("k");
  }
  void TearDown() override { SetOwnDocumentService(std::nullopt); }

  // The main window, sending to the service as start-up lets it once the service proved itself;
  // every request to it then carries the owner's proof, searches too.
  void openWithService() {
    open();
    const OwnSearchService own{"127.0.0.1", service->port(), secretFile};
    state->visitedPages().setService(own);
    SetOwnDocumentService(own);
  }

  FixtureCorpus corpus;
  std::string secretFile;
  std::unique_ptr<SearchdProcess> service;
};

}  // namespace trawlix::test
