#include "platform/net/HttpConnection.h"

#include <chrono>
#include <csignal>
#include <cstring>
#include <mutex>

namespace trawlix {

namespace {

using Clock = std::chrono::steady_clock;

// What the callbacks see of the exchange under way.
struct Transfer {
  std::string *body = nullptr;
  std::size_t cap = 0;
  bool overCap = false;
  int receiveTimeoutSeconds = 0;
  Clock::time_point lastByte;
  bool stalled = false;
};

std::size_t onBody(char *data, std::size_t size, std::size_t count, void *user) {
  auto *t = static_cast<Transfer *>(user);
  const std::size_t bytes = size * count;
  t->lastByte = Clock::now();
  if (bytes > t->cap - t->body->size()) {
    t->overCap = true;  // a compressed answer is held to the cap as it inflates
    return 0;
  }
  t->body->append(data, bytes);
  return bytes;
}

// A header line counts as a sign of life as much as a byte of body does.
std::size_t onHeader(char *, std::size_t size, std::size_t count, void *user) {
  static_cast<Transfer *>(user)->lastByte = Clock::now();
  return size * count;
}

// Ends an exchange that has waited longer than the receive bound for its next byte: a peer that
// sends a byte now and then still gets there, a silent one does not.
int onProgress(void *user, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
  auto *t = static_cast<Transfer *>(user);
  if (t->receiveTimeoutSeconds <= 0) return 0;
  if (Clock::now() - t->lastByte < std::chrono::seconds(t->receiveTimeoutSeconds)) return 0;
  t->stalled = true;
  return 1;
}

bool isTlsRefusal(CURLcode code) {
  switch (code) {
  case CURLE_PEER_FAILED_VERIFICATION:
  case CURLE_SSL_CACERT_BADFILE:
  case CURLE_SSL_CONNECT_ERROR:
  case CURLE_SSL_CERTPROBLEM:
  case CURLE_SSL_ISSUER_ERROR:
  case CURLE_SSL_PINNEDPUBKEYNOTMATCH:
    return true;
  default:
    return false;
  }
}

}  // namespace

HttpConnection::HttpConnection() : easy_(NewCurlEasy()) {
  // libcurl may write to a peer that has gone (TLS shutdown); that must fail the exchange, not
  // end the program with SIGPIPE.
  static std::once_flag once;
  std::call_once(once, [] { std::signal(SIGPIPE, SIG_IGN); });
}

bool HttpConnection::exchange(const std::string &method, const std::string &url,
                              const std::string &body, const std::vector<std::string> &headers,
                              const ExchangeLimits &limits, ExchangeAnswer &answer,
                              ExchangeFailure &failure) {
  answer = {};
  failure = {};
  if (!easy_) {
    failure.cause = "the network library could not start";
    return false;
  }
  CURL *h = easy_.get();
  curl_easy_reset(h);  // keeps the open connection and the resolved names

  Transfer transfer;
  transfer.body = &answer.body;
  transfer.cap = limits.maxAnswerBytes;
  transfer.receiveTimeoutSeconds = limits.receiveTimeoutSeconds;
  transfer.lastByte = Clock::now();
  char errorText[CURL_ERROR_SIZE] = {};

  CurlList lines;
  for (const std::string &line : headers) AppendHeader(lines, line.c_str());
  AppendHeader(lines, "Expect:");  // no 100-continue round trip before a small body

  curl_easy_setopt(h, CURLOPT_URL, url.c_str());
  curl_easy_setopt(h, CURLOPT_PROTOCOLS_STR, "http,https");
  curl_easy_setopt(h, CURLOPT_NOPROXY, "*");
  curl_easy_setopt(h, CURLOPT_FOLLOWLOCATION, 0L);
  curl_easy_setopt(h, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(h, CURLOPT_HTTPHEADER, lines.get());
  if (method == "POST") {
    curl_easy_setopt(h, CURLOPT_POSTFIELDS, body.data());
    curl_easy_setopt(h, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(body.size()));
  }
  curl_easy_setopt(h, CURLOPT_CONNECTTIMEOUT, static_cast<long>(limits.connectTimeoutSeconds));
  curl_easy_setopt(h, CURLOPT_TIMEOUT, static_cast<long>(limits.transferTimeoutSeconds));
  curl_easy_setopt(h, CURLOPT_ACCEPT_ENCODING, "");  // every coding libcurl can undo
  curl_easy_setopt(h, CURLOPT_MAXFILESIZE_LARGE, static_cast<curl_off_t>(limits.maxAnswerBytes));
  curl_easy_setopt(h, CURLOPT_WRITEFUNCTION, &onBody);
  curl_easy_setopt(h, CURLOPT_WRITEDATA, &transfer);
  curl_easy_setopt(h, CURLOPT_HEADERFUNCTION, &onHeader);
  curl_easy_setopt(h, CURLOPT_HEADERDATA, &transfer);
  curl_easy_setopt(h, CURLOPT_NOPROGRESS, 0L);
  curl_easy_setopt(h, CURLOPT_XFERINFOFUNCTION, &onProgress);
  curl_easy_setopt(h, CURLOPT_XFERINFODATA, &transfer);
  curl_easy_setopt(h, CURLOPT_ERRORBUFFER, errorText);
  UseSystemTrust(h);

  const CURLcode code = curl_easy_perform(h);
  curl_easy_setopt(h, CURLOPT_ERRORBUFFER, nullptr);
  if (code == CURLE_OK) {
    curl_easy_getinfo(h, CURLINFO_RESPONSE_CODE, &answer.status);
    const char *type = nullptr;
    if (curl_easy_getinfo(h, CURLINFO_CONTENT_TYPE, &type) == CURLE_OK && type)
      answer.contentType = type;
    return true;
  }

  failure.cause = *errorText ? errorText : curl_easy_strerror(code);
  if (transfer.stalled) {
    failure.kind = ExchangeFailure::Kind::Stalled;
    failure.seconds = limits.receiveTimeoutSeconds;
  } else if (transfer.overCap || code == CURLE_FILESIZE_EXCEEDED) {
    failure.kind = ExchangeFailure::Kind::TooLarge;
  } else if (code == CURLE_OPERATION_TIMEDOUT) {
    double connected = 0;
    curl_easy_getinfo(h, CURLINFO_CONNECT_TIME, &connected);
    if (connected > 0) {
      failure.kind = ExchangeFailure::Kind::Expired;
      failure.seconds = limits.transferTimeoutSeconds;
    } else {
      failure.kind = ExchangeFailure::Kind::Connect;
      failure.seconds = limits.connectTimeoutSeconds;
    }
  } else if (isTlsRefusal(code)) {
    failure.kind = ExchangeFailure::Kind::Untrusted;
  } else if (code == CURLE_COULDNT_CONNECT || code == CURLE_COULDNT_RESOLVE_HOST) {
    failure.kind = ExchangeFailure::Kind::Connect;
    long osError = 0;
    // "Connection refused" says more to a person than libcurl's sentence around it.
    if (curl_easy_getinfo(h, CURLINFO_OS_ERRNO, &osError) == CURLE_OK && osError != 0)
      failure.cause = std::strerror(static_cast<int>(osError));
  }
  return false;
}

}  // namespace trawlix
