// The search client against the loopback server built from the same interface header: what the
// client puts on the wire, what it makes of the answers (ours, failures, and the forms older
// servers of this service sent), and how it reads the service description.

#include "peers/LoopbackSoapServer.h"
#include "platform/net/ServiceHosts.h"
#include "search/GoogleSearchPort.h"

#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace trawlix {
namespace {

using test::LoopbackSoapServer;
using test::RecordedRequest;
using Failure = LoopbackSoapServer::Failure;

// Short bounds: every failure here must end within a second or two, never hang a test.
std::shared_ptr<SoapTransport> quickTransport() {
  // The bounds are connect 2 s, receive 1 s and a 10 s whole transfer. A test needing a longer
  // wait raises one bound on its own transport, as the shutdown test does with receive.
  auto transport = std::make_shared<SoapTransport>();
  transport->connectTimeoutSeconds = 2;
  transport->receiveTimeoutSeconds = 1;
  transport->transferTimeoutSeconds = 10;
  return transport;
}

// A search request with the values the search driver sends.
std::unique_ptr<GoogleSearchResult> search(const LoopbackSoapServer &server, int start = 0,
                                           const std::string &q = "qt") {
  // Each call builds a new port. The false first argument makes the second argument the endpoint
  // itself, where true would make it a service description address to fetch.
  auto port = MakeGoogleSearchPort(false, server.endpoint(), quickTransport());
  // Arguments in order: key, phrase, start, 10 results, filter on, no restrict, safe search off,
  // and empty lr, ie and oe. These match what the driver tests see arriving from the driver.
  return port->doGoogleSearch("KEY", q, start, 10, true, "", false, "", "", "");
}

// Hosts whose search API host is the loopback server.
ServiceHosts SearchHostAt(const LoopbackSoapServer &server) {
  ServiceHosts hosts;
  // Host and port only. DefaultSearchEndpoint and DefaultServiceDescription add the scheme and the
  // path to it.
  hosts.searchApi = "127.0.0.1:" + std::to_string(server.port());
  return hosts;
}

// --- The request --------------------------------------------------------------------------------

// The arguments of one doGoogleSearch call.
struct SearchCall {
  // name only labels the test instance; the other fields follow doGoogleSearch's parameter order.
  const char *name;
  std::string key, q;
  int start, maxResults;
  bool filter;
  std::string restrict;
  bool safeSearch;
  std::string lr, ie, oe;
};

class SoapWireRequest : public ::testing::TestWithParam<SearchCall> {};

TEST_P(SoapWireRequest, EveryParameterArrivesUnchangedUnderItsName) {
  const SearchCall &call = GetParam();
  LoopbackSoapServer server;
  auto port = MakeGoogleSearchPort(false, server.endpoint(), quickTransport());
  // The answer is ignored; only what the server recorded of the request is compared.
  port->doGoogleSearch(call.key, call.q, call.start, call.maxResults, call.filter, call.restrict,
                       call.safeSearch, call.lr, call.ie, call.oe);

  const auto requests = server.requests();
  ASSERT_EQ(requests.size(), 1u);
  const RecordedRequest &got = requests[0];
  EXPECT_EQ(got.operation, "doGoogleSearch");
  // Every operation posts to /search/beta2 with the same SOAPAction, and the next tests check this
  // for the other operations too.
  EXPECT_EQ(got.path, "/search/beta2");
  EXPECT_EQ(got.soapAction, "urn:GoogleSearchAction");
  EXPECT_EQ(got.key, call.key);
  EXPECT_EQ(got.q, call.q);
  EXPECT_EQ(got.start, call.start);
  EXPECT_EQ(got.maxResults, call.maxResults);
  EXPECT_EQ(got.filter, call.filter);
  EXPECT_EQ(got.restrict, call.restrict);
  EXPECT_EQ(got.safeSearch, call.safeSearch);
  EXPECT_EQ(got.lr, call.lr);
  EXPECT_EQ(got.ie, call.ie);
  EXPECT_EQ(got.oe, call.oe);
}

// The naming lambda turns each case's name into the instance suffix, so names must be unique and
// made only of letters, digits and underscores, as googletest requires.
INSTANTIATE_TEST_SUITE_P(
    Calls, SoapWireRequest,
    ::testing::Values(
        // What the search driver sends, with a phrase whose blanks and non-Latin-1 text matter.
        SearchCall{"DriverValues", "0123456789abcdef", "  Stra\xC3\x9F" "e \xE6\x9D\xB1\xE4\xBA\xAC "
                   "\xF0\x9F\x94\x8D <&> \"x\"  ", 490, 10, true, "", false, "", "", ""},
        // Every value distinct, so that a swap of two parameters shows.
        SearchCall{"DistinctValues", "k&<y>", "a", 7, 3, false, "linux", true, "lang_de", "utf8",
                   "latin1"}),
    [](const auto &p) { return std::string(p.param.name); });

TEST(SoapWire, DefaultBindingPostsToTheSearchPathOfTheSearchHost) {
  LoopbackSoapServer server;
  // DefaultSearchEndpoint builds the endpoint from hosts alone, and a null transport is accepted;
  // the call below still reaches the server.
  auto port = MakeGoogleSearchPort(false, DefaultSearchEndpoint(SearchHostAt(server)), nullptr);
  // The built endpoint must equal the server's own endpoint string exactly, scheme and path
  // included.
  EXPECT_EQ(port->endpoint(), server.endpoint());
  port->doGoogleSearch("KEY", "qt", 0, 10, true, "", false, "", "", "");
  const auto requests = server.requests();
  ASSERT_EQ(requests.size(), 1u);
  EXPECT_EQ(requests[0].path, "/search/beta2");
  // No address names no service; there is no other place to fall back on.
  EXPECT_THROW(MakeGoogleSearchPort(false, "", nullptr), SoapError);
}

TEST(SoapWire, OtherOperationsCarryTheirParametersAndDecode) {
  LoopbackSoapServer server;
  auto port = MakeGoogleSearchPort(false, server.endpoint(), quickTransport());
  // Outer blanks and non-ASCII bytes must survive both directions: into the recorded request and
  // back in the decoded answer.
  const std::string phrase = " r\xC3\xA9sum\xC3\xA9 ";
  // The loopback server answers a suggestion with "suggestion for " followed by the phrase it
  // received, so this one equality checks encoding and decoding together.
  EXPECT_EQ(port->doSpellingSuggestion("K1", phrase), "suggestion for " + phrase);
  const std::string page = "<html>cached http://example.test/a?b=1&c=2</html>";
  // The cached page comes back as raw bytes. The ampersands in the URL must arrive unchanged and
  // the page bytes must return unchanged.
  EXPECT_EQ(port->doGetCachedPage("K2", "http://example.test/a?b=1&c=2"),
            std::vector<unsigned char>(page.begin(), page.end()));

  const auto requests = server.requests();
  ASSERT_EQ(requests.size(), 2u);
  EXPECT_EQ(requests[0].operation, "doSpellingSuggestion");
  EXPECT_EQ(requests[0].key, "K1");
  EXPECT_EQ(requests[0].phrase, phrase);
  EXPECT_EQ(requests[1].operation, "doGetCachedPage");
  EXPECT_EQ(requests[1].key, "K2");
  EXPECT_EQ(requests[1].url, "http://example.test/a?b=1&c=2");
  // Both operations share the search operation's SOAPAction and path.
  for (const auto &request : requests) {
    EXPECT_EQ(request.soapAction, "urn:GoogleSearchAction");
    EXPECT_EQ(request.path, "/search/beta2");
  }
}

// --- Our answers --------------------------------------------------------------------------------

// How many elements the server answers with, from which start.
struct AnswerCase {
  const char *name;
  int elements;
  int start;
};

class SoapWireAnswer : public ::testing::TestWithParam<AnswerCase> {};

TEST_P(SoapWireAnswer, DecodesEveryElementInOrder) {
  const AnswerCase &c = GetParam();
  LoopbackSoapServer server;
  server.setElementsPerAnswer(c.elements);
  // A phrase with outer blanks and non-ASCII bytes checks that searchQuery echoes the request
  // exactly.
  const auto result = search(server, c.start, "  qt \xE6\x9D\xB1 ");

  ASSERT_EQ(result->resultElements.size(), static_cast<std::size_t>(c.elements));
  for (int j = 0; j < c.elements; ++j) {
    const ResultElement &e = result->resultElements[static_cast<std::size_t>(j)];
    // The loopback answer numbers elements from start plus position, so start 30 with 7 elements
    // gives pages 30 to 36.
    const std::string n = std::to_string(c.start + j);
    EXPECT_EQ(e.title, "Title " + n);
    EXPECT_EQ(e.URL, "http://example.test/page" + n);
    EXPECT_EQ(e.snippet, "Snippet " + n);
    EXPECT_EQ(e.summary, "");
    EXPECT_EQ(e.cachedSize, "1k");
    EXPECT_EQ(e.hostName, "example.test");
    // The generated answer carries no directory category, so the pointer stays null.
    EXPECT_EQ(e.directoryCategory, nullptr);
  }
  // Every generated answer reports the same kEstimatedTotal, whatever the start.
  EXPECT_EQ(result->estimatedTotalResultsCount, LoopbackSoapServer::kEstimatedTotal);
  // startIndex is 1-based and endIndex inclusive: start 30 with 7 elements gives 31 and 37, and no
  // elements from 10 gives 11 and 10.
  EXPECT_EQ(result->startIndex, c.start + 1);
  EXPECT_EQ(result->endIndex, c.start + c.elements);
  EXPECT_EQ(result->searchQuery, "  qt \xE6\x9D\xB1 ");
  EXPECT_TRUE(result->directoryCategories.empty());
}

INSTANTIATE_TEST_SUITE_P(Counts, SoapWireAnswer,
                         ::testing::Values(AnswerCase{"Full", 10, 0}, AnswerCase{"Seven", 7, 30},
                                           AnswerCase{"One", 1, 490}, AnswerCase{"None", 0, 10}),
                         [](const auto &p) { return std::string(p.param.name); });

TEST(SoapWire, PerRequestCountsFollowTheRequestNumber) {
  LoopbackSoapServer server;
  // Index 1 counts requests in the order the server receives them, not start values, so the second
  // call (start 10) gets 7 elements.
  server.setElementsAt(1, 7);
  EXPECT_EQ(search(server, 0)->resultElements.size(), 10u);
  EXPECT_EQ(search(server, 10)->resultElements.size(), 7u);
  EXPECT_EQ(search(server, 20)->resultElements.size(), 10u);
}

// --- Failures -----------------------------------------------------------------------------------

TEST(SoapWire, FaultBecomesSoapErrorWithCodeAndString) {
  LoopbackSoapServer server;
  server.setFailureAt(0, Failure::Fault);
  auto port = MakeGoogleSearchPort(false, server.endpoint(), quickTransport());
  // try and catch are used instead of EXPECT_THROW so the fault fields can be read.
  try {
    port->doGoogleSearch("BADKEY", "qt", 0, 10, true, "", false, "", "", "");
    FAIL() << "a fault must throw";
  } catch (const SoapError &error) {
    // Code and string pass through as the service sent them; the string quotes the key the service
    // refused.
    EXPECT_EQ(error.faultcode(), "SOAP-ENV:Server");
    EXPECT_EQ(error.faultstring(),
              "Exception from service object: Invalid authorization key: BADKEY");
  }
}

class SoapWireFailure : public ::testing::TestWithParam<Failure> {};

// The failing request throws, and neither end is left in a state that spoils the next request.
TEST_P(SoapWireFailure, FailsThatRequestOnlyWithSoapError) {
  LoopbackSoapServer server;
  server.setSlowDelay(std::chrono::milliseconds(1500));  // past the client's 1 s receive bound
  // Only the second request fails. The first and third requests show the failure neither reaches
  // back nor spreads forward.
  server.setFailureAt(1, GetParam());

  EXPECT_EQ(search(server, 0)->resultElements.size(), 10u);
  try {
    search(server, 10);
    ADD_FAILURE() << "the scripted failure must throw";
  } catch (const SoapError &error) {
    // Every non-fault failure still carries a description for the user's message.
    EXPECT_NE(std::string(error.what()), "");
    EXPECT_EQ(error.faultcode(), "");  // not a fault from the service
  }
  // The third search uses a new port and must return the block at 20, so the server has recovered
  // from the failure.
  const auto after = search(server, 20);
  ASSERT_EQ(after->resultElements.size(), 10u);
  EXPECT_EQ(after->resultElements[0].title, "Title 20");
  // The failed request is recorded too, since the server reads it before failing.
  EXPECT_EQ(server.requests().size(), 3u);
}

// Fault is left out here, because it carries a service fault code and has its own test above. The
// switch still names every enumerator, so each value has a readable suffix.
INSTANTIATE_TEST_SUITE_P(Modes, SoapWireFailure,
                         ::testing::Values(Failure::Drop, Failure::Slow, Failure::Truncated,
                                           Failure::Malformed, Failure::Oversized),
                         [](const auto &p) {
                           switch (p.param) {
                           case Failure::Fault: return std::string("Fault");
                           case Failure::Drop: return std::string("Drop");
                           case Failure::Slow: return std::string("Slow");
                           case Failure::Truncated: return std::string("Truncated");
                           case Failure::Malformed: return std::string("Malformed");
                           case Failure::Oversized: return std::string("Oversized");
                           }
                           // Reached only for a value outside the enumerators.
                           return std::string("Unknown");
                         });

TEST(SoapWire, NoServerListeningIsSoapError) {
  std::string endpoint;
  {
    LoopbackSoapServer server;
    endpoint = server.endpoint();
  }
  // The server behind this endpoint has been destroyed, so nothing listens at its port.
  auto port = MakeGoogleSearchPort(false, endpoint, quickTransport());
  EXPECT_THROW(port->doGoogleSearch("KEY", "qt", 0, 10, true, "", false, "", "", ""), SoapError);
}

TEST(SoapWire, ServerStopsPromptlyWhileAnAnswerIsPending) {
  // Held in a unique_ptr so that the other thread can destroy it while the call is waiting.
  auto server = std::make_unique<LoopbackSoapServer>();
  server->setFailureAt(0, Failure::Slow);  // 3 s by default
  auto transport = quickTransport();
  // The receive bound is raised past the 3 s delay, so the slow answer could still arrive in time.
  // The call must fail because of the shutdown, not because of a receive timeout.
  transport->receiveTimeoutSeconds = 30;
  auto port = MakeGoogleSearchPort(false, server->endpoint(), transport);
  // The server is destroyed from another thread while the call waits; the call must end with an
  // error instead of the slow answer or a hang.
  std::thread stopper([&] {
    while (server->requests().empty()) std::this_thread::sleep_for(std::chrono::milliseconds(5));
    // The request is recorded by now, so the reset lands while the client waits for the answer.
    server.reset();
  });
  EXPECT_THROW(port->doGoogleSearch("KEY", "qt", 0, 10, true, "", false, "", "", ""), SoapError);
  stopper.join();
}

// --- The service description --------------------------------------------------------------------

TEST(SoapWire, DescriptionOnTheSearchHostGivesTheEndpoint) {
  LoopbackSoapServer server;
  // Here true makes the second argument a description address on the search host. The port reads
  // its endpoint from that description before any call.
  auto port =
      MakeGoogleSearchPort(true, DefaultServiceDescription(SearchHostAt(server)), quickTransport());
  EXPECT_EQ(port->endpoint(), server.endpoint());
  EXPECT_EQ(port->doGoogleSearch("KEY", "qt", 0, 10, true, "", false, "", "", "")
                ->resultElements.size(),
            10u);
  const auto requests = server.requests();
  ASSERT_EQ(requests.size(), 1u);  // the description is fetched with GET, not recorded
  EXPECT_EQ(requests[0].path, "/search/beta2");
}

TEST(SoapWire, MissingDescriptionIsSoapErrorNamingTheHttpStatus) {
  LoopbackSoapServer server;
  try {
    // The port fails while being made, before any SOAP request goes out, so the server records
    // nothing.
    MakeGoogleSearchPort(true, server.baseUrl() + "/missing.wsdl", quickTransport());
    FAIL() << "a missing description must throw";
  } catch (const SoapError &error) {
    EXPECT_NE(std::string(error.what()).find("404"), std::string::npos) << error.what();
  }
  EXPECT_TRUE(server.requests().empty());
}

// --- Answers in the forms other servers of this service send --------------------------------------

// The texts of one result element the client must decode.
struct ExpectedElement {
  std::string title, URL, snippet, summary;
  // Whether directoryCategory decodes to a non-null pointer; its contents are checked separately.
  bool hasCategory;
};

// An answer body as another server sends it, and what it must decode into.
struct InteropCase {
  const char *name;
  std::string body;
  std::vector<ExpectedElement> elements;
  int estimatedTotal;
  int startIndex;
  int endIndex;
  std::string searchQuery;
};

// The service's original answer form: 1999 schema namespaces, members in alphabetical order,
// SOAP-ENC arrays with the encoding namespace declared on the array itself, and markup in titles
// and snippets escaped once (so an entity the page itself carried arrives escaped twice).
const char *const kOriginalForm = R"(<?xml version='1.0' encoding='UTF-8'?>
<SOAP-ENV:Envelope xmlns:SOAP-ENV="http://schemas.xmlsoap.org/soap/envelope/" xmlns:xsi="http://www.w3.org/1999/XMLSchema-instance" xmlns:xsd="http://www.w3.org/1999/XMLSchema">
<SOAP-ENV:Body>
<ns1:doGoogleSearchResponse xmlns:ns1="urn:GoogleSearch" SOAP-ENV:encodingStyle="http://schemas.xmlsoap.org/soap/encoding/">
<return xsi:type="ns1:GoogleSearchResult">
<directoryCategories xmlns:ns2="http://schemas.xmlsoap.org/soap/encoding/" xsi:type="ns2:Array" ns2:arrayType="ns1:DirectoryCategory[1]">
<item xsi:type="ns1:DirectoryCategory">
<fullViewableName xsi:type="xsd:string">Top/Computers/Programming</fullViewableName>
<specialEncoding xsi:type="xsd:string"></specialEncoding>
</item>
</directoryCategories>
<documentFiltering xsi:type="xsd:boolean">true</documentFiltering>
<endIndex xsi:type="xsd:int">2</endIndex>
<estimateIsExact xsi:type="xsd:boolean">false</estimateIsExact>
<estimatedTotalResultsCount xsi:type="xsd:int">1370000</estimatedTotalResultsCount>
<resultElements xmlns:ns2="http://schemas.xmlsoap.org/soap/encoding/" xsi:type="ns2:Array" ns2:arrayType="ns1:ResultElement[2]">
<item xsi:type="ns1:ResultElement">
<URL xsi:type="xsd:string">http://www.qt.io/</URL>
<cachedSize xsi:type="xsd:string">12k</cachedSize>
<directoryCategory xsi:type="ns1:DirectoryCategory">
<fullViewableName xsi:type="xsd:string">Top/Computers/Programming</fullViewableName>
<specialEncoding xsi:type="xsd:string"></specialEncoding>
</directoryCategory>
<directoryTitle xsi:type="xsd:string">&lt;b&gt;Qt&lt;/b&gt;</directoryTitle>
<hostName xsi:type="xsd:string"></hostName>
<relatedInformationPresent xsi:type="xsd:boolean">true</relatedInformationPresent>
<snippet xsi:type="xsd:string">Cross-platform &lt;b&gt;Qt&lt;/b&gt; &amp;#39;framework&amp;#39; f&#252;r Linux &#8211; &#x6771;&#x4EAC;</snippet>
<summary xsi:type="xsd:string">Application framework.</summary>
<title xsi:type="xsd:string">&lt;b&gt;Qt&lt;/b&gt; | Tools &amp;amp; &amp;#39;more&amp;#39;</title>
</item>
<item xsi:type="ns1:ResultElement">
<URL xsi:type="xsd:string">http://example.test/a?b=1&amp;c=2</URL>
<cachedSize xsi:type="xsd:string"></cachedSize>
<directoryCategory xsi:type="ns1:DirectoryCategory">
<fullViewableName xsi:type="xsd:string"></fullViewableName>
<specialEncoding xsi:type="xsd:string"></specialEncoding>
</directoryCategory>
<directoryTitle xsi:type="xsd:string"></directoryTitle>
<hostName xsi:type="xsd:string"></hostName>
<relatedInformationPresent xsi:type="xsd:boolean">false</relatedInformationPresent>
<snippet xsi:type="xsd:string"></snippet>
<summary xsi:type="xsd:string"></summary>
<title xsi:type="xsd:string">Second</title>
</item>
</resultElements>
<searchComments xsi:type="xsd:string"></searchComments>
<searchQuery xsi:type="xsd:string">qt</searchQuery>
<searchTime xsi:type="xsd:double">0.07</searchTime>
<searchTips xsi:type="xsd:string"></searchTips>
<startIndex xsi:type="xsd:int">1</startIndex>
</return>
</ns1:doGoogleSearchResponse>
</SOAP-ENV:Body>
</SOAP-ENV:Envelope>
)";

