#include "platform/net/HttpFetch.h"

#include "platform/net/OwnServiceProof.h"


#include "platform/net/Curl.h"

#include <memory>
#include <string_view>
#include <vector>

namespace trawlix {

namespace {

// Everything the callbacks fill while a transfer runs.
struct FetchState {
  std::size_t cap = 0;
  bool overCap = false;
  std::string body;
  std::string reason;  // the reason phrase of the last status line
};

std::size_t OnBody(char *data, std::size_t size, std::size_t count, void *user) {
  auto *t = static_cast<FetchState *>(user);
  const std::size_t bytes = size * count;
  if (bytes > t->cap - t->body.size()) {
    t->overCap = true;
    return 0;  // stops the transfer with CURLE_WRITE_ERROR
  }
  t->body.append(data, bytes);
  return bytes;
}

// Keeps the reason phrase of each status line ("HTTP/1.1 404 Not Found"); a redirect's is
// overwritten by the next answer's.
std::size_t OnHeader(char *data, std::size_t size, std::size_t count, void *user) {
  auto *t = static_cast<FetchState *>(user);
  const std::size_t bytes = size * count;
  const std::string_view line(data, bytes);
  if (line.substr(0, 5) == "HTTP/") {
    std::size_t at = line.find(' ');
    at = at == std::string_view::npos ? at : line.find(' ', at + 1);
    std::string_view reason = at == std::string_view::npos ? std::string_view() : line.substr(at + 1);
    while (!reason.empty() && (reason.back() == '\r' || reason.back() == '\n')) reason.remove_suffix(1);
    t->reason = std::string(reason);
  }
  return bytes;
}

// Servers speaking HTTP/2 send no reason phrase; name the common statuses ourselves.
std::string ReasonFor(long status) {
  switch (status) {
  case 400: return "Bad Request";
  case 401: return "Unauthorized";
  case 403: return "Forbidden";
  case 404: return "Not Found";
  case 410: return "Gone";
  case 429: return "Too Many Requests";
  case 500: return "Internal Server Error";
  case 502: return "Bad Gateway";
  case 503: return "Service Unavailable";
  case 504: return "Gateway Timeout";
  default: return {};
  }
}

std::string MegabytesText(std::size_t bytes) {
  const std::size_t mib = 1024u * 1024u;
  if (bytes % mib == 0) return std::to_string(bytes / mib) + " MiB";
  return std::to_string(bytes) + " bytes";
}

}  // namespace

FetchResult HttpGet(const std::string &url, const FetchOptions &options) {
  if (!InitCurl()) throw FetchError("The network library could not be initialised");
  const CurlEasy easy = NewCurlEasy();
  if (!easy) throw FetchError("The network library could not start a transfer");
  CURL *const h = easy.get();

  FetchState transfer;
  transfer.cap = options.maxBodyBytes;
  char errorText[CURL_ERROR_SIZE] = {};

  // A page of the user's own search service is asked for with the user's proof, straight to it:
  // the proof is for that service alone, never for a proxy or a place it might redirect to.
  const std::vector<std::string> proof = OwnServiceProof("GET", url);
  CurlList proofHeaders;
  for (const std::string &header : proof) AppendHeader(proofHeaders, header.c_str());
  if (proofHeaders) {
    SetCurlOption(h, CURLOPT_HTTPHEADER, proofHeaders.get());
    SetCurlOption(h, CURLOPT_NOPROXY, "*");
  }

  SetCurlOption(h, CURLOPT_URL, url.c_str());
  UseSystemTrust(h);
  SetCurlOption(h, CURLOPT_PROTOCOLS_STR, "http,https");
  SetCurlOption(h, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
  SetCurlOption(h, CURLOPT_FOLLOWLOCATION, options.followRedirects && proof.empty() ? 1L : 0L);
  SetCurlOption(h, CURLOPT_MAXREDIRS, 10L);
  SetCurlOption(h, CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(options.connectTimeout.count()));
  SetCurlOption(h, CURLOPT_TIMEOUT_MS, static_cast<long>(options.totalTimeout.count()));
  // Without this the resolver's time-out uses signals, which is not safe in a threaded program.
  SetCurlOption(h, CURLOPT_NOSIGNAL, 1L);
  SetCurlOption(h, CURLOPT_USERAGENT, options.userAgent.c_str());
  SetCurlOption(h, CURLOPT_ACCEPT_ENCODING, "");  // every coding libcurl can undo
  // Refuses at once an answer whose announced length is over the cap; the write callback catches
  // the rest.
  SetCurlOption(h, CURLOPT_MAXFILESIZE_LARGE, static_cast<curl_off_t>(options.maxBodyBytes));
  SetCurlOption(h, CURLOPT_WRITEFUNCTION, &OnBody);
  SetCurlOption(h, CURLOPT_WRITEDATA, &transfer);
  SetCurlOption(h, CURLOPT_HEADERFUNCTION, &OnHeader);
  SetCurlOption(h, CURLOPT_HEADERDATA, &transfer);
  SetCurlOption(h, CURLOPT_ERRORBUFFER, errorText);

  const CURLcode code = curl_easy_perform(h);
  if (code != CURLE_OK) {
    if (transfer.overCap || code == CURLE_FILESIZE_EXCEEDED)
      throw FetchError("The page at " + url + " is larger than the limit of " +
                       MegabytesText(options.maxBodyBytes));
    if (code == CURLE_URL_MALFORMAT) throw FetchError("Not a valid web address: " + url);
    if (code == CURLE_UNSUPPORTED_PROTOCOL)
      throw FetchError("Cannot fetch " + url + ": only http and https addresses can be fetched");
    const std::string detail = errorText[0] ? std::string(errorText) : curl_easy_strerror(code);
    if (code == CURLE_OPERATION_TIMEDOUT) throw FetchError("Timed out fetching " + url + ": " + detail);
    throw FetchError(detail);
  }

  FetchResult result;
  curl_easy_getinfo(h, CURLINFO_RESPONSE_CODE, &result.status);
  char *text = nullptr;
  if (curl_easy_getinfo(h, CURLINFO_CONTENT_TYPE, &text) == CURLE_OK && text)
    result.contentType = text;
  text = nullptr;
  if (curl_easy_getinfo(h, CURLINFO_EFFECTIVE_URL, &text) == CURLE_OK && text)
    result.effectiveUrl = text;
  result.body = std::move(transfer.body);

  if (options.failOnHttpError && result.status >= 400) {
    const std::string reason = transfer.reason.empty() ? ReasonFor(result.status) : transfer.reason;
    throw FetchError("The page at " + url + " answered " + std::to_string(result.status) +
                     (reason.empty() ? "" : " " + reason));
  }
  return result;
}

}  // namespace trawlix
