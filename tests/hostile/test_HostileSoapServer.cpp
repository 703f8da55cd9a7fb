/*
 * Runs the SOAP search client (MakeGoogleSearchPort, then doGoogleSearch) against a
 * HostileSoapPeer, whose script writes raw HTTP answers to the client's socket: a body that drips,
 * answers with oversized fields or arrays, a gzip bomb, and invalid UTF-8 sent plain, compressed,
 * chunked or split. Each test checks that the client either throws a SoapError or returns exactly
 * the expected text. Probe sizes come from ProbeSize, which is given a small and a large value.
 * Several tests fill in a ProbeReport line with "refused", "accepted", "ended in time" or "FAIL".
 */
#include "hostile/HostileSoapPeer.h"
#include "hostile/ProbeReport.h"
#include "search/GoogleSearchPort.h"

#include <gtest/gtest.h>

#include <zlib.h>

#include <chrono>
#include <cstdio>
#include <thread>

namespace trawlix {
namespace {

using test::HostileSoapPeer;
using test::ProbeReport;
using test::ProbeSize;
using Clock = std::chrono::steady_clock;

// Runs one search against the peer; the message of the failure, or "" when it succeeded.
std::string searchThrough(const HostileSoapPeer &peer, std::shared_ptr<SoapTransport> transport,
                          std::size_t *elements = nullptr) {
  // Only SoapError is caught, so any other exception escapes and fails the calling test. Every
  // call uses the same arguments: key "k", query "q", start 0 and ten results. The count in
  // elements is written only when the search succeeds.
  try {
    const auto port = MakeGoogleSearchPort(false, peer.endpoint(), std::move(transport));
    const auto result = port->doGoogleSearch("k", "q", 0, 10, false, "", false, "", "", "");
    if (elements) *elements = result->resultElements.size();
    return "";
  } catch (const SoapError &e) {
    return e.what();
  }
}

// Rounds down: 7 MiB reads "7 MiB", 1.5 MiB reads "1 MiB", and 102400 bytes reads "100 KiB".
std::string sizeText(std::size_t bytes) {
  return bytes >= 1u << 20 ? std::to_string(bytes >> 20) + " MiB"
                           : std::to_string(bytes >> 10) + " KiB";
}

TEST(HostileSoapServer, ADrippingAnswerEndsAtTheWholeExchangeLimit) {
  // One byte just inside each read's time-out, for far longer than the exchange may last.
  const auto drip = ProbeSize(std::chrono::milliseconds(1500), std::chrono::milliseconds(28000));
  auto transport = std::make_shared<SoapTransport>();
  // Small runs shrink both limits, so a 1.5 s drip fits inside each 2 s read but 100000 bytes can
  // never arrive within the 3 s exchange. Full-size runs keep the transport's own limits.
  if (!test::FullSizeProbes()) {
    transport->receiveTimeoutSeconds = 2;
    transport->transferTimeoutSeconds = 3;
  }
  // Each peer's exchange is timed from the start, so a one-byte-at-a-time drip has no chance to
  // run to the end of its body.
  ProbeReport report("one byte every read time-out",
                     std::to_string(drip.count() / 1000.0).substr(0, 4) + " s a byte");
  HostileSoapPeer peer([drip](int fd, const std::atomic<bool> &stop) {
    // The head at once, then the body a byte at a time: every read gets something in time.
    if (!HostileSoapPeer::sendAll(fd, HostileSoapPeer::head(100000))) return;
    const std::string answer(100000, ' ');
    // Each deadline is added to the previous one, so sleep overshoot does not push the next byte
    // further away. Stop is polled every 20 ms, so the peer quits soon after the client gives up.
    auto next = Clock::now();
    for (char c : answer) {
      next += drip;
      while (Clock::now() < next && !stop)
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
      if (stop || !HostileSoapPeer::sendAll(fd, std::string(1, c))) return;
    }
  });
  const auto start = Clock::now();
  const std::string error = searchThrough(peer, transport);
  const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
  EXPECT_NE(error.find("did not complete its answer within"), std::string::npos) << error;
  // Half a second of slack over the whole-exchange limit allows for connecting and tearing down.
  EXPECT_LT(seconds, transport->transferTimeoutSeconds + 0.5);
  report.result = seconds < transport->transferTimeoutSeconds + 0.5 ? "ended in time" : "FAIL";
}

TEST(HostileSoapServer, AnExchangeWithoutALimitStillGetsItsAnswer) {
  const std::string body = test::SearchAnswer(test::ResultElements(10, 10));
  HostileSoapPeer peer([&body](int fd, const std::atomic<bool> &) {
    HostileSoapPeer::sendAll(fd, HostileSoapPeer::head(static_cast<long long>(body.size())) + body);
  });
  auto transport = std::make_shared<SoapTransport>();
  // Zero has to mean no limit at all, not a limit that has already passed; the answer must still
  // be read in full.
  transport->transferTimeoutSeconds = 0;  // no limit on the whole exchange
  std::size_t elements = 0;
  EXPECT_EQ(searchThrough(peer, transport, &elements), "");
  EXPECT_EQ(elements, 10u);
}

// Answers that are well-formed but hold more than any search answer does.
TEST(HostileSoapServer, OversizedFieldsAndArraysAreRefusedBeforeTheyCostMemory) {
  struct Case {
    const char *probe;
    std::string body;
    std::string size;
    bool accepted;
    std::size_t elements = 0;  // when accepted
  };
  // Even the small size, 100 KiB, is above the accepted 60 KiB title, so the field cap lies
  // between the two. Likewise 10 x 12 KiB (120 KiB) passes the answer cap while 10 x 20 KiB (200
  // KiB) does not, and 10 items pass while 40 do not.
  const std::size_t bigTitle = ProbeSize<std::size_t>(100 * 1024, 7u * 1024 * 1024);
  const long long declared = ProbeSize<long long>(100000, 2000000000);
  const Case cases[] = {
      {"title under the field cap", test::SearchAnswer(test::ResultElements(1, 60 * 1024)),
       "1 x 60 KiB", true, 1},
      {"ten titles under the answer cap", test::SearchAnswer(test::ResultElements(10, 12 * 1024)),
       "10 x 12 KiB", true, 10},
      {"ten titles over the answer cap", test::SearchAnswer(test::ResultElements(10, 20 * 1024)),
       "10 x 20 KiB", false},
      {"title over the field cap", test::SearchAnswer(test::ResultElements(1, bigTitle)),
       sizeText(bigTitle), false},
      {"array declared huge", test::SearchAnswer(test::ResultElements(1, 10, declared)),
       std::to_string(declared) + " declared", false},
      {"array with too many items", test::SearchAnswer(test::ResultElements(40, 10)), "40 items",
       false},
  };
  for (const Case &c : cases) {
    ProbeReport report(c.probe, c.size);
    // c is captured by reference; it outlives the peer, which is destroyed at the end of each
    // iteration.
    HostileSoapPeer peer([&c](int fd, const std::atomic<bool> &) {
      HostileSoapPeer::sendAll(fd, HostileSoapPeer::head(static_cast<long long>(c.body.size())) +
                                       c.body);
    });
    std::size_t elements = 0;
    const std::string error = searchThrough(peer, nullptr, &elements);
    // An empty message means success, and success must match the expected outcome.
    EXPECT_EQ(error.empty(), c.accepted) << c.probe << ": " << error;
    if (c.accepted) {
      EXPECT_EQ(elements, c.elements) << c.probe;
    }
    report.result = error.empty() == c.accepted ? (c.accepted ? "accepted" : "refused") : "FAIL";
  }
}

TEST(HostileSoapServer, ACompressionBombIsRefused) {
  const std::size_t inflated = ProbeSize<std::size_t>(64u << 20, 1024u << 20);
  ProbeReport report("gzip bomb", sizeText(inflated) + " inflated");
  // A valid envelope opening, then blanks without end.
  std::string compressed;
  {
    z_stream z{};
    // Adding 16 to the window bits makes zlib write a gzip wrapper, which matches the
    // Content-Encoding header sent below.
    deflateInit2(&z, 9, Z_DEFLATED, 15 + 16, 9, Z_DEFAULT_STRATEGY);
    // The first 400 bytes of a real envelope, so the stream is parsed as an answer that never
    // closes.
    const std::string opening = test::SearchAnswer("").substr(0, 400);
    std::string blanks(1u << 20, ' ');
    std::vector<unsigned char> out(1u << 16);
    auto pump = [&](const std::string &in, int flush) {
      z.next_in = reinterpret_cast<Bytef *>(const_cast<char *>(in.data()));
      z.avail_in = static_cast<uInt>(in.size());
      // deflate is called again whenever it fills the whole buffer, because a full buffer may mean
      // more output is pending.
      do {
        z.next_out = out.data();
        z.avail_out = static_cast<uInt>(out.size());
        deflate(&z, flush);
        compressed.append(reinterpret_cast<char *>(out.data()), out.size() - z.avail_out);
      } while (z.avail_out == 0);
    };
    pump(opening, Z_NO_FLUSH);
    // Feeds the 1 MiB of spaces once for each MiB to inflate, e.g. 64 passes for 64 MiB. Each pass
    // compresses to roughly a thousandth of its size.
    for (std::size_t done = 0; done < inflated; done += blanks.size()) pump(blanks, Z_NO_FLUSH);
    // Z_FINISH with no input flushes what is left and writes the gzip trailer.
    pump("", Z_FINISH);
    deflateEnd(&z);
  }
  HostileSoapPeer peer([&compressed](int fd, const std::atomic<bool> &) {
    // Content-Length is the compressed size, so only inflating reveals the true size.
    HostileSoapPeer::sendAll(fd, HostileSoapPeer::head(static_cast<long long>(compressed.size()),
                                                       "Content-Encoding: gzip\r\n") +
                                     compressed);
  });
  const std::string error = searchThrough(peer, nullptr);
  EXPECT_FALSE(error.empty());
  report.result = error.empty() ? "FAIL" : "refused";
}

// Invalid UTF-8 in an answer's text becomes U+FFFD, one for each maximal ill-formed part, and
// never a character the bytes could be decoded into by a lenient reader.
TEST(HostileSoapServer, InvalidUtf8InAnAnswerBecomesReplacementCharacters) {
  // The UTF-8 bytes of the replacement character.
  const std::string r = "\xEF\xBF\xBD";  // U+FFFD
  // The expected counts follow maximal ill-formed parts. C0 can never start a character, so C0 and
  // AF each become one U+FFFD. E0 may not be followed by 80, and ED A0 starts a surrogate, so each
  // of those bytes stands alone: three each. F4 90 is past U+10FFFF: four. E2 82 is a valid
  // beginning cut short by 'b': one.
  const struct {
    const char *name;
    std::string sent;
    std::string read;
  } cases[] = {
      {"overlong slash", "a\xC0\xAF" "b", "a" + r + r + "b"},
      {"overlong three bytes", "a\xE0\x80\xAF" "b", "a" + r + r + r + "b"},
      {"surrogate", "a\xED\xA0\x80" "b", "a" + r + r + r + "b"},
      {"past U+10FFFF", "a\xF4\x90\x80\x80" "b", "a" + r + r + r + r + "b"},
      {"cut short", "a\xE2\x82" "b", "a" + r + "b"},
      {"stray continuation", "a\x80" "b", "a" + r + "b"},
      {"valid text stays", "caf\xC3\xA9 \xE4\xB8\xAD \xF0\x9F\x98\x80",
       "caf\xC3\xA9 \xE4\xB8\xAD \xF0\x9F\x98\x80"},
      {"references stay", "&lt;b&gt;&#x4E2D;", "<b>\xE4\xB8\xAD"},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.name);
    // The same bytes go into an array item's title and into the top-level searchQuery, so the
    // repair is checked in both places.
    const std::string body = test::SearchAnswer(
        R"(<resultElements xsi:type="SOAP-ENC:Array" SOAP-ENC:arrayType="ns1:ResultElement[1]">)"
        R"(<item xsi:type="ns1:ResultElement"><URL xsi:type="xsd:string">http://a.test/</URL>)"
        R"(<title xsi:type="xsd:string">)" + c.sent + "</title></item></resultElements>"
        R"(<searchQuery xsi:type="xsd:string">)" + c.sent + "</searchQuery>");
    HostileSoapPeer peer([&body](int fd, const std::atomic<bool> &) {
      HostileSoapPeer::sendAll(fd, HostileSoapPeer::head(static_cast<long long>(body.size())) +
                                       body);
    });
    try {
      const auto result = MakeGoogleSearchPort(false, peer.endpoint(), nullptr)
                              ->doGoogleSearch("k", "q", 0, 10, false, "", false, "", "", "");
      ASSERT_EQ(result->resultElements.size(), 1u);
      EXPECT_EQ(result->resultElements[0].title, c.read);
      EXPECT_EQ(result->searchQuery, c.read);
    } catch (const SoapError &error) {
      ADD_FAILURE() << error.what();
    }
  }
}

// The repair holds however the answer arrives: compressed, in chunks cut through characters, or
// with a character split between two writes.
TEST(HostileSoapServer, InvalidUtf8IsRepairedHoweverTheAnswerArrives) {
  // C0 AF becomes two replacements, while é and the three-byte character around it pass through
  // unchanged.
  const std::string title = "caf\xC3\xA9 \xC0\xAF \xE4\xB8\xAD";
  const std::string expected = "caf\xC3\xA9 \xEF\xBF\xBD\xEF\xBF\xBD \xE4\xB8\xAD";
  const std::string body = test::SearchAnswer(
      R"(<resultElements xsi:type="SOAP-ENC:Array" SOAP-ENC:arrayType="ns1:ResultElement[1]">)"
      R"(<item xsi:type="ns1:ResultElement"><URL xsi:type="xsd:string">http://a.test/</URL>)"
      R"(<title xsi:type="xsd:string">)" + title + "</title></item></resultElements>");
  std::string gzipped;
  {
    z_stream z{};
    deflateInit2(&z, 9, Z_DEFLATED, 15 + 16, 9, Z_DEFAULT_STRATEGY);
    // deflateBound gives enough room for one Z_FINISH call to produce the whole stream.
    std::vector<unsigned char> out(deflateBound(&z, body.size()));
    z.next_in = reinterpret_cast<Bytef *>(const_cast<char *>(body.data()));
    z.avail_in = static_cast<uInt>(body.size());
    z.next_out = out.data();
    z.avail_out = static_cast<uInt>(out.size());
    deflate(&z, Z_FINISH);
    gzipped.assign(reinterpret_cast<char *>(out.data()), out.size() - z.avail_out);
    deflateEnd(&z);
  }
  // E4 is the lead byte of the title's last character (E4 B8 AD). Cutting just after it ends the
  // first write in the middle of that character.
  const std::size_t split = body.find("\xE4") + 1;  // inside the last character
  const struct {
    const char *name;
    HostileSoapPeer::Script script;
  } deliveries[] = {
      {"compressed",
       [&](int fd, const std::atomic<bool> &) {
         HostileSoapPeer::sendAll(fd, HostileSoapPeer::head(static_cast<long long>(gzipped.size()),
                                                            "Content-Encoding: gzip\r\n") +
                                          gzipped);
       }},
      {"chunked",
       [&](int fd, const std::atomic<bool> &) {
         std::string chunks;
         // Seven-byte chunks cut through the multi-byte characters; each chunk is its size in hex,
         // CRLF, the bytes, then CRLF.
         for (std::size_t at = 0; at < body.size(); at += 7) {
           const std::string piece = body.substr(at, 7);
           char size[16];
           std::snprintf(size, sizeof size, "%zx\r\n", piece.size());
           chunks += size + piece + "\r\n";
         }
         // A zero-size chunk ends the body.
         HostileSoapPeer::sendAll(fd, HostileSoapPeer::head(-1, "Transfer-Encoding: chunked\r\n") +
                                          chunks + "0\r\n\r\n");
       }},
      {"split character",
       [&](int fd, const std::atomic<bool> &stop) {
         HostileSoapPeer::sendAll(fd, HostileSoapPeer::head(static_cast<long long>(body.size())) +
                                          body.substr(0, split));
         // Long enough for the client to read the first part on its own.
         for (int i = 0; i < 10 && !stop; ++i)
           std::this_thread::sleep_for(std::chrono::milliseconds(20));
         HostileSoapPeer::sendAll(fd, body.substr(split));
       }},
  };
  for (const auto &delivery : deliveries) {
    SCOPED_TRACE(delivery.name);
    HostileSoapPeer peer(delivery.script);
    try {
      const auto result = MakeGoogleSearchPort(false, peer.endpoint(), nullptr)
                              ->doGoogleSearch("k", "q", 0, 10, false, "", false, "", "", "");
      ASSERT_EQ(result->resultElements.size(), 1u);
      const std::string &read = result->resultElements[0].title;
      EXPECT_EQ(read, expected);
    } catch (const SoapError &error) {
      ADD_FAILURE() << error.what();
    }
  }
}

}  // namespace
}  // namespace trawlix