// The same form past the last result: an empty array, not a missing one.
const char *const kOriginalFormEmpty = R"(<?xml version='1.0' encoding='UTF-8'?>
<SOAP-ENV:Envelope xmlns:SOAP-ENV="http://schemas.xmlsoap.org/soap/envelope/" xmlns:xsi="http://www.w3.org/1999/XMLSchema-instance" xmlns:xsd="http://www.w3.org/1999/XMLSchema">
<SOAP-ENV:Body>
<ns1:doGoogleSearchResponse xmlns:ns1="urn:GoogleSearch" SOAP-ENV:encodingStyle="http://schemas.xmlsoap.org/soap/encoding/">
<return xsi:type="ns1:GoogleSearchResult">
<directoryCategories xmlns:ns2="http://schemas.xmlsoap.org/soap/encoding/" xsi:type="ns2:Array" ns2:arrayType="ns1:DirectoryCategory[0]">
</directoryCategories>
<documentFiltering xsi:type="xsd:boolean">false</documentFiltering>
<endIndex xsi:type="xsd:int">0</endIndex>
<estimateIsExact xsi:type="xsd:boolean">true</estimateIsExact>
<estimatedTotalResultsCount xsi:type="xsd:int">0</estimatedTotalResultsCount>
<resultElements xmlns:ns2="http://schemas.xmlsoap.org/soap/encoding/" xsi:type="ns2:Array" ns2:arrayType="ns1:ResultElement[0]">
</resultElements>
<searchComments xsi:type="xsd:string"></searchComments>
<searchQuery xsi:type="xsd:string">zzqqxx</searchQuery>
<searchTime xsi:type="xsd:double">0.01</searchTime>
<searchTips xsi:type="xsd:string"></searchTips>
<startIndex xsi:type="xsd:int">0</startIndex>
</return>
</ns1:doGoogleSearchResponse>
</SOAP-ENV:Body>
</SOAP-ENV:Envelope>
)";

