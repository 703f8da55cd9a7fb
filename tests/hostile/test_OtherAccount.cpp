// Another account on the same machine against the service a user's program started: it reaches
// the loopback port like anyone, and must learn nothing of what the user indexed or read. Run as
// root, which can make the second account and run a client as it; skipped otherwise.

#include "searchd/SearchdFixture.h"

#include "platform/net/DocumentAddress.h"
#include "platform/net/HttpFetch.h"
#include "platform/net/LocalServiceHttp.h"
#include "platform/net/OwnServiceProof.h"
#include "search/GoogleSearchPort.h"

#include <gtest/gtest.h>

#include <QProcess>

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <map>

namespace trawlix {
namespace {

using test::FixtureCorpus;
using test::SearchdProcess;

constexpr const char *kOther = "trawlix-other";

bool HaveProgram(const char *path) { return ::access(path, X_OK) == 0; }

// The second account, made once; false when this run cannot make or use one.
bool EnsureOtherAccount(std::string &why) {
  if (::geteuid() != 0) {
    why = "only root can make a second account and run a client as it";
    return false;
  }
  for (const char *tool : {"/usr/sbin/useradd", "/usr/sbin/runuser", "/usr/bin/python3"})
    if (!HaveProgram(tool)) {
      why = std::string(tool) + " is not installed";
      return false;
    }
  if (QProcess::execute("id", {QString(kOther)}) == 0) return true;
  if (QProcess::execute("/usr/sbin/useradd", {"--system", "--no-create-home", "--shell",
                                              "/usr/sbin/nologin", kOther}) != 0) {
    why = "useradd failed";
    return false;
  }
  return true;
}

// What the other account gets for each request: "METHOD TARGET" -> HTTP status, or -1 when it
// could not connect. The client is Python's own, run as that account.
std::map<std::string, int> AsOtherAccount(int port,
                                          const std::vector<std::vector<std::string>> &requests) {
  std::string script =
      "import http.client, sys\n"
      "for line in sys.stdin.read().split('\\n'):\n"
      "    if not line: continue\n"
      "    method, target, body = line.split('\\t')\n"
      "    try:\n"
      "        c = http.client.HTTPConnection('127.0.0.1', " + std::to_string(port) + ", timeout=10)\n"
      "        c.request(method, target, body=bytes.fromhex(body) or None,\n"
      "                  headers={'Content-Type': 'text/xml; charset=utf-8'})\n"
      "        print(method + ' ' + target, c.getresponse().status)\n"
      "    except OSError:\n"
      "        print(method + ' ' + target, -1)\n";
  std::string input;
  // Bodies go in hex: a page's body has lines of its own.
  for (const auto &r : requests)
    input += r[0] + "\t" + r[1] + "\t" + QByteArray::fromStdString(r[2]).toHex().toStdString() +
             "\n";
  QProcess client;
  client.start("/usr/sbin/runuser",
               {"-u", kOther, "--", "/usr/bin/python3", "-c", QString::fromStdString(script)});
  client.waitForStarted();
  client.write(QByteArray::fromStdString(input));
  client.closeWriteChannel();
  client.waitForFinished(60000);
  std::map<std::string, int> statuses;
  for (const QByteArray &line : client.readAllStandardOutput().split('\n')) {
    const int blank = line.lastIndexOf(' ');
    if (blank > 0) statuses[line.left(blank).toStdString()] = line.mid(blank + 1).toInt();
  }
  return statuses;
}

// A search request as any SOAP client sends it, with a key.
std::string SoapSearch(const std::string &key, const std::string &q) {
  return "<?xml version=\"1.0\"?><SOAP-ENV:Envelope "
         "xmlns:SOAP-ENV=\"http://schemas.xmlsoap.org/soap/envelope/\" "
         "xmlns:ns1=\"urn:GoogleSearch\"><SOAP-ENV:Body><ns1:doGoogleSearch><key>" +
         key + "</key><q>" + q +
         "</q><start>0</start><maxResults>10</maxResults><filter>false</filter><restrict/>"
         "<safeSearch>false</safeSearch><lr/><ie/><oe/></ns1:doGoogleSearch></SOAP-ENV:Body>"
         "</SOAP-ENV:Envelope>";
}

// The user's own service over the fixture corpus and a private note in a folder of the user's
// alone, started with the user's secret as the program starts it.
class OtherAccount : public ::testing::Test {
protected:
  void SetUp() override {
    std::string why;
    if (!EnsureOtherAccount(why)) GTEST_SKIP() << why;
    std::filesystem::create_directories(corpus.path("private"));
    corpus.write("private/diary.txt", "The okapi meeting is on Tuesday; nobody else knows.\n");
    ::chmod(corpus.path("private").c_str(), 0700);
    ::chmod(corpus.path("private/diary.txt").c_str(), 0600);
    ASSERT_EQ(corpus.index().exitCode, 0);
    secretFile = corpus.folder() + "/../searchd.secret";
    test::writeBytes(secretFile, "0123456789abcdef0123456789abcdef");
    ::chmod(secretFile.c_str(), 0600);
    service = std::make_unique<SearchdProcess>(corpus.db(),
                                               std::vector<std::string>{"--secret", secretFile});
  }
  void TearDown() override { SetOwnDocumentService(std::nullopt); }

  void proveAsOwner() {
    SetOwnDocumentService(OwnSearchService{"127.0.0.1", service->port(), secretFile});
  }

