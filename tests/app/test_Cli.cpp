/*
 * Runs trawlix-cli as a separate process through RunCli, each run with a settings folder inside a
 * temporary home, and checks its exit status, standard output and standard error. CliTest points
 * the search command at a LoopbackSoapServer through --endpoint and a key file, then reads back
 * what the server recorded of each request. CliOwnServiceTest gives no endpoint, so the command
 * must find, check or start the user's own service in an OwnServiceHome, while Impostor objects
 * hold addresses that another account's program could take. The strip-html and mht commands are
 * tested against standard input and a LoopbackHttpServer.
 */
#include "OwnService.h"

#include "peers/LoopbackHttpServer.h"
#include "peers/LoopbackSoapServer.h"
#include "peers/WebSourcePeers.h"
#include "support/ClosedPort.h"
#include "support/CliProcess.h"
#include "platform/settings/SettingsStore.h"

#include <QHash>
#include <QProcess>
#include <QProcessEnvironment>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

namespace trawlix {
namespace {

using test::LoopbackSoapServer;

using test::CliRun;

// Runs trawlix-cli with its own settings folder, so the user's real settings are never read.
class CliTest : public ::testing::Test {
protected:
  // The key file ends in a CR LF pair, yet DoSearchPrintsOneLinePerStoredResult expects the server
  // to receive just "file-key", so the line break is not part of the key the command sends.
  CliTest() {
    keyFile = home.filePath(QStringLiteral("key.txt")).toStdString();
    std::ofstream(keyFile, std::ios::binary) << "file-key\r\n";
  }

  // input goes to the program's standard input, which is then closed.
  CliRun run(const QStringList &args, const std::string &input = {}) {
    // extraEnv is read on every call, so a test may add variables between two runs, as
    // TheFailureLogIsOffUntilTheLoggingRulesTurnItOn does.
    return test::RunCli(args, input, home.filePath(QStringLiteral("config")), extraEnv);
  }

  // Every search here names the loopback server and the key file first; more, which ends in the
  // phrase, follows them.
  QStringList search(const QStringList &more) {
    return QStringList{QStringLiteral("search"), QStringLiteral("--endpoint"),
                       QString::fromStdString(server.endpoint()), QStringLiteral("--key-file"),
                       QString::fromStdString(keyFile)} +
           more;
  }

  // A search answer holding one result element with the given fields.
  static std::string oneResultAnswer(const std::string &fields) {
    // The array declares exactly one ResultElement and fields are pasted in unescaped, so a test
    // can put raw bytes, entities and markup straight into the answer.
    return R"(<?xml version="1.0" encoding="UTF-8"?>
<SOAP-ENV:Envelope xmlns:SOAP-ENV="http://schemas.xmlsoap.org/soap/envelope/"
 xmlns:SOAP-ENC="http://schemas.xmlsoap.org/soap/encoding/"
 xmlns:xsi="http://www.w3.org/1999/XMLSchema-instance"
 xmlns:xsd="http://www.w3.org/1999/XMLSchema" xmlns:ns1="urn:GoogleSearch">
<SOAP-ENV:Body><ns1:doGoogleSearchResponse><return xsi:type="ns1:GoogleSearchResult">
<resultElements xsi:type="SOAP-ENC:Array" SOAP-ENC:arrayType="ns1:ResultElement[1]">
<item xsi:type="ns1:ResultElement">)" +
           fields + R"(</item>
</resultElements></return></ns1:doGoogleSearchResponse></SOAP-ENV:Body></SOAP-ENV:Envelope>)";
  }

  // Splits text at each line feed and drops whatever follows the last one, so "a\nb" gives {"a"}
  // and empty text gives no lines; counting lines this way also checks that every printed line
  // ends in a line feed.
  static std::vector<std::string> lines(const std::string &text) {
    std::vector<std::string> result;
    std::size_t start = 0;
    for (std::size_t end; (end = text.find('\n', start)) != std::string::npos; start = end + 1)
      result.push_back(text.substr(start, end - start));
    return result;
  }

  // Holds key.txt and the config folder that the command reads its settings from; it is removed
  // with the fixture.
  QTemporaryDir home;
  std::string keyFile;
  LoopbackSoapServer server;
  // Variables added to the command's environment on top of what RunCli sets.
  QHash<QString, QString> extraEnv;
};