// Multi-reference encoding: every struct is an independent element after the response, reached
// through href, the way several SOAP toolkits encode graphs.
const char *const kMultiRefForm = R"(<?xml version="1.0" encoding="utf-8"?>
<soapenv:Envelope xmlns:soapenv="http://schemas.xmlsoap.org/soap/envelope/" xmlns:xsd="http://www.w3.org/2001/XMLSchema" xmlns:xsi="http://www.w3.org/2001/XMLSchema-instance">
 <soapenv:Body>
  <ns1:doGoogleSearchResponse soapenv:encodingStyle="http://schemas.xmlsoap.org/soap/encoding/" xmlns:ns1="urn:GoogleSearch">
   <return href="#id0"/>
  </ns1:doGoogleSearchResponse>
  <multiRef id="id0" soapenc:root="0" soapenv:encodingStyle="http://schemas.xmlsoap.org/soap/encoding/" xsi:type="ns2:GoogleSearchResult" xmlns:soapenc="http://schemas.xmlsoap.org/soap/encoding/" xmlns:ns2="urn:GoogleSearch">
   <documentFiltering xsi:type="xsd:boolean">true</documentFiltering>
   <searchComments xsi:type="xsd:string"></searchComments>
   <estimatedTotalResultsCount xsi:type="xsd:int">42</estimatedTotalResultsCount>
   <estimateIsExact xsi:type="xsd:boolean">false</estimateIsExact>
   <resultElements xsi:type="soapenc:Array" soapenc:arrayType="ns2:ResultElement[2]">
    <item href="#id1"/>
    <item href="#id2"/>
   </resultElements>
   <searchQuery xsi:type="xsd:string">multi ref</searchQuery>
   <startIndex xsi:type="xsd:int">11</startIndex>
   <endIndex xsi:type="xsd:int">12</endIndex>
   <searchTips xsi:type="xsd:string"></searchTips>
   <directoryCategories xsi:type="soapenc:Array" soapenc:arrayType="ns2:DirectoryCategory[0]"/>
   <searchTime xsi:type="xsd:double">0.2</searchTime>
  </multiRef>
  <multiRef id="id1" soapenc:root="0" soapenv:encodingStyle="http://schemas.xmlsoap.org/soap/encoding/" xsi:type="ns3:ResultElement" xmlns:ns3="urn:GoogleSearch" xmlns:soapenc="http://schemas.xmlsoap.org/soap/encoding/">
   <summary xsi:type="xsd:string">First summary</summary>
   <URL xsi:type="xsd:string">http://example.test/one</URL>
   <snippet xsi:type="xsd:string">one &lt;b&gt;bold&lt;/b&gt;</snippet>
   <title xsi:type="xsd:string">One</title>
   <cachedSize xsi:type="xsd:string">3k</cachedSize>
   <relatedInformationPresent xsi:type="xsd:boolean">false</relatedInformationPresent>
   <hostName xsi:type="xsd:string"></hostName>
   <directoryCategory href="#id3"/>
   <directoryTitle xsi:type="xsd:string"></directoryTitle>
  </multiRef>
  <multiRef id="id2" soapenc:root="0" soapenv:encodingStyle="http://schemas.xmlsoap.org/soap/encoding/" xsi:type="ns4:ResultElement" xmlns:ns4="urn:GoogleSearch" xmlns:soapenc="http://schemas.xmlsoap.org/soap/encoding/">
   <summary xsi:type="xsd:string"></summary>
   <URL xsi:type="xsd:string">http://example.test/two</URL>
   <snippet xsi:type="xsd:string">two</snippet>
   <title xsi:type="xsd:string">Two</title>
   <cachedSize xsi:type="xsd:string">4k</cachedSize>
   <relatedInformationPresent xsi:type="xsd:boolean">true</relatedInformationPresent>
   <hostName xsi:type="xsd:string"></hostName>
   <directoryTitle xsi:type="xsd:string"></directoryTitle>
  </multiRef>
  <multiRef id="id3" soapenc:root="0" soapenv:encodingStyle="http://schemas.xmlsoap.org/soap/encoding/" xsi:type="ns5:DirectoryCategory" xmlns:ns5="urn:GoogleSearch" xmlns:soapenc="http://schemas.xmlsoap.org/soap/encoding/">
   <fullViewableName xsi:type="xsd:string">Top/Reference</fullViewableName>
   <specialEncoding xsi:type="xsd:string"></specialEncoding>
  </multiRef>
 </soapenv:Body>
