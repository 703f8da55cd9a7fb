// The port-free addresses of the local search service's documents: which addresses become one,
// what kept addresses are mended to, and what a document address stands for.

#include "platform/net/DocumentAddress.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace trawlix {
namespace {

// Only http addresses (scheme in any case) are rewritten. The host and port must be exactly one
// listed service, the path exactly /doc, and the query a single nonempty u= value with valid
// escapes and no fragment. The kept form is "trawlix-doc:?u=" followed by that value, still
// encoded. Here [::1]:47613 stays because [::1] is listed only with port 50123.
TEST(DocumentAddress, OnlyDocumentsOfTheNamedServicesLoseTheirPort) {
  const std::vector<std::string> services{"127.0.0.1:47613", "[::1]:50123"};
  const struct {
    const char *url;
    const char *kept;
  } cases[] = {
      {"http://127.0.0.1:47613/doc?u=file%3A///usr/share/doc/a/changelog.gz",
       "trawlix-doc:?u=file%3A///usr/share/doc/a/changelog.gz"},
      {"http://[::1]:50123/doc?u=file%3A///b%20c.gz", "trawlix-doc:?u=file%3A///b%20c.gz"},
      {"HTTP://127.0.0.1:47613/doc?u=x", "trawlix-doc:?u=x"},
      // Anything else stays as it came.
      {"http://127.0.0.1:47614/doc?u=x", "http://127.0.0.1:47614/doc?u=x"},
      {"http://[::1]:47613/doc?u=x", "http://[::1]:47613/doc?u=x"},
      {"http://example.test:47613/doc?u=x", "http://example.test:47613/doc?u=x"},
      {"https://127.0.0.1:47613/doc?u=x", "https://127.0.0.1:47613/doc?u=x"},
      {"http://127.0.0.1:47613/docs?u=x", "http://127.0.0.1:47613/docs?u=x"},
      {"http://127.0.0.1:47613/doc?u=x&v=y", "http://127.0.0.1:47613/doc?u=x&v=y"},
      {"http://127.0.0.1:47613/doc?u=x#top", "http://127.0.0.1:47613/doc?u=x#top"},
      {"http://127.0.0.1:47613/doc?u=", "http://127.0.0.1:47613/doc?u="},
      {"http://127.0.0.1:47613/doc?u=%zz", "http://127.0.0.1:47613/doc?u=%zz"},
      {"http://127.0.0.1:47613/pub/trawlix/Trawlix.htm",
       "http://127.0.0.1:47613/pub/trawlix/Trawlix.htm"},
      {"file:///usr/share/doc/a/README.html", "file:///usr/share/doc/a/README.html"},
  };
  for (const auto &c : cases) EXPECT_EQ(PortFreeDocumentAddress(c.url, services), c.kept) << c.url;
}

TEST(DocumentAddress, KeptAddressesOfAnyLoopbackPortAreMended) {
  const struct {
    const char *url;
    std::optional<std::string> mended;
  } cases[] = {
      {"http://127.0.0.1:47613/doc?u=file%3A///a.gz", "trawlix-doc:?u=file%3A///a.gz"},
      {"http://127.0.0.1:1/doc?u=file%3A///a.gz", "trawlix-doc:?u=file%3A///a.gz"},
      {"http://[::1]:65535/doc?u=file%3A///a.gz", "trawlix-doc:?u=file%3A///a.gz"},
      {"http://127.0.0.1/doc?u=file%3A///a.gz", std::nullopt},
      {"http://127.0.0.1:/doc?u=a", std::nullopt},
      {"http://127.0.0.1:123456/doc?u=a", std::nullopt},
      {"http://127.0.0.2:47613/doc?u=a", std::nullopt},
      {"http://localhost:47613/doc?u=a", std::nullopt},
      {"http://127.0.0.1:47613/x/doc?u=a", std::nullopt},
      {"trawlix-doc:?u=a", std::nullopt},
  };
  for (const auto &c : cases) EXPECT_EQ(MendedDocumentAddress(c.url), c.mended) << c.url;
}

TEST(DocumentAddress, ADocumentAddressStandsForTheAddressItWraps) {
  // The u value is decoded exactly once, so a twice-encoded space, "a%2520b", comes back as
  // "a%20b".
  EXPECT_EQ(WrappedAddress("trawlix-doc:?u=file%3A///usr/share/doc/a%2520b/c.gz"),
            "file:///usr/share/doc/a%20b/c.gz");
  EXPECT_EQ(WrappedAddress("trawlix-doc:?u=http%3A%2F%2Fexample.test%2Fa%3Fb%3Dc"),
            "http://example.test/a?b=c");
  // The key is the u value as it stands, with no decoding.
  EXPECT_EQ(DocumentKey("trawlix-doc:?u=file%3A///a.gz"), "file%3A///a.gz");
  // Each of these is refused: an empty value; an extra parameter, a fragment or a raw space; a
  // cut-off escape; a missing "?u="; another scheme; a wrapped address without a scheme or with an
  // empty one; or an escape that decodes to a line break.
  for (const char *wrong :
       {"trawlix-doc:?u=", "trawlix-doc:?u=a&b", "trawlix-doc:?u=a#b", "trawlix-doc:?u=a b",
        "trawlix-doc:?u=%4", "trawlix-doc:file:///a.gz", "http://x/doc?u=file%3A///a.gz",
        "trawlix-doc:?u=no-scheme", "trawlix-doc:?u=file%3A///a%0Ab.gz", "trawlix-doc:?u=%3Aa"}) {
    SCOPED_TRACE(wrong);
    EXPECT_EQ(WrappedAddress(wrong), std::nullopt);
  }
  // The scheme is matched in any case, but it must be exactly trawlix-doc.
  EXPECT_TRUE(IsDocumentAddress("TRAWLIX-DOC:?u=x"));
  EXPECT_FALSE(IsDocumentAddress("trawlix-docs:?u=x"));
  // The key goes back into the service's own /doc request target unchanged.
  EXPECT_EQ(ServiceDocumentTarget("file%3A///a.gz"), "/doc?u=file%3A///a.gz");
}

// Results of the user's own service lose their port wherever it answers now; the built-in
// default address counts as well.
TEST(DocumentAddress, ResultsOfTheUsersOwnServiceAreKeptPortFree) {
  // KeptResultAddress takes no service argument, so the own service set here is state shared by
  // later calls. The test ends by clearing it again.
  SetOwnDocumentService(OwnSearchService{"127.0.0.1", 52001, "/nowhere/secret"});
  EXPECT_EQ(KeptResultAddress("http://127.0.0.1:52001/doc?u=a"), "trawlix-doc:?u=a");
  EXPECT_EQ(KeptResultAddress("http://127.0.0.1:47613/doc?u=a"), "trawlix-doc:?u=a");
  EXPECT_EQ(KeptResultAddress("http://127.0.0.1:52002/doc?u=a"), "http://127.0.0.1:52002/doc?u=a");
  // An own service given as the bare host "::1" is matched in bracketed form, as [::1].
  SetOwnDocumentService(OwnSearchService{"::1", 52003, "/nowhere/secret"});
  EXPECT_EQ(KeptResultAddress("http://[::1]:52003/doc?u=a"), "trawlix-doc:?u=a");
  SetOwnDocumentService(std::nullopt);
  EXPECT_EQ(KeptResultAddress("http://127.0.0.1:52001/doc?u=a"), "http://127.0.0.1:52001/doc?u=a");
  EXPECT_EQ(KeptResultAddress("http://127.0.0.1:47613/doc?u=a"), "trawlix-doc:?u=a");
}

}  // namespace
}  // namespace trawlix
