/*
 * Sends an OutgoingMail over SMTP or SMTPS with libcurl. SendSmtp checks the server settings,
 * builds the address through ServerUrl and sets up one easy handle whose callbacks all share one
 * Session: OpenSocket makes the TCP connection under its own time-out, OnRead hands out the
 * message bytes, OnDebug passes protocol traffic to SmtpStatusFilter, which masks the login and
 * remembers the server's last refusal, and OnProgress watches the cancel flag. Perform drives the
 * handle through a multi handle so no wait is longer than kCancelCheckMs. The outcome is kMailSent
 * reported to the status callback, MailCancelled, or MailError with the most telling reason found.
 */
#include "platform/mail/SmtpClient.h"

#include "platform/net/Curl.h"

#include <algorithm>
#include <arpa/inet.h>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <memory>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace trawlix {

namespace {

// Status lines longer than this are cut to this many characters plus "..."; a refusal quoted in an
// error is cut to the same length.
constexpr std::size_t kLongestStatusLine = 400;
// How often a silent exchange wakes to see whether it was cancelled.
constexpr int kCancelCheckMs = 100;

// Splits at each CR or LF and drops empty lines, so "250-a\r\n250 b\r\n" gives two lines and never
// an empty one, which lets fromServer read line[0].
std::vector<std::string> Lines(const std::string &data) {
  std::vector<std::string> lines;
  std::string line;
  for (const char c : data) {
    if (c == '\r' || c == '\n') {
      if (!line.empty()) lines.push_back(line);
      line.clear();
    } else {
      line += c;
    }
  }
  if (!line.empty()) lines.push_back(line);
  return lines;
}

bool StartsWithNoCase(const std::string &text, const char *prefix) {
  // Compares only the prefix's length; shorter text fails, since its terminating NUL does not
  // match a prefix character.
  return strncasecmp(text.c_str(), prefix, std::strlen(prefix)) == 0;
}

// Everything the callbacks of one exchange share.
struct Session {
  // Every pointer refers to SendSmtp's arguments or locals, so a Session is valid only for one
  // SendSmtp call.
  const SmtpServer *server = nullptr;
  SmtpStatusFilter *filter = nullptr;
  const std::string *bytes = nullptr;
  std::size_t sent = 0;
  std::string connectFailure;  // why the last TCP connection attempt failed
  const std::atomic<bool> *cancel = nullptr;  // the caller's word to stop; none when null
};

std::string AddressText(const sockaddr *address) {
  char text[INET6_ADDRSTRLEN] = {};
  const void *raw = address->sa_family == AF_INET6
                        ? static_cast<const void *>(&reinterpret_cast<const sockaddr_in6 *>(address)->sin6_addr)
                        : static_cast<const void *>(&reinterpret_cast<const sockaddr_in *>(address)->sin_addr);
  // The buffer is large enough for either family; "?" stands in when inet_ntop fails.
  return inet_ntop(address->sa_family, raw, text, sizeof text) ? text : "?";
}

// Makes the TCP connection itself, so that its time-out is the connect time-out alone: libcurl's
// own counts the greeting, TLS and the login too, which a real server may take longer for.
curl_socket_t OpenSocket(void *user, curlsocktype, curl_sockaddr *address) {
  auto *session = static_cast<Session *>(user);
  // Non-blocking, so connect returns EINPROGRESS and poll can apply connectTimeout alone; the
  // socket stays non-blocking when handed to libcurl.
  const int fd = ::socket(address->family, address->socktype | SOCK_CLOEXEC | SOCK_NONBLOCK,
                          address->protocol);
  if (fd < 0) {
    session->connectFailure = std::strerror(errno);
    return CURL_SOCKET_BAD;
  }
  int error = 0;
  if (::connect(fd, &address->addr, address->addrlen) != 0) {
    error = errno;
    if (error == EINPROGRESS) {
      pollfd wait{fd, POLLOUT, 0};
      const int timeout = static_cast<int>(session->server->connectTimeout.count());
      int ready;
      do {
        // A poll interrupted by a signal is started again with the full time-out.
        ready = ::poll(&wait, 1, timeout);
      } while (ready < 0 && errno == EINTR);
      socklen_t length = sizeof error;
      // No ready socket means the time-out ran out; a writable socket still has to be asked
      // through SO_ERROR whether the connect succeeded, 0 meaning it did.
      if (ready == 0) error = ETIMEDOUT;
      else if (ready < 0) error = errno;
      else if (::getsockopt(fd, SOL_SOCKET, SO_ERROR, &error, &length) != 0) error = errno;
    }
  }
  if (error != 0) {
    // Example: "Failed to connect to <host> (<address>) port 587: no answer within 10000 ms". When
    // the name has several addresses, each failure overwrites the one before.
    session->connectFailure = "Failed to connect to " + session->server->host + " (" +
                              AddressText(&address->addr) + ") port " +
                              std::to_string(session->server->port) + ": " +
                              (error == ETIMEDOUT ? "no answer within " +
                                                        std::to_string(session->server->connectTimeout.count()) + " ms"
                                                  : std::string(std::strerror(error)));
    ::close(fd);
    return CURL_SOCKET_BAD;
  }
  return fd;
}

// Tells libcurl the socket from OpenSocket is already connected, so libcurl does not connect it
// again.
int SocketReady(void *, curl_socket_t, curlsocktype) { return CURL_SOCKOPT_ALREADY_CONNECTED; }

// Only arrives because SendSmtp turns on CURLOPT_VERBOSE; returning 0 lets the transfer go on.
int OnDebug(CURL *, curl_infotype type, char *data, std::size_t size, void *user) {
  auto *session = static_cast<Session *>(user);
  const std::string text(data, size);
  switch (type) {
  case CURLINFO_TEXT: session->filter->text(text); break;
  case CURLINFO_HEADER_IN: session->filter->fromServer(text); break;
  case CURLINFO_HEADER_OUT: session->filter->toServer(text); break;
  default: break;  // the message itself and TLS records are no news to the user
  }
  return 0;
}

std::size_t OnRead(char *buffer, std::size_t size, std::size_t count, void *user) {
  auto *session = static_cast<Session *>(user);
  // libcurl asks for up to size*count bytes; once every byte is sent this returns 0, which ends
  // the upload.
  const std::size_t n = std::min(size * count, session->bytes->size() - session->sent);
  std::memcpy(buffer, session->bytes->data() + session->sent, n);
  session->sent += n;
  return n;
}

// libcurl asks after every step of the exchange, and at least every kCancelCheckMs while it
// waits: a non-zero answer breaks the exchange off.
int OnProgress(void *user, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
  const auto *session = static_cast<const Session *>(user);
  // With no cancel flag the exchange is never broken off here.
  return session->cancel && session->cancel->load(std::memory_order_acquire) ? 1 : 0;
}

// curl_easy_perform, with waits of at most kCancelCheckMs: the easy interface sleeps up to a
// second at a time while a server says nothing, and a cancel would wait as long.
CURLcode Perform(CURL *easy) {
  // Each call makes and frees its own multi handle; the easy handle is removed again before
  // Perform returns or throws after adding it.
  const std::unique_ptr<CURLM, CurlMultiDeleter> multi(curl_multi_init());
  if (!multi) throw MailError("The network library could not start a transfer");
  if (curl_multi_add_handle(multi.get(), easy) != CURLM_OK)
    throw MailError("The network library could not start a transfer");
  CURLcode result = CURLE_OK;
  CURLMcode failed = CURLM_OK;
  // Each round lets libcurl work, and while the transfer still runs waits for activity at most
  // kCancelCheckMs before the next round.
  for (int running = 1; failed == CURLM_OK;) {
    failed = curl_multi_perform(multi.get(), &running);
    if (failed != CURLM_OK) break;
    if (running == 0) {
      int left = 0;
      // Every queued message is read; result stays CURLE_OK only if none is the DONE message of
      // this handle.
      while (const CURLMsg *message = curl_multi_info_read(multi.get(), &left))
        if (message->msg == CURLMSG_DONE && message->easy_handle == easy)
          result = message->data.result;
      break;
    }
    failed = curl_multi_poll(multi.get(), nullptr, 0, kCancelCheckMs, nullptr);
  }
  curl_multi_remove_handle(multi.get(), easy);
  if (failed != CURLM_OK)
    throw MailError(std::string("The network library failed: ") + curl_multi_strerror(failed));
  return result;
}

// smtp://host:port/ehlo-name, every part checked by libcurl, so no text of the user's can change
// what the address means.
std::unique_ptr<CURLU, CurlDeleter> ServerUrl(const SmtpServer &server) {
  std::unique_ptr<CURLU, CurlDeleter> url(curl_url());
  // "localhost" stays if gethostname fails; leaving out the last byte keeps the name terminated,
  // since a cut-off name need not end in NUL.
  char name[256] = "localhost";
  ::gethostname(name, sizeof name - 1);
  const std::string port = std::to_string(server.port);
  // Tls uses smtps, TLS from the first byte; StartTls and None use smtp. The path is the name
  // given in EHLO, URL-encoded.
  if (!url ||
      curl_url_set(url.get(), CURLUPART_SCHEME,
                   server.security == MailSecurity::Tls ? "smtps" : "smtp", 0) != CURLUE_OK ||
      curl_url_set(url.get(), CURLUPART_HOST, server.host.c_str(), 0) != CURLUE_OK ||
      curl_url_set(url.get(), CURLUPART_PORT, port.c_str(), 0) != CURLUE_OK ||
      curl_url_set(url.get(), CURLUPART_PATH, name, CURLU_URLENCODE) != CURLUE_OK)
    throw MailError("Not a mail server name: " + server.host);
  return url;
}

}  // namespace