</soapenv:Envelope>
)";

class SoapWireInterop : public ::testing::TestWithParam<InteropCase> {};

TEST_P(SoapWireInterop, Decodes) {
  const InteropCase &c = GetParam();
  LoopbackSoapServer server;
  // The server sends this body as given, in place of its generated answer.
  server.setRawAnswer(c.body);
  std::unique_ptr<GoogleSearchResult> result;
  // A decode failure becomes a test failure with the error text, rather than an uncaught exception
  // ending the run.
  try {
    result = search(server);
  } catch (const SoapError &error) {
    FAIL() << "not decoded: " << error.what();
  }
  // Counts are compared first so the element loop never reads past what was decoded.
  ASSERT_EQ(result->resultElements.size(), c.elements.size());
  for (std::size_t i = 0; i < c.elements.size(); ++i) {
    const ResultElement &got = result->resultElements[i];
    const ExpectedElement &want = c.elements[i];
    EXPECT_EQ(got.title, want.title) << i;
    EXPECT_EQ(got.URL, want.URL) << i;
    EXPECT_EQ(got.snippet, want.snippet) << i;
    EXPECT_EQ(got.summary, want.summary) << i;
    EXPECT_EQ(got.directoryCategory != nullptr, want.hasCategory) << i;
  }
  EXPECT_EQ(result->estimatedTotalResultsCount, c.estimatedTotal);
  EXPECT_EQ(result->startIndex, c.startIndex);
  EXPECT_EQ(result->endIndex, c.endIndex);
  EXPECT_EQ(result->searchQuery, c.searchQuery);
}