// Thirty results are gathered over three requests to the server, and the phrase reaches the server
// with its surrounding blanks kept.
TEST_F(CliTest, DoSearchPrintsOneLinePerStoredResult) {
  const CliRun r = run(search({QStringLiteral("--results"), QStringLiteral("30"),
                            QStringLiteral("  qt  ")}));
  EXPECT_EQ(r.status, 0) << r.err;
  const auto out = lines(r.out);
  ASSERT_EQ(out.size(), 30u);
  // Tab-separated fields: the printed line's counter, the result's position, title, URL, snippet
  // and summary; these results have no summary, so each line ends in a tab.
  EXPECT_EQ(out[0], "0\t0\tTitle 0\thttp://example.test/page0\tSnippet 0\t");
  EXPECT_EQ(out[29], "29\t29\tTitle 29\thttp://example.test/page29\tSnippet 29\t");
  ASSERT_EQ(server.requests().size(), 3u);
  EXPECT_EQ(server.requests()[0].key, "file-key");
  EXPECT_EQ(server.requests()[0].q, "  qt  ");
}

TEST_F(CliTest, StartIndexRunsSearchFromThere) {
  const CliRun r = run(search({QStringLiteral("--results"), QStringLiteral("20"),
                            QStringLiteral("--start"), QStringLiteral("30"), QStringLiteral("qt")}));
  EXPECT_EQ(r.status, 0) << r.err;
  const auto out = lines(r.out);
  ASSERT_EQ(out.size(), 20u);
  EXPECT_EQ(out[0].substr(0, 5), "0\t30\t");
  EXPECT_EQ(out[19].substr(0, 6), "19\t49\t");
}

// Entities are decoded first, then tab, line feed, carriage return and backslash become
// two-character escapes so one result stays on one tab-separated line; the decoded "<b>" is
// printed as it is and é stays UTF-8. Fields come out as title, URL, snippet, summary whatever
// their order in the answer.
TEST_F(CliTest, FieldsKeepTheirTabsAndLineBreaksEscaped) {
  server.setRawAnswer(
      oneResultAnswer(
      R"(<URL xsi:type="xsd:string">http://a.test/</URL>
<snippet xsi:type="xsd:string">one&#9;two&#10;three\four&#13;</snippet>
<summary xsi:type="xsd:string">caf&#233;</summary>
<title xsi:type="xsd:string">&lt;b&gt;T&lt;/b&gt;</title>)"));
  const CliRun r = run(search({QStringLiteral("--results"), QStringLiteral("10"), QStringLiteral("x")}));
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out, "0\t0\t<b>T</b>\thttp://a.test/\tone\\ttwo\\nthree\\\\four\\r\tcaf\xc3\xa9\n");
}

// Escape, DEL and 0x01 bytes in any field come out as \xNN text, so the escape sequences in the
// URL and title never reach the terminal raw. Missing snippet and summary give empty fields.
TEST_F(CliTest, ControlCharactersFromTheServerAreShownAsHex) {
  server.setRawAnswer(
      oneResultAnswer(R"(<URL xsi:type="xsd:string">http://a.test/)"
                                      "\x1b]0;owned\x07"
                                      R"(</URL><title xsi:type="xsd:string">)"
                                      "\x1b[2J\x7f\x01"
                                      "</title>"));
  const CliRun r = run(search({QStringLiteral("x")}));
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out, "0\t0\t\\x1b[2J\\x7f\\x01\thttp://a.test/\\x1b]0;owned\\x07\t\t\n");
}