void SmtpStatusFilter::say(const std::string &line) {
  // Without a status callback nothing is shown, but fromServer and toServer still track refusals
  // and the login.
  if (!out_) return;
  out_(line.size() > kLongestStatusLine ? line.substr(0, kLongestStatusLine) + "..." : line);
}

void SmtpStatusFilter::text(const std::string &data) {
  for (const std::string &line : Lines(data)) say(line);
}

void SmtpStatusFilter::fromServer(const std::string &data) {
  for (const std::string &line : Lines(data)) {
    // Replies starting with 4 or 5 are refusals; only the latest is kept, for SendSmtp's error
    // text.
    if (line[0] == '4' || line[0] == '5') lastRefusal_ = line;
    // Anything but a challenge ends a login exchange.
    if (inAuth_ && line.compare(0, 3, "334") != 0) inAuth_ = false;
    say(line);
  }
}

void SmtpStatusFilter::toServer(const std::string &data) {
  for (const std::string &line : Lines(data)) {
    // "AUTH PLAIN <credentials>" is shown as "AUTH PLAIN ****" and "AUTH LOGIN" as it is; every
    // line sent after it shows as "****" until the server answers with anything but 334.
    if (StartsWithNoCase(line, "AUTH ")) {
      inAuth_ = true;
      const std::size_t mechanismEnd = line.find(' ', 5);
      say(mechanismEnd == std::string::npos ? line : line.substr(0, mechanismEnd) + " ****");
    } else {
      say(inAuth_ ? "****" : line);
    }
  }
}

