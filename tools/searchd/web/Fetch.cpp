#include "searchd/web/Fetch.h"

#include <curl/curl.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <mutex>
#include <utility>

namespace trawlix::searchd::web {

namespace {

struct Receiving {
  std::string body;
  std::size_t maxBytes;
  bool tooLarge = false;
};

// Stops the transfer as soon as the answer grows past the cap, so that a huge or endless answer
// costs no more than the cap.
std::size_t receive(char *data, std::size_t size, std::size_t count, void *user) {
  auto &r = *static_cast<Receiving *>(user);
  const std::size_t n = size * count;
  if (r.body.size() + n > r.maxBytes) {
    r.tooLarge = true;
    return 0;
  }
  r.body.append(data, n);
  return n;
}

constexpr std::size_t kKeptHandles = 4;  // per source: as many as its requests at once

// A handle for one request: a kept one when the source has one idle (set up afresh, its
// connections kept), a new one otherwise; handed back when the request is over.
struct CurlHandle {
  explicit CurlHandle(Connections *kept) : connections(kept) {
    curl = connections ? static_cast<CURL *>(connections->take()) : nullptr;
    if (!curl) curl = curl_easy_init();
  }
  ~CurlHandle() {
    if (curl && connections) {
      // Nothing of this request stays set (its buffers and headers go with it); the connections
      // and name look-ups stay.
      curl_easy_reset(curl);
      connections->give(curl);
    } else if (curl) {
      curl_easy_cleanup(curl);
    }
    curl_slist_free_all(headers);
  }
  CurlHandle(const CurlHandle &) = delete;
  CurlHandle &operator=(const CurlHandle &) = delete;

  Connections *connections;
  CURL *curl = nullptr;
  curl_slist *headers = nullptr;
};

std::string reason(CURLcode code, const Receiving &received, const FetchLimits &limits,
                   long redirects, const char *detail) {
  if (received.tooLarge || code == CURLE_FILESIZE_EXCEEDED)
    return "answer larger than " + Size(limits.maxBytes);
  switch (code) {
  case CURLE_OPERATION_TIMEDOUT: return "no answer in " + Seconds(limits.deadline);
  case CURLE_TOO_MANY_REDIRECTS:
    return "more than " + std::to_string(limits.maxRedirects) + " redirect" +
           (limits.maxRedirects == 1 ? "" : "s");
  case CURLE_UNSUPPORTED_PROTOCOL:
    return redirects > 0 ? "redirected to a non-web address" : "not a web address";
  case CURLE_URL_MALFORMAT: return "malformed address";
  case CURLE_COULDNT_RESOLVE_HOST: return "unknown host";
  case CURLE_COULDNT_RESOLVE_PROXY: return "unknown proxy";
  case CURLE_COULDNT_CONNECT: return "cannot connect";
  case CURLE_GOT_NOTHING: return "empty answer";
  case CURLE_SSL_CONNECT_ERROR:
  case CURLE_PEER_FAILED_VERIFICATION:
  case CURLE_SSL_CERTPROBLEM:
  case CURLE_SSL_CACERT_BADFILE: return "secure connection failed";
  case CURLE_RECV_ERROR:
  case CURLE_SEND_ERROR:
  case CURLE_PARTIAL_FILE: return "connection cut";
  default: return detail && *detail ? detail : curl_easy_strerror(code);
  }
}

}  // namespace

Connections::~Connections() {
  for (void *handle : idle_) curl_easy_cleanup(static_cast<CURL *>(handle));
}

void *Connections::take() {
  std::lock_guard lock(mutex_);
  if (idle_.empty()) return nullptr;
  void *handle = idle_.back();
  idle_.pop_back();
  return handle;
}

void Connections::give(void *handle) {
  {
    std::lock_guard lock(mutex_);
    if (idle_.size() < kKeptHandles) {
      idle_.push_back(handle);
      return;
    }
  }
  curl_easy_cleanup(static_cast<CURL *>(handle));
}

std::string Seconds(std::chrono::milliseconds duration) {
  const long long ms = duration.count();
  if (ms % 1000 == 0) return std::to_string(ms / 1000) + " s";
  char text[32];
  std::snprintf(text, sizeof text, "%.1f s", static_cast<double>(ms) / 1000.0);
  return text;
}

std::string Size(std::size_t bytes) {
  if (bytes >= 1024 * 1024 && bytes % (1024 * 1024) == 0)
    return std::to_string(bytes / (1024 * 1024)) + " MB";
  if (bytes >= 1024 * 1024) {
    char text[32];
    std::snprintf(text, sizeof text, "%.1f MB", static_cast<double>(bytes) / (1024.0 * 1024.0));
    return text;
  }
  if (bytes >= 1024) return std::to_string(bytes / 1024) + " kB";
  return std::to_string(bytes) + " bytes";
}

bool IsWebAddress(const std::string &url) {
  CURLU *parts = curl_url();
  if (!parts) return false;
  bool ok = false;
  char *scheme = nullptr;
  char *host = nullptr;
  if (curl_url_set(parts, CURLUPART_URL, url.c_str(), 0) == CURLUE_OK &&
      curl_url_get(parts, CURLUPART_SCHEME, &scheme, 0) == CURLUE_OK &&
      curl_url_get(parts, CURLUPART_HOST, &host, 0) == CURLUE_OK) {
    const std::string s = scheme;
    ok = (s == "http" || s == "https") && host[0] != '\0';
  }
  curl_free(scheme);
  curl_free(host);
  curl_url_cleanup(parts);
  return ok;
}

FetchResult Fetch(const std::string &url, const FetchLimits &limits, const char *accept,
                  Connections *connections, std::string *redirect) {
  static std::once_flag once;
  std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
  if (!IsWebAddress(url)) throw SourceError("not a web address");
  CurlHandle handle(connections);
  CURL *curl = handle.curl;
  if (!curl) throw SourceError("cannot start an HTTP transfer");
  Receiving received{{}, limits.maxBytes};
  char error[CURL_ERROR_SIZE] = "";
  const long deadline = static_cast<long>(std::max<long long>(1, limits.deadline.count()));
  curl_easy_setopt(curl, CURLOPT_URL, url.c_str());
  // Nothing but the web: a redirect to file:, ftp: or the like is refused, not followed.
  curl_easy_setopt(curl, CURLOPT_PROTOCOLS_STR, "http,https");
  curl_easy_setopt(curl, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
  const bool follow = redirect == nullptr && limits.maxRedirects > 0;
  curl_easy_setopt(curl, CURLOPT_FOLLOWLOCATION, follow ? 1L : 0L);
  curl_easy_setopt(curl, CURLOPT_MAXREDIRS, static_cast<long>(limits.maxRedirects));
  // One deadline for everything: name look-up, connection, redirects and the whole body.
  curl_easy_setopt(curl, CURLOPT_TIMEOUT_MS, deadline);
  curl_easy_setopt(curl, CURLOPT_CONNECTTIMEOUT_MS, deadline);
  // Answering threads call this: no signals for name look-up time-outs.
  curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(curl, CURLOPT_MAXFILESIZE_LARGE, static_cast<curl_off_t>(limits.maxBytes));
  curl_easy_setopt(curl, CURLOPT_ACCEPT_ENCODING, "");
  curl_easy_setopt(curl, CURLOPT_USERAGENT, "trawlix-searchd/3");
  if (accept) {
    handle.headers = curl_slist_append(handle.headers, (std::string("Accept: ") + accept).c_str());
    curl_easy_setopt(curl, CURLOPT_HTTPHEADER, handle.headers);
  }
  curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, receive);
  curl_easy_setopt(curl, CURLOPT_WRITEDATA, &received);
  curl_easy_setopt(curl, CURLOPT_ERRORBUFFER, error);
  const CURLcode code = curl_easy_perform(curl);
  long redirects = 0;
  curl_easy_getinfo(curl, CURLINFO_REDIRECT_COUNT, &redirects);
  if (code != CURLE_OK) throw SourceError(reason(code, received, limits, redirects, error));
  long status = 0;
  curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &status);
  if (redirect && status >= 300 && status <= 399) {
    char *target = nullptr;
    curl_easy_getinfo(curl, CURLINFO_REDIRECT_URL, &target);
    if (target) {
      *redirect = target;
      return {};
    }
  }
  if (status < 200 || status > 299) throw SourceError("HTTP " + std::to_string(status));
  FetchResult result;
  char *effective = nullptr;
  curl_easy_getinfo(curl, CURLINFO_EFFECTIVE_URL, &effective);
  result.url = effective ? effective : url;
  char *type = nullptr;
  curl_easy_getinfo(curl, CURLINFO_CONTENT_TYPE, &type);
  result.contentType = type ? type : "";
  result.body = std::move(received.body);
  return result;
}