// searchComments carries an encoded line feed and a raw escape sequence, and goes to standard
// error only, never to the result lines.
TEST_F(CliTest, WhatTheServiceSaidOfTheSearchGoesToStandardErrorAsNews) {
  server.setRawAnswer(R"(<?xml version="1.0" encoding="UTF-8"?>
<SOAP-ENV:Envelope xmlns:SOAP-ENV="http://schemas.xmlsoap.org/soap/envelope/"
 xmlns:SOAP-ENC="http://schemas.xmlsoap.org/soap/encoding/"
 xmlns:xsi="http://www.w3.org/1999/XMLSchema-instance"
 xmlns:xsd="http://www.w3.org/1999/XMLSchema" xmlns:ns1="urn:GoogleSearch">
<SOAP-ENV:Body><ns1:doGoogleSearchResponse><return xsi:type="ns1:GoogleSearchResult">
<searchComments xsi:type="xsd:string">Searched this computer; left out yacy:http://peer:8090 (HTTP 502)&#10;)"
                      "\x1b[2J"
                      R"(</searchComments>
<resultElements xsi:type="SOAP-ENC:Array" SOAP-ENC:arrayType="ns1:ResultElement[1]">
<item xsi:type="ns1:ResultElement"><URL xsi:type="xsd:string">http://a.test/</URL></item>
</resultElements></return></ns1:doGoogleSearchResponse></SOAP-ENV:Body></SOAP-ENV:Envelope>)");
  const CliRun r = run(search({QStringLiteral("--results"), QStringLiteral("10"), QStringLiteral("x")}));
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out, "0\t0\t\thttp://a.test/\t\t\n");
  // One line, whatever the service put in it: nothing from it drives the terminal.
  EXPECT_EQ(r.err, "Searched this computer; left out yacy:http://peer:8090 (HTTP 502)\\n\\x1b[2J\n");

  // A service without web sources says nothing, and nothing is printed.
  server.setRawAnswer(oneResultAnswer(R"(<URL xsi:type="xsd:string">http://a.test/</URL>)"));
  const CliRun quiet = run(search({QStringLiteral("--results"), QStringLiteral("10"), QStringLiteral("x")}));
  EXPECT_EQ(quiet.status, 0) << quiet.err;
  EXPECT_EQ(quiet.err, "");
}

// The second request fails with a SOAP fault: the ten results of the first are still printed
// before the message, and the status is 1.
TEST_F(CliTest, AFailedRequestPrintsEarlierResultsAndTheMessage) {
  server.setFailureAt(1, LoopbackSoapServer::Failure::Fault);
  const CliRun r = run(search({QStringLiteral("--results"), QStringLiteral("30"), QStringLiteral("qt")}));
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(lines(r.out).size(), 10u);
  EXPECT_NE(r.err.find("Unable to do Google search!\nGoogle engine may be busy."),
            std::string::npos)
      << r.err;
  // The cause follows the message on a line of its own, without the key the service quoted.
  const std::vector<std::string> errLines = lines(r.err);
  ASSERT_FALSE(errLines.empty());
  EXPECT_EQ(errLines.back().rfind("Cause: ", 0), 0u) << r.err;
  EXPECT_NE(errLines.back().find("Invalid authorization key"), std::string::npos) << r.err;
  EXPECT_EQ(r.err.find("file-key"), std::string::npos) << r.err;
}

TEST_F(CliTest, TheFailureLogIsOffUntilTheLoggingRulesTurnItOn) {
  // The server in the inner block is destroyed at its end, so closedPort was free a moment ago and
  // now refuses the connection that the Cause line below expects.
  int closedPort = 0;
  {
    LoopbackSoapServer gone;
    closedPort = gone.port();
  }
  const QStringList args{QStringLiteral("search"), QStringLiteral("--endpoint"),
                         QStringLiteral("http://127.0.0.1:%1/search/beta2").arg(closedPort),
                         QStringLiteral("--key-file"), QString::fromStdString(keyFile),
                         QStringLiteral("qt")};
  CliRun r = run(args);
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.err.find("\nCause: Connection refused"), std::string::npos) << r.err;
  EXPECT_EQ(r.err.find("trawlix.failures"), std::string::npos) << r.err;
  // Turning on the trawlix.failures category and printing each message's category lets the second
  // run find the logged failure by its prefix; the first run shows it stays silent without them.
  extraEnv.insert(QStringLiteral("QT_LOGGING_RULES"), QStringLiteral("trawlix.failures=true"));
  extraEnv.insert(QStringLiteral("QT_MESSAGE_PATTERN"), QStringLiteral("%{category}: %{message}"));
  r = run(args);
  EXPECT_NE(r.err.find("trawlix.failures: Search request failed: Connection refused"),
            std::string::npos)
      << r.err;
}

