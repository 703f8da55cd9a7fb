#include "platform/net/ServiceHosts.h"

#include <gtest/gtest.h>

namespace trawlix {
namespace {

TEST(WithEmbeddedServiceAt, MovesOnlyTheHostsStillAtTheDefault) {
  ServiceHosts hosts;
  hosts.suggest = "suggest.example.org";          // the user's own choice stays
  hosts.accounts = "https://keys.example.org";   // so does this one
  const ServiceHosts moved = WithEmbeddedServiceAt(hosts, "127.0.0.1:50123");
  EXPECT_EQ(moved.searchApi, "127.0.0.1:50123");
  EXPECT_EQ(moved.help, "127.0.0.1:50123");
  EXPECT_EQ(moved.sets, "127.0.0.1:50123");
  EXPECT_EQ(moved.providerSite, "http://127.0.0.1:50123");
  EXPECT_EQ(moved.suggest, "suggest.example.org");
  EXPECT_EQ(moved.accounts, "https://keys.example.org");
}

}  // namespace
}  // namespace trawlix
