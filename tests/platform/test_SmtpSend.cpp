/*
 * Tests the mail path from a MailDraft through BuildMail, which checks the draft and builds the
 * message bytes, to SendSmtp, which delivers them and reports status lines through a callback.
 * Most tests send to a LoopbackSmtpServer whose received() holds each delivered envelope and its
 * data, which ParseMail takes apart again. Scripted server modes, a closed port and a silent port
 * stand in for failing servers; failures arrive as MailError and a cancel as MailCancelled.
 * SmtpStatusFilter is checked on its own, fed raw protocol text in each direction.
 */
#include "peers/LoopbackSmtpServer.h"
#include "support/ClosedPort.h"
#include "platform/mail/MailMessage.h"
#include "platform/mail/SmtpClient.h"
#include "support/Files.h"
#include "support/SilentPort.h"

#include <gtest/gtest.h>

#include <QTemporaryDir>

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <thread>

#include <fcntl.h>
#include <unistd.h>

namespace trawlix {
namespace {

using namespace test;
using namespace std::chrono_literals;

// A draft with a fixed sender, subject and body; cc is empty unless given.
MailDraft Draft(const std::string &to, const std::string &cc = "") {
  MailDraft draft;
  draft.from = "Sender <me@example.test>";
  draft.to = to;
  draft.cc = cc;
  draft.subject = "A page for you";
  draft.body = "Have a look.\n";
  return draft;
}

// A loopback server with a two-second reply time-out, so a server that stops answering fails a
// case within seconds.
SmtpServer ServerAt(int port) {
  SmtpServer server;
  server.host = "127.0.0.1";
  server.port = port;
  server.replyTimeout = 2s;
  return server;
}

// Sends and returns the status lines; failures are the test's.
std::vector<std::string> Send(const SmtpServer &server, const MailDraft &draft) {
  std::vector<std::string> lines;
  // A MailError from SendSmtp is not caught here, so it fails the test unless the caller expects
  // it.
  SendSmtp(server, BuildMail(draft), [&](const std::string &line) { lines.push_back(line); });
  return lines;
}

bool Contains(const std::vector<std::string> &lines, const std::string &part) {
  for (const std::string &line : lines)
    if (line.find(part) != std::string::npos) return true;
  return false;
}

TEST(SmtpSend, RecipientsFromToAndCcAllGoIntoTo) {
  LoopbackSmtpServer peer;
  struct Case {
    const char *to, *cc;
    std::vector<std::string> expected;
  };
  // The quoted name holding a comma stays one address, and stray commas and spaces make no empty
  // recipient.
  const Case cases[] = {
      {"a@example.test", "", {"a@example.test"}},
      {"a@example.test", "b@example.test, \"Smith, C\" <c@example.test>",
       {"a@example.test", "b@example.test", "c@example.test"}},
      {" , a@example.test,, b@example.test ,", " ,", {"a@example.test", "b@example.test"}},
  };
  // Sent one after another, so received() lists the mails in the order of the cases.
  for (const Case &c : cases) Send(ServerAt(peer.port()), Draft(c.to, c.cc));
  const std::vector<ReceivedMail> got = peer.received();
  ASSERT_EQ(got.size(), std::size(cases));
  for (std::size_t i = 0; i < got.size(); ++i) {
    SCOPED_TRACE(cases[i].to + std::string(" / ") + cases[i].cc);
    EXPECT_EQ(got[i].sender, "me@example.test");
    EXPECT_EQ(got[i].recipients, cases[i].expected);
    const ParsedMail mail = ParseMail(got[i].data);
    EXPECT_EQ(mail.to, cases[i].expected);
    // The Cc addresses end up in the To header, so no Cc header is left.
    EXPECT_TRUE(mail.cc.empty());
    EXPECT_EQ(mail.subject, "A page for you");
    EXPECT_TRUE(mail.attachments.empty());
  }
}

TEST(SmtpSend, AttachmentUnderItsFileNameAndNonAsciiTextsArriveIntact) {
  LoopbackSmtpServer peer;
  QTemporaryDir temp;
  const std::string path = temp.filePath(QStringLiteral("mailpage.mht")).toStdString();
  std::string bytes = "MIME-Version: 1.0\r\n\r\n";
  // Forty rounds of all 256 byte values, 10240 bytes, behind a short header.
  for (int i = 0; i < 256 * 40; ++i) bytes += static_cast<char>(i % 256);  // every byte value
  writeBytes(path, bytes);

  MailDraft draft = Draft("Jürgen Groß <j@example.test>");
  draft.from = "Zoë Čapek <me@example.test>";
  draft.subject = "Über die Seite — 日本語";
  draft.body = "Grüße\nzweite Zeile\n.\nnach dem Punkt\n";
  draft.attachment = path;
  const OutgoingMail built = BuildMail(draft);
  EXPECT_EQ(built.attachedName, "mailpage.mht");
  // Every line feed in the built mail must follow a carriage return.
  for (std::size_t at = built.bytes.find('\n'); at != std::string::npos; at = built.bytes.find('\n', at + 1))
    ASSERT_EQ(built.bytes[at - 1], '\r') << "a bare line feed at " << at;
  // Everything before the first blank line is the header part; every byte there is ASCII, so the
  // non-ASCII names and subject must have been encoded.
  for (const char c : built.bytes.substr(0, built.bytes.find("\r\n\r\n")))
    ASSERT_LT(static_cast<unsigned char>(c), 0x80) << "headers must be encoded";
  // A null callback is accepted when no status lines are wanted.
  SendSmtp(ServerAt(peer.port()), built, nullptr);

  const std::vector<ReceivedMail> got = peer.received();
  ASSERT_EQ(got.size(), 1u);
  const ParsedMail mail = ParseMail(got[0].data);
  EXPECT_EQ(mail.subject, draft.subject);
  EXPECT_EQ(mail.from, "Zoë Čapek <me@example.test>");
  // Line ends arrive as CRLF, and the line holding only a dot, which in SMTP would end the data,
  // arrives unharmed.
  EXPECT_EQ(mail.body, "Grüße\r\nzweite Zeile\r\n.\r\nnach dem Punkt\r\n");
  ASSERT_EQ(mail.attachments.size(), 1u);
  EXPECT_EQ(mail.attachments[0].name, "mailpage.mht");
  EXPECT_EQ(mail.attachments[0].bytes, bytes);
}

TEST(SmtpSend, LineBreaksInASubjectAddNoHeader) {
  LoopbackSmtpServer peer;
  MailDraft draft = Draft("a@example.test");
  // Line breaks that would start a Bcc and an X-Injected header if copied through as they are.
  draft.subject = "Hello\r\nBcc: victim@example.test\r\nX-Injected: yes";
  Send(ServerAt(peer.port()), draft);
  const std::vector<ReceivedMail> got = peer.received();
  ASSERT_EQ(got.size(), 1u);
  // The Bcc address inside the subject did not become a recipient.
  EXPECT_EQ(got[0].recipients, std::vector<std::string>{"a@example.test"});
  const ParsedMail mail = ParseMail(got[0].data);
  for (const std::string &name : mail.headerNames) {
    EXPECT_NE(name, "Bcc");
    EXPECT_NE(name, "X-Injected");
  }
  EXPECT_EQ(mail.subject.find('\n'), std::string::npos);
}

// Refused before anything is sent: nothing to connect to is needed.
TEST(SmtpSend, DraftsThatCannotBeSentAreRefusedWithAReason) {
  QTemporaryDir temp;
  const std::string huge = temp.filePath(QStringLiteral("huge.bin")).toStdString();
  const int fd = ::open(huge.c_str(), O_WRONLY | O_CREAT, 0600);
  // ftruncate sets the size without writing any data, so the file is 100 MB at once.
  ASSERT_EQ(::ftruncate(fd, 100LL * 1024 * 1024), 0);  // sparse: no 100 MB written
  ::close(fd);
  struct Case {
    const char *name;
    MailDraft draft;
    const char *reason;
  };
  MailDraft noFrom = Draft("a@example.test");
  noFrom.from = " ";
  MailDraft twoFrom = Draft("a@example.test");
  twoFrom.from = "me@example.test, you@example.test";
  MailDraft injectedTo = Draft("a@example.test\r\nBcc: b@example.test");
  MailDraft tooBig = Draft("a@example.test");
  tooBig.attachment = huge;
  MailDraft missing = Draft("a@example.test");
  missing.attachment = temp.filePath(QStringLiteral("gone.mht")).toStdString();
  // Each reason is looked for as a part of the message; BuildMail must throw before anything is
  // sent.
  const Case cases[] = {
      {"not an address", Draft("a@example.test, nobody"), "Not a mail address: nobody"},
      {"garbage", Draft("<<>>"), "Not a mail address"},
      {"no recipient", Draft(" , ", ""), "No recipient"},
      {"no sender", noFrom, "No sender"},
      {"two senders", twoFrom, "one sender"},
      {"line break in To", injectedTo, "line break"},
      {"attachment of 100 MB", tooBig, "100 MB"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    try {
      BuildMail(c.draft);
      // Reached only if BuildMail returned instead of throwing.
      ADD_FAILURE() << "built";
    } catch (const MailError &e) {
      EXPECT_NE(std::string(e.what()).find(c.reason), std::string::npos) << e.what();
    }
  }
  // A missing attachment is left out without a word.
  EXPECT_EQ(BuildMail(missing).attachedName, "");
}

TEST(SmtpSend, StartTlsAndLoginNeverShowThePassword) {
  LoopbackSmtpServer::Options options;
  options.security = "starttls";
  options.user = "alice";
  options.password = "s3cret-Pa55";
  LoopbackSmtpServer peer(options);
  SmtpServer server = ServerAt(peer.port());
  server.security = MailSecurity::StartTls;
  // The peer's own certificate is given as the trust anchor for its TLS.
  server.caFile = peer.certificate();
  server.user = "alice";
  server.password = "s3cret-Pa55";

  const std::vector<std::string> lines = Send(server, Draft("a@example.test"));
  ASSERT_EQ(peer.received().size(), 1u);
  // The status lines show the STARTTLS step, the AUTH command and the 235 success reply, yet the
  // line carrying the login is masked.
  EXPECT_TRUE(Contains(lines, "STARTTLS"));
  EXPECT_TRUE(Contains(lines, "AUTH"));
  EXPECT_TRUE(Contains(lines, "235"));
  // Neither the password nor any base64 form of the login may appear.
  EXPECT_FALSE(Contains(lines, "s3cret"));
  EXPECT_FALSE(Contains(lines, "AGFsaWNl"));  // "\0alice" as PLAIN sends it
  EXPECT_FALSE(Contains(lines, "YWxpY2"));    // "alice" as LOGIN sends it

  server.password = "wrong";
  try {
    Send(server, Draft("a@example.test"));
    ADD_FAILURE() << "sent with a wrong password";
  } catch (const MailError &e) {
    // The refusal's message must not repeat the password that was tried.
    EXPECT_EQ(std::string(e.what()).find("wrong"), std::string::npos) << e.what();
  }
  // A failed login delivers no mail.
  EXPECT_EQ(peer.received().size(), 1u);
}

TEST(SmtpSend, ImplicitTlsChecksTheCertificate) {
  LoopbackSmtpServer::Options options;
  options.security = "tls";
  LoopbackSmtpServer peer(options);
  SmtpServer server = ServerAt(peer.port());
  server.security = MailSecurity::Tls;
  server.caFile = peer.certificate();
  Send(server, Draft("a@example.test"));
  EXPECT_EQ(peer.received().size(), 1u);

  // The system's trust store does not know the throw-away certificate.
  server.caFile.clear();
  EXPECT_THROW(Send(server, Draft("a@example.test")), MailError);
  // The failed handshake stops the send before any mail is handed over.
  EXPECT_EQ(peer.received().size(), 1u);
}

TEST(SmtpSend, ALoginIsNeverSentUnprotected) {
  // Nothing listens on this port, yet the error names STARTTLS rather than a failed connection, so
  // the login is refused before connecting; security stays at the SmtpServer default.
  SmtpServer server = ServerAt(ClosedLoopbackPort());
  server.user = "alice";
  server.password = "pw";
  try {
    Send(server, Draft("a@example.test"));
    ADD_FAILURE();
  } catch (const MailError &e) {
    EXPECT_NE(std::string(e.what()).find("STARTTLS"), std::string::npos) << e.what();
  }
}

// Each failure ends in an error with the reason, within the time-outs, and the next send works.
TEST(SmtpSend, ServerFailuresEndInAnErrorWithTheReason) {
  LoopbackSmtpServer good;
  struct Case {
    const char *name;
    std::string mode;  // empty: the good server
    MailDraft draft;
    const char *reason;
  };
  MailDraft refusedSender = Draft("a@example.test");
  refusedSender.from = "refuse@example.test";
  // The mode names a scripted behaviour of LoopbackSmtpServer, except "closed", which uses a port
  // nobody listens on. An empty reason matches any message, so for those cases the check that the
  // message is not empty is what counts.
  const Case cases[] = {
      {"nobody listening", "closed", Draft("a@example.test"), "Failed to connect"},
      {"recipient rejected", "", Draft("a@example.test, reject@example.test"), "No such user here"},
      {"sender refused", "", refusedSender, "554 5.7.1 Sender refused"},
      {"closed mid-data", "close-mid-data", Draft("a@example.test"), "broke off"},
      {"over-long greeting", "long-greeting", Draft("a@example.test"), ""},
      {"never answers", "silent", Draft("a@example.test"), ""},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    std::unique_ptr<LoopbackSmtpServer> scripted;
    int port = good.port();
    if (c.mode == "closed") {
      port = ClosedLoopbackPort();
    } else if (!c.mode.empty()) {
      LoopbackSmtpServer::Options options;
      options.mode = c.mode;
      scripted = std::make_unique<LoopbackSmtpServer>(options);
      port = scripted->port();
    }
    const auto start = std::chrono::steady_clock::now();
    try {
      Send(ServerAt(port), c.draft);
      ADD_FAILURE() << "sent";
    } catch (const MailError &e) {
      EXPECT_NE(std::string(e.what()).find(c.reason), std::string::npos) << e.what();
      EXPECT_FALSE(std::string(e.what()).empty());
    }
    // Every case, the silent one included, must end well inside ten seconds, given the two-second
    // reply time-out.
    EXPECT_LT(std::chrono::steady_clock::now() - start, 10s);
  }
  // The good server took no mail from the rejected recipient or the refused sender: a send refused
  // part-way delivers nothing.
  EXPECT_TRUE(good.received().empty());
  // After all those failures the next send still works.
  Send(ServerAt(good.port()), Draft("a@example.test"));
  EXPECT_EQ(good.received().size(), 1u);
}

// The last thing the status lines say is whether the mail went: libcurl's own last words are
// about the connection.
TEST(SmtpSend, ASentMailEndsItsStatusLinesSayingSo) {
  LoopbackSmtpServer peer;
  const std::vector<std::string> lines = Send(ServerAt(peer.port()), Draft("a@example.test"));
  ASSERT_GE(lines.size(), 2u);
  EXPECT_EQ(lines.back(), "Mail sent.");
  // The server's 250 replies are passed through as status lines too.
  EXPECT_TRUE(Contains(lines, "250 "));

  std::vector<std::string> refused;
  EXPECT_THROW(SendSmtp(ServerAt(peer.port()), BuildMail(Draft("reject@example.test")),
                        [&](const std::string &line) { refused.push_back(line); }),
               MailError);
  // A refused send still reports its status lines before throwing, just never the success line.
  EXPECT_FALSE(refused.empty());
  EXPECT_FALSE(Contains(refused, "Mail sent."));
}

// A server that takes the connection and never answers would hold the sender for the whole reply
// time-out; a cancel from another thread ends the wait, as a cancel and not as a failure.
TEST(SmtpSend, ACancelEndsTheWaitForAServerThatNeverAnswers) {
  SilentLoopbackPort silent;
  SmtpServer server = ServerAt(silent.port());
  server.replyTimeout = 300s;  // only the cancel can end this within the test's time
  std::atomic<bool> cancel{false};
  std::mutex mutex;
  std::condition_variable changed;
  std::vector<std::string> lines;
  // Set by the status callback, under the mutex, once a "Connected to" line is seen; the main
  // thread waits on it.
  bool connected = false;
  std::string outcome;
  std::thread sender([&] {
    try {
      SendSmtp(server, BuildMail(Draft("a@example.test")),
               [&](const std::string &line) {
                 const std::lock_guard lock(mutex);
                 lines.push_back(line);
                 if (line.find("Connected to") != std::string::npos) connected = true;
                 changed.notify_all();
               },
               &cancel);
      outcome = "sent";
    } catch (const MailCancelled &e) {
      outcome = std::string("cancelled: ") + e.what();
    } catch (const MailError &e) {
      outcome = std::string("failed: ") + e.what();
    }
  });
  {
    std::unique_lock lock(mutex);
    // Cancelling only after the connection is made tests the wait for a reply, not the connect.
    changed.wait(lock, [&] { return connected; });
  }
  // Written from this thread while SendSmtp holds a pointer to it, hence the atomic.
  cancel = true;
  sender.join();
  EXPECT_EQ(outcome, "cancelled: Sending was cancelled");
  EXPECT_FALSE(Contains(lines, "Mail sent."));
}

// The filter gives each line of raw protocol text as its own status line. The argument of an AUTH
// command, and each line the client sends after a 334 reply, is shown as ****; an AUTH with no
// argument, the 334 prompts and the lines after the 235 reply are shown whole.
TEST(SmtpStatusFilter, MasksEveryLineOfALoginExchange) {
  std::vector<std::string> lines;
  SmtpStatusFilter filter([&](const std::string &line) { lines.push_back(line); });
  filter.toServer("EHLO host\r\n");
  filter.fromServer("250-peer\r\n250 AUTH LOGIN PLAIN\r\n");
  filter.toServer("AUTH LOGIN YWxpY2U=\r\n");
  filter.fromServer("334 UGFzc3dvcmQ6\r\n");
  filter.toServer("c2VjcmV0\r\n");
  filter.fromServer("235 2.7.0 Authentication successful\r\n");
  filter.toServer("MAIL FROM:<me@example.test>\r\n");
  filter.toServer("AUTH PLAIN\r\n");
  filter.fromServer("334 \r\n");
  filter.toServer("AGFsaWNlAHNlY3JldA==\r\n");
  filter.fromServer("535 5.7.8 Authentication credentials invalid\r\n");
  const std::vector<std::string> expected = {
      "EHLO host", "250-peer", "250 AUTH LOGIN PLAIN", "AUTH LOGIN ****", "334 UGFzc3dvcmQ6", "****",
      "235 2.7.0 Authentication successful", "MAIL FROM:<me@example.test>", "AUTH PLAIN", "334 ",
      "****", "535 5.7.8 Authentication credentials invalid"};
  EXPECT_EQ(lines, expected);
}

}  // namespace
}  // namespace trawlix