// The expectations undo exactly one level of escaping: &lt;b&gt; becomes <b>, &amp;amp; becomes
// &amp;, and numeric references become UTF-8 bytes. The original form's second element has a
// category with empty fields, which still decodes to an object. The multi-reference second element
// has no category and decodes to null.
INSTANTIATE_TEST_SUITE_P(
    Forms, SoapWireInterop,
    ::testing::Values(
        InteropCase{"Original",
                    kOriginalForm,
                    {{"<b>Qt</b> | Tools &amp; &#39;more&#39;", "http://www.qt.io/",
                      "Cross-platform <b>Qt</b> &#39;framework&#39; f\xC3\xBCr Linux "
                      "\xE2\x80\x93 \xE6\x9D\xB1\xE4\xBA\xAC",
                      "Application framework.", true},
                     {"Second", "http://example.test/a?b=1&c=2", "", "", true}},
                    1370000,
                    1,
                    2,
                    "qt"},
        InteropCase{"OriginalEmpty", kOriginalFormEmpty, {}, 0, 0, 0, "zzqqxx"},
        InteropCase{"MultiRef",
                    kMultiRefForm,
                    {{"One", "http://example.test/one", "one <b>bold</b>", "First summary", true},
                     {"Two", "http://example.test/two", "two", "", false}},
                    42,
                    11,
                    12,
                    "multi ref"}),
    [](const auto &p) { return std::string(p.param.name); });

// Checks members the Decodes test leaves out: the top-level category list, an element's own
// category, its related-information flag, directoryTitle and searchTime.
TEST(SoapWire, OriginalFormKeepsDirectoryCategories) {
  LoopbackSoapServer server;
  server.setRawAnswer(kOriginalForm);
  const auto result = search(server);
  ASSERT_EQ(result->directoryCategories.size(), 1u);
  EXPECT_EQ(result->directoryCategories[0].fullViewableName, "Top/Computers/Programming");
  ASSERT_FALSE(result->resultElements.empty());
  ASSERT_NE(result->resultElements[0].directoryCategory, nullptr);
  EXPECT_EQ(result->resultElements[0].directoryCategory->fullViewableName,
            "Top/Computers/Programming");
  EXPECT_TRUE(result->resultElements[0].relatedInformationPresent);
  // directoryTitle is unescaped by the same single level as title.
  EXPECT_EQ(result->resultElements[0].directoryTitle, "<b>Qt</b>");
  // EXPECT_DOUBLE_EQ allows for the rounding that decoding the text 0.07 into a double may bring.
  EXPECT_DOUBLE_EQ(result->searchTime, 0.07);
}

}  // namespace
}  // namespace trawlix