// Usage mistakes end with status 2 and problems found while running with status 1; each case only
// needs its message somewhere in standard error.
TEST_F(CliTest, RefusesBadInvocations) {
  struct Case {
    QStringList args;
    int status;
    const char *err;
  };
  // A phrase of blanks fails with status 1, unlike a missing phrase; --key is rejected while
  // --key-file is accepted; /dev/zero holds no line break, so reading stops at the 4096-byte limit
  // for the first line.
  const Case cases[] = {
      {search({QStringLiteral("   ")}), 1, "You must enter a search term first!"},
      {search({}), 2, "no phrase"},
      {search({QStringLiteral("--results"), QStringLiteral("ten"), QStringLiteral("qt")}), 2,
       "not a whole number"},
      {search({QStringLiteral("--key"), QStringLiteral("secret"), QStringLiteral("qt")}), 2,
       "unknown or incomplete option --key"},
      {{QStringLiteral("frobnicate")}, 2, "unknown command"},
      {{QStringLiteral("search"), QStringLiteral("--key-file"), QStringLiteral("/nonexistent/k"),
        QStringLiteral("qt")},
       1, "/nonexistent/k"},
      {{QStringLiteral("search"), QStringLiteral("--key-file"), QStringLiteral("/dev/zero"),
        QStringLiteral("qt")},
       1, "/dev/zero: the first line is longer than 4096 bytes"},
  };
  for (const Case &c : cases) {
    const CliRun r = run(c.args);
    EXPECT_EQ(r.status, c.status) << c.args.join(QLatin1Char(' ')).toStdString();
    EXPECT_NE(r.err.find(c.err), std::string::npos) << r.err;
  }
  // None of these invocations, not even the blank phrase that got past option parsing, sent
  // anything to the server.
  EXPECT_TRUE(server.requests().empty());
}

// With no --key-file the key comes from the secret Google/TheKey in the settings folder that run()
// hands the command.
TEST_F(CliTest, TakesTheKeyFromTheSettings) {
  SettingsStore settings(home.filePath(QStringLiteral("config/trawlix")).toStdString());
  std::string error;
  ASSERT_TRUE(settings.setSecret("Google", "TheKey", "stored-key", error)) << error;
  const CliRun r = run({QStringLiteral("search"), QStringLiteral("--endpoint"),
                     QString::fromStdString(server.endpoint()), QStringLiteral("qt")});
  EXPECT_EQ(r.status, 0) << r.err;
  ASSERT_FALSE(server.requests().empty());
  EXPECT_EQ(server.requests()[0].key, "stored-key");
}

// strip-html drops tags, turns each run of blanks and line breaks into one blank, decodes one
// level of entities (so "&amp;lt;" gives "&lt;" and "&lt;b&gt;" gives "<b>"), and stops at a NUL
// byte.
TEST_F(CliTest, StripHtmlFiltersStandardInput) {
  struct Case {
    std::string in;
    std::string out;
  };
  // Far more than one read block, with a tag and a run of blanks across the block boundaries.
  const std::string big = "<p " + std::string(3u << 20, 'a') + ">" + std::string(1u << 20, ' ') +
                          "x" + std::string(2u << 20, 'y') + "\r\n&amp;lt;";
  // In big the 3 MiB tag vanishes, the 1 MiB of blanks before x becomes one leading blank, the CR
  // LF before the entity becomes another, and the 2 MiB run of y is copied whole.
  const Case cases[] = {
      {"<b>Hello</b>\r\n world &amp;lt; &lt;b&gt;", "Hello world &lt; <b>"},
      {"", ""},
      {std::string("text \0<i>never</i>", 18), "text "},
      {big, " x" + std::string(2u << 20, 'y') + " &lt;"},
      {"the <b>GNU</b>\nGeneral", "the GNU General"},
  };
  // Each case is a run of its own with its own input, and nothing may reach standard error.
  for (const Case &c : cases) {
    const CliRun r = run({QStringLiteral("strip-html")}, c.in);
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, c.out) << c.in.substr(0, 80);
    EXPECT_EQ(r.err, "");
  }
}