  std::string docTarget() const {
    return "/doc?u=" + test::PercentEncoded(corpus.url("private/diary.txt"));
  }

  FixtureCorpus corpus;
  std::string secretFile;
  std::unique_ptr<SearchdProcess> service;
};

TEST_F(OtherAccount, LearnsNothingOfWhatTheUserIndexedOrRead) {
  const std::string page = "http://mail.example.test/inbox\nInbox\nokapi secret plans";
  const auto statuses = AsOtherAccount(
      service->port(), {{"POST", "/search/beta2", SoapSearch("any-key", "okapi")},
                        {"POST", "/search/beta2", SoapSearch("unassigned", "okapi")},
                        {"GET", docTarget(), ""},
                        {"GET", "/complete/search?hl=en&js=true&qu=oka", ""},
                        {"GET", "/sets?hl=en&q1=okapi&q2=zebra&btn=Small+Set", ""},
                        {"GET", "/index-status", ""},
                        {"POST", "/visited-pages", page},
                        {"DELETE", "/visited-pages", ""}});
  for (const char *request :
       {"POST /search/beta2", "GET /complete/search?hl=en&js=true&qu=oka",
        "GET /sets?hl=en&q1=okapi&q2=zebra&btn=Small+Set", "GET /index-status",
        "POST /visited-pages", "DELETE /visited-pages"}) {
    SCOPED_TRACE(request);
    ASSERT_TRUE(statuses.contains(request)) << "the client as the other account did not run";
    EXPECT_EQ(statuses.at(request), 403);
  }
  EXPECT_EQ(statuses.at("GET " + docTarget()), 403);
  // What says nothing of the user stays open: the guide and the proof of identity are public.
  const auto open = AsOtherAccount(service->port(), {{"GET", "/pub/trawlix/Trawlix.htm", ""}});
  EXPECT_EQ(open.at("GET /pub/trawlix/Trawlix.htm"), 200);
  // Nor can it read the note itself, or the secret.
  EXPECT_NE(QProcess::execute("/usr/sbin/runuser",
                              {"-u", kOther, "--", "/bin/cat",
                               QString::fromStdString(corpus.path("private/diary.txt"))}),
            0);
  EXPECT_NE(QProcess::execute("/usr/sbin/runuser",
                              {"-u", kOther, "--", "/bin/cat", QString::fromStdString(secretFile)}),
            0);
}

TEST_F(OtherAccount, TheUsersOwnRequestsNeedNoKey) {
  proveAsOwner();
  // A new user who has no key yet searches, reads a document and asks for suggestions.
  const auto found = MakeGoogleSearchPort(false, service->endpoint(), nullptr)
                         ->doGoogleSearch("unassigned", "okapi", 0, 10, false, "", false, "", "",
                                          "");
  ASSERT_EQ(found->resultElements.size(), 1u);
  const LocalServiceDocument note =
      LocalServiceGet(*OwnDocumentService(), docTarget(), 1 << 20, 10000);
  EXPECT_EQ(note.status, 200);
  EXPECT_NE(note.body.find("nobody else knows"), std::string::npos);
  const FetchResult suggest = HttpGet(service->baseUrl() + "/complete/search?hl=en&js=true&qu=ok");
  EXPECT_EQ(suggest.status, 200);
  EXPECT_NE(suggest.body.find("okapi"), std::string::npos) << suggest.body;
}

TEST_F(OtherAccount, AProofPassesOnceAndOnlyForItsRequest) {
  proveAsOwner();
  const std::string target = "/index-status";
  std::string head = "GET " + target + " HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: close\r\n";
  for (const std::string &line : OwnServiceProof("GET", service->baseUrl() + target))
    head += line + "\r\n";
  head += "\r\n";
  EXPECT_EQ(test::HttpExchange(service->port(), head).status, 200);
  // The same request again, as one that saw it would send it: refused.
  EXPECT_EQ(test::HttpExchange(service->port(), head).status, 403);
  // A fresh proof for one address does not open another.
  std::string other = "GET /complete/search?qu=okapi HTTP/1.1\r\nHost: 127.0.0.1\r\n"
                      "Connection: close\r\n";
  for (const std::string &line : OwnServiceProof("GET", service->baseUrl() + target))
    other += line + "\r\n";
  EXPECT_EQ(test::HttpExchange(service->port(), other + "\r\n").status, 403);
}

// A service an operator runs for a group, with a key file, answers every holder of a key as
// before: the group's members are other accounts by design.
TEST_F(OtherAccount, AGroupServiceWithKeysAnswersItsKeyHolders) {
  service.reset();
  const std::string keys = corpus.folder() + "/../keys";
  test::writeBytes(keys, "group-member-key\n");
  ::chmod(keys.c_str(), 0600);
  service = std::make_unique<SearchdProcess>(
      corpus.db(), std::vector<std::string>{"--secret", secretFile, "--keys", keys});
  const auto statuses =
      AsOtherAccount(service->port(), {{"GET", "/complete/search?hl=en&js=true&qu=zeb", ""},
                                       {"POST", "/search/beta2", SoapSearch("wrong", "zebra")}});
  EXPECT_EQ(statuses.at("GET /complete/search?hl=en&js=true&qu=zeb"), 200);
  EXPECT_EQ(statuses.at("POST /search/beta2"), 500);  // a SOAP fault: the key is not listed
}

}  // namespace
}  // namespace trawlix