namespace {

// The host (lower case) and port (the scheme's own when none is written) of a web address.
std::pair<std::string, std::string> hostAndPort(const std::string &url) {
  std::pair<std::string, std::string> out;
  CURLU *parts = curl_url();
  if (!parts) return out;
  char *host = nullptr;
  char *port = nullptr;
  if (curl_url_set(parts, CURLUPART_URL, url.c_str(), 0) == CURLUE_OK &&
      curl_url_get(parts, CURLUPART_HOST, &host, 0) == CURLUE_OK &&
      curl_url_get(parts, CURLUPART_PORT, &port, CURLU_DEFAULT_PORT) == CURLUE_OK) {
    out.first = host;
    for (char &c : out.first)
      if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    out.second = port;
  }
  curl_free(host);
  curl_free(port);
  curl_url_cleanup(parts);
  return out;
}

}  // namespace

FetchedPage FetchPage(const std::string &url, const FetchLimits &limits) {
  // A page a search returned may move within its own site (to https, to another path), but may
  // not send the service on to another host or port: that would reach what no search returned,
  // the user's own machine and network among them. So each redirect is judged here.
  const auto until = std::chrono::steady_clock::now() + limits.deadline;
  const auto [host, port] = hostAndPort(url);
  std::string at = url;
  for (int hops = 0;; ++hops) {
    FetchLimits left = limits;
    left.deadline = std::max(std::chrono::milliseconds(1),
                             std::chrono::duration_cast<std::chrono::milliseconds>(
                                 until - std::chrono::steady_clock::now()));
    std::string next;
    FetchResult got =
        Fetch(at, left, "text/html,application/xhtml+xml,text/plain;q=0.9,*/*;q=0.5", nullptr,
              &next);
    if (next.empty()) return {std::move(got.url), std::move(got.contentType), std::move(got.body)};
    if (hops >= limits.maxRedirects)
      throw SourceError("more than " + std::to_string(limits.maxRedirects) + " redirects");
    if (!IsWebAddress(next)) throw SourceError("redirected to a non-web address");
    const auto [nextHost, nextPort] = hostAndPort(next);
    const bool schemeDefault = nextPort == "80" || nextPort == "443";
    if (nextHost != host || (nextPort != port && !schemeDefault))
      throw SourceError("redirected to another host");
    at = next;
  }
}

}  // namespace trawlix::searchd::web