// One loopback page is saved as a MIME archive; then a missing page, a URL with no page behind it
// and a missing FILE argument are each refused.
TEST_F(CliTest, MhtSavesTheArchiveOrSaysWhyNot) {
  test::LoopbackHttpServer pages;
  pages.setPage("/page.html", "<title>T</title><p>caf\xc3\xa9</p>");
  const std::string file = home.filePath(QStringLiteral("page.mht")).toStdString();
  const QString qfile = QString::fromStdString(file);

  // The archive is multipart/related, names the page in Content-Location with a CR LF line end,
  // and stores the UTF-8 bytes of é in quoted-printable form as =C3=A9.
  CliRun r = run({QStringLiteral("mht"), QString::fromStdString(pages.url("/page.html")), qfile});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out, "");
  std::ostringstream saved;
  saved << std::ifstream(file, std::ios::binary).rdbuf();
  EXPECT_NE(saved.str().find("Content-Type: multipart/related"), std::string::npos) << saved.str();
  EXPECT_NE(saved.str().find("Content-Location: " + pages.url("/page.html") + "\r\n"),
            std::string::npos);
  EXPECT_NE(saved.str().find("caf=C3=A9"), std::string::npos);

  // A 404 answer gives status 1, one line on standard error and nothing on standard output.
  r = run({QStringLiteral("mht"), QString::fromStdString(pages.url("/gone")), qfile});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err, "The page at " + pages.url("/gone") + " answered 404 Not Found\n");
  EXPECT_EQ(r.out, "");

  r = run({QStringLiteral("mht"), QStringLiteral("about:blank"), qfile});
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.err.find("Cannot make a web archive of about:blank"), std::string::npos) << r.err;

  // A missing FILE is a usage mistake, so the status is 2.
  r = run({QStringLiteral("mht"), QString::fromStdString(pages.url("/page.html"))});
  EXPECT_EQ(r.status, 2);
  EXPECT_NE(r.err.find("mht needs a URL and a FILE"), std::string::npos) << r.err;
  // Only the first two runs reached the server: about:blank and the run without FILE asked for no
  // page.
  EXPECT_EQ(pages.requestedPaths(), (std::vector<std::string>{"/page.html", "/gone"}));
}

// trawlix-cli search without --endpoint or a search host of the user's choosing, in a home of its
// own: only the user's own service, found through its record or at the default address, or
// started for the search, is sent the key and the phrase.
class CliOwnServiceTest : public ::testing::Test {
protected:
  // Gives no --endpoint and takes the environment and settings folder from the OwnServiceHome, so
  // the command reaches a service only through the home's record, the default address or
  // AutoStart.
  CliRun search(const char *phrase) {
    return test::RunCli({QStringLiteral("search"), QStringLiteral("--key-file"),
                         QString::fromStdString(home.keyFile()), QString::fromUtf8(phrase)},
                        {}, home.configHome(), home.env());
  }
  // Whether the search printed the line of the corpus file name.
  bool printed(const CliRun &run, const char *name) const {
    // Matches the corpus file's URL between two tabs, which is the URL field of a result line.
    return run.out.find("\t" + home.corpus().url(name) + "\t") != std::string::npos;
  }

  test::OwnServiceHome home;
};

TEST_F(CliOwnServiceTest, FindsTheUsersServiceOnAnotherPortThroughItsRecord) {
  home.setting("AutoStart", "false");  // nothing else could lead there
  // serve() writes the secret and starts a service on a free port, which only the record written
  // next reveals.
  const auto service = home.serve();
  const std::string address = "127.0.0.1:" + std::to_string(service->port());
  home.record(address);
  const CliRun r = search("zebra");
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_TRUE(printed(r, "zebra.html")) << r.out;
  // Not the command's own: the record stays for the next one.
  EXPECT_EQ(test::readBytes(home.recordFile()), address + "\n");
}

// With no record, no running service and AutoStart not set, the command starts its own service,
// leaves the secret file at mode 0600, and afterwards no process whose command line names that
// file remains.
TEST_F(CliOwnServiceTest, WithNoServiceRunningStartsOneForTheSearchAndStopsIt) {
  const CliRun r = search("zebra");
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_TRUE(printed(r, "zebra.html")) << r.out;
  EXPECT_EQ(test::modeOf(home.secretFile()), 0600u);
  // The service lived as long as the command: gone, and its record with it.
  EXPECT_FALSE(test::SomeProcessNames(home.secretFile()));
  EXPECT_FALSE(test::exists(home.recordFile()));
}