void SendSmtp(const SmtpServer &server, const OutgoingMail &mail, const SmtpStatus &status,
              const std::atomic<bool> *cancel) {
  // All checks come before any network work, so a bad setting never opens a connection.
  if (server.host.empty()) throw MailError("No mail server (SMTP host) given");
  if (server.port <= 0 || server.port > 65535)
    throw MailError("Not a port number: " + std::to_string(server.port));
  if (!server.user.empty() && server.security == MailSecurity::None)
    throw MailError("A login would cross the network unprotected: choose STARTTLS or TLS");
  if (!InitCurl()) throw MailError("The network library could not be initialised");
  const CurlEasy easy = NewCurlEasy();
  if (!easy) throw MailError("The network library could not start a transfer");
  CURL *const h = easy.get();
  const auto url = ServerUrl(server);

  SmtpStatusFilter filter(status);
  Session session;
  session.server = &server;
  session.filter = &filter;
  session.bytes = &mail.bytes;
  session.cancel = cancel;

  // curl_slist_append returns the head of the list, so ownership is released and taken back to
  // keep one owner; when it fails, the list built so far stays owned by recipients.
  CurlList recipients;
  for (const std::string &address : mail.recipients) {
    curl_slist *more = curl_slist_append(recipients.get(), ("<" + address + ">").c_str());
    if (!more) throw MailError("Out of memory");
    (void)recipients.release();
    recipients.reset(more);
  }
  const std::string sender = "<" + mail.sender + ">";
  // Milliseconds to whole seconds, rounded up and at least 1: 1500 ms gives 2, 0 gives 1.
  const long replySeconds =
      std::max<long>(1, static_cast<long>((server.replyTimeout.count() + 999) / 1000));
  char errorText[CURL_ERROR_SIZE] = {};

  SetCurlOption(h, CURLOPT_CURLU, url.get());
  SetCurlOption(h, CURLOPT_PROTOCOLS_STR, "smtp,smtps");
  SetCurlOption(h, CURLOPT_NOSIGNAL, 1L);
  SetCurlOption(h, CURLOPT_OPENSOCKETFUNCTION, &OpenSocket);
  SetCurlOption(h, CURLOPT_OPENSOCKETDATA, &session);
  SetCurlOption(h, CURLOPT_SOCKOPTFUNCTION, &SocketReady);
  SetCurlOption(h, CURLOPT_SOCKOPTDATA, &session);
  // libcurl's connect time-out also runs through greeting, TLS and login, so it gets both budgets
  // added; OpenSocket enforces the connect part alone.
  SetCurlOption(h, CURLOPT_CONNECTTIMEOUT_MS,
                static_cast<long>(server.connectTimeout.count() + server.replyTimeout.count()));
  SetCurlOption(h, CURLOPT_SERVER_RESPONSE_TIMEOUT, replySeconds);
  // Less than one byte a second for replySeconds breaks the transfer off, which covers a server
  // that falls silent while the message is sent.
  SetCurlOption(h, CURLOPT_LOW_SPEED_LIMIT, 1L);
  SetCurlOption(h, CURLOPT_LOW_SPEED_TIME, replySeconds);
  SetCurlOption(
      h, CURLOPT_USE_SSL,
      static_cast<long>(server.security == MailSecurity::None ? CURLUSESSL_NONE : CURLUSESSL_ALL));
  if (!server.caFile.empty()) SetCurlOption(h, CURLOPT_CAINFO, server.caFile.c_str());
  if (!server.user.empty()) {
    SetCurlOption(h, CURLOPT_USERNAME, server.user.c_str());
    SetCurlOption(h, CURLOPT_PASSWORD, server.password.c_str());
  }
  SetCurlOption(h, CURLOPT_MAIL_FROM, sender.c_str());
  SetCurlOption(h, CURLOPT_MAIL_RCPT, recipients.get());
  SetCurlOption(h, CURLOPT_UPLOAD, 1L);
  // Tells libcurl the exact message length OnRead will deliver.
  SetCurlOption(h, CURLOPT_INFILESIZE_LARGE, static_cast<curl_off_t>(mail.bytes.size()));
  SetCurlOption(h, CURLOPT_READFUNCTION, &OnRead);
  SetCurlOption(h, CURLOPT_READDATA, &session);
  SetCurlOption(h, CURLOPT_VERBOSE, 1L);
  SetCurlOption(h, CURLOPT_DEBUGFUNCTION, &OnDebug);
  SetCurlOption(h, CURLOPT_DEBUGDATA, &session);
  SetCurlOption(h, CURLOPT_ERRORBUFFER, errorText);
  // Progress calls are off unless this is 0; OnProgress is how a cancel reaches the exchange.
  SetCurlOption(h, CURLOPT_NOPROGRESS, 0L);
  SetCurlOption(h, CURLOPT_XFERINFOFUNCTION, &OnProgress);
  SetCurlOption(h, CURLOPT_XFERINFODATA, &session);

  const CURLcode result = Perform(h);
  if (result == CURLE_OK) {
    if (status) status(kMailSent);
    return;
  }
  // An abort counts as a cancel only when the flag is set; any other callback abort falls through
  // to MailError.
  if (result == CURLE_ABORTED_BY_CALLBACK && cancel && cancel->load())
    throw MailCancelled("Sending was cancelled");
  std::string reason = errorText[0] != '\0' ? errorText : curl_easy_strerror(result);
  // For a failed connect, OpenSocket's text names the host, address, port and cause, which beats
  // libcurl's own.
  if (result == CURLE_COULDNT_CONNECT && !session.connectFailure.empty())
    reason = session.connectFailure;
  else if (result == CURLE_RECV_ERROR || result == CURLE_SEND_ERROR || result == CURLE_GOT_NOTHING)
    reason = "The server broke off the connection (" + reason + ")";
  // The server's last 4xx or 5xx reply is appended, so a refused recipient or login shows what the
  // server said.
  if (!filter.lastRefusal().empty())
    reason += " (the server said: " + filter.lastRefusal().substr(0, kLongestStatusLine) + ")";
  throw MailError(reason);
}

}  // namespace trawlix
