#pragma once

#include "platform/net/Curl.h"

#include <cstddef>
#include <string>
#include <vector>

namespace trawlix {

// Bounds of one exchange. Every exchange ends: a peer that never answers, stalls, or answers
// without end costs at most these.
struct ExchangeLimits {
  int connectTimeoutSeconds = 10;
  int receiveTimeoutSeconds = 30;   // longest wait for the next byte; 0: no bound
  int transferTimeoutSeconds = 60;  // the whole exchange, connecting included; 0: no bound
  std::size_t maxAnswerBytes = 8u * 1024u * 1024u;  // the body once its coding is undone
};

// The answer of one exchange: any status, the body with chunks and compression undone.
struct ExchangeAnswer {
  long status = 0;
  std::string contentType;
  std::string body;
};

// Why an exchange gave no answer.
struct ExchangeFailure {
  enum class Kind { Connect, Stalled, Expired, TooLarge, Untrusted, Other };
  Kind kind = Kind::Other;
  int seconds = 0;     // the bound that ran out, for Stalled and Expired
  std::string cause;   // a few words: "Connection refused", libcurl's own text otherwise
};

// HTTP/1.1 exchanges with one peer over libcurl, the connection kept open between them so that a
// walk of many requests pays for one connection. No proxy and no redirects: the peer named is the
// peer spoken to. https peers must show a certificate the system trusts for the host. Used by one
// thread at a time.
class HttpConnection {
public:
  HttpConnection();

  // Sends one request; false with failure filled when no whole answer came. body empty and
  // method "GET" for a plain GET; headers are whole lines ("SOAPAction: x").
  bool exchange(const std::string &method, const std::string &url, const std::string &body,
                const std::vector<std::string> &headers, const ExchangeLimits &limits,
                ExchangeAnswer &answer, ExchangeFailure &failure);

private:
  CurlEasy easy_;
};

}  // namespace trawlix