// Sources lists a SearXNG peer answering any query and a YaCy entry on a port with nothing
// listening; the started service merges the peer's results with the corpus and reports the dead
// source as left out.
TEST_F(CliOwnServiceTest, TheServiceStartedForTheSearchAsksTheWebSourcesOfTheSettings) {
  test::WebSourcePeer searx(test::WebFormat::SearXNG);
  searx.setAnyQuery(12);
  const std::string missing = "yacy:http://127.0.0.1:" + std::to_string(test::ClosedLoopbackPort());
  SettingsStore settings(home.configHome().toStdString() + "/trawlix");
  std::string error;
  ASSERT_TRUE(settings.setValues("SearchService", "Sources", {searx.entry(), missing}, error))
      << error;
  const CliRun r = search("zebra");
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_TRUE(printed(r, "zebra.html")) << r.out;
  EXPECT_NE(r.out.find("\thttps://zebra.example/zebra/1\t"), std::string::npos) << r.out;
  EXPECT_GT(searx.resultRequests(), 0);
  // Which sources answered and which were left out, on standard error.
  EXPECT_NE(r.err.find("Searched "), std::string::npos) << r.err;
  EXPECT_NE(r.err.find(searx.entry()), std::string::npos) << r.err;
  EXPECT_NE(r.err.find("left out " + missing), std::string::npos) << r.err;
}

// Both impostors answer 200 with 64 bytes of "a" to anything, so only the identify check, which
// they cannot pass without the secret, tells them from a real service.
TEST_F(CliOwnServiceTest, AServiceThatCannotProveItIsOursNeverGetsTheKey) {
  // Another account's program holds the default address; the record names another one.
  test::Impostor onDefault(test::Impostor::claimsAnything(), 47613);
  // 47613 is the address the expected message names as the default; if it is taken, no impostor
  // can be placed there and the test is skipped.
  if (!onDefault.listening()) GTEST_SKIP() << "something else holds 127.0.0.1:47613";
  test::Impostor recorded(test::Impostor::claimsAnything());
  // The secret file exists, so the command has something to ask each answering service to prove.
  home.writeSecret();
  const std::string refused = " and cannot prove that it is your own search service; it was sent "
                              "nothing. ";
  // With AutoStart on, both impostors are passed over and a service is started on a free port;
  // with it off, the command reports each refused address, the recorded one first, and ends with
  // status 1.
  const struct {
    const char *autoStart;
    int status;
    std::string err;
  } cases[] = {
      {"true", 0, ""},  // the command starts its own on a free port
      {"false", 1,
       "trawlix-cli: Something else answers at " + recorded.address() + refused +
           "Something else answers at 127.0.0.1:47613" + refused +
           "No search service of yours answers, and the setting SearchService/AutoStart keeps "
           "one from being started.\n"
           "To search another service, give --endpoint URL or set SearchApi in section Hosts of "
           "the settings.\n"},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.autoStart);
    home.setting("AutoStart", c.autoStart);
    // The record is written anew on each turn, since a service the command started takes its
    // record with it when it stops, as WithNoServiceRunningStartsOneForTheSearchAndStopsIt checks.
    home.record(recorded.address());
    const CliRun r = search("zebra");
    EXPECT_EQ(r.status, c.status) << r.err;
    EXPECT_EQ(r.err, c.err);
    // The zebra line is printed exactly when the command succeeded.
    EXPECT_EQ(printed(r, "zebra.html"), c.status == 0) << r.out;
  }
  // Across both turns each impostor saw an identify request with a nonce, and never the key or the
  // phrase.
  for (test::Impostor *other : {&onDefault, &recorded}) {
    const std::string received = other->received();
    EXPECT_NE(received.find("GET /identify?nonce="), std::string::npos) << received;
    EXPECT_EQ(received.find(test::OwnServiceHome::kKey), std::string::npos) << received;
    EXPECT_EQ(received.find("zebra"), std::string::npos) << received;
  }
}

}  // namespace
}  // namespace trawlix
