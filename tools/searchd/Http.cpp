#include "searchd/Http.h"

#include "text/AsciiCase.h"
#include "text/PercentEncoding.h"

#include <algorithm>
#include <cctype>
#include <cstring>

namespace trawlix::searchd {

namespace {

constexpr std::size_t kMaxHeaders = 100;
constexpr std::size_t kMaxTargetBytes = 8192;

std::string trim(std::string_view text) {
  const auto first = text.find_first_not_of(" \t");
  if (first == std::string_view::npos) return {};
  return std::string(text.substr(first, text.find_last_not_of(" \t") - first + 1));
}

bool token(std::string_view text) {
  return !text.empty() && std::all_of(text.begin(), text.end(), [](unsigned char c) {
    return std::isalnum(c) || std::strchr("!#$%&'*+-.^_`|~", c) != nullptr;
  });
}

// Parses the head (request line and header lines, without the blank line). 0 when good, else
// the status to answer with. The request line is read generously: a target with raw blanks
// (clients that do not encode them) is taken whole up to the last blank before the version.
int parseHead(std::string_view head, HttpRequest &request) {
  std::vector<std::string_view> lines;
  while (!head.empty()) {
    const std::size_t end = head.find('\n');
    std::string_view line = head.substr(0, end);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    lines.push_back(line);
    if (end == std::string_view::npos) break;
    head.remove_prefix(end + 1);
  }
  if (lines.empty()) return 400;
  const std::string_view line = lines[0];
  const std::size_t first = line.find(' ');
  const std::size_t last = line.rfind(' ');
  if (first == std::string_view::npos || last == first) return 400;
  request.method = std::string(line.substr(0, first));
  const std::string_view version = line.substr(last + 1);
  std::string_view target = line.substr(first + 1, last - first - 1);
  while (!target.empty() && target.front() == ' ') target.remove_prefix(1);
  while (!target.empty() && target.back() == ' ') target.remove_suffix(1);
  if (!token(request.method)) return 400;
  if (!version.starts_with("HTTP/")) return 400;
  if (version != "HTTP/1.1" && version != "HTTP/1.0") return 505;
  if (target.size() > kMaxTargetBytes) return 414;
  request.target = std::string(target);
  // An absolute target ("http://host/path", as sent through proxies) names the same path.
  if (const std::size_t scheme = target.find("://");
      scheme != std::string_view::npos && target.front() != '/') {
    const std::size_t slash = target.find('/', scheme + 3);
    target = slash == std::string_view::npos ? std::string_view("/") : target.substr(slash);
  }
  if (target.empty() || target.front() != '/') return 400;
  const std::size_t question = target.find('?');
  request.path = PercentDecode(target.substr(0, question));
  if (question != std::string_view::npos) request.query = std::string(target.substr(question + 1));
  if (lines.size() - 1 > kMaxHeaders) return 431;
  for (std::size_t i = 1; i < lines.size(); ++i) {
    const std::string_view header = lines[i];
    const std::size_t colon = header.find(':');
    if (colon == std::string_view::npos || !token(header.substr(0, colon))) return 400;
    request.headers.emplace_back(std::string(header.substr(0, colon)),
                                 trim(header.substr(colon + 1)));
  }
  return 0;
}

// Content-Length as a number; -1 when absent, -2 when malformed (a sign, anything but digits,
// more digits than any body could need) or given twice differently.
long long contentLength(const HttpRequest &request) {
  long long length = -1;
  for (const auto &[name, value] : request.headers) {
    if (!EqualsNoCase(name, "content-length")) continue;
    if (value.empty() || value.size() > 18 ||
        !std::all_of(value.begin(), value.end(), [](unsigned char c) { return std::isdigit(c); }))
      return -2;
    const long long parsed = std::stoll(value);
    if (length != -1 && parsed != length) return -2;
    length = parsed;
  }
  return length;
}

}  // namespace

std::string HttpRequest::header(std::string_view name) const {
  for (const auto &[key, value] : headers)
    if (EqualsNoCase(key, name)) return value;
  return {};
}

std::vector<std::pair<std::string, std::string>> HttpRequest::parameters() const {
  std::vector<std::pair<std::string, std::string>> out;
  std::size_t at = 0;
  while (at <= query.size()) {
    std::size_t end = query.find_first_of("&;", at);
    if (end == std::string::npos) end = query.size();
    const std::string_view part = std::string_view(query).substr(at, end - at);
    if (!part.empty()) {
      const std::size_t equals = part.find('=');
      if (equals == std::string_view::npos)
        out.emplace_back(PercentDecode(part), std::string());
      else
        out.emplace_back(PercentDecode(part.substr(0, equals)),
                         PercentDecode(part.substr(equals + 1)));
    }
    at = end + 1;
  }
  return out;
}

std::string HttpRequest::parameter(std::string_view name) const {
  for (auto &[key, value] : parameters())
    if (key == name) return value;
  return {};
}

HttpResponse HttpResponse::Text(int status, std::string text) {
  HttpResponse response;
  response.status = status;
  response.contentType = "text/plain; charset=utf-8";
  response.body = std::move(text);
  return response;
}

const char *ReasonPhrase(int status) {
  switch (status) {
  case 100: return "Continue";
  case 200: return "OK";
  case 202: return "Accepted";
  case 204: return "No Content";
  case 301: return "Moved Permanently";
  case 302: return "Found";
  case 303: return "See Other";
  case 304: return "Not Modified";
  case 307: return "Temporary Redirect";
  case 308: return "Permanent Redirect";
  case 400: return "Bad Request";
  case 401: return "Unauthorized";
  case 403: return "Forbidden";
  case 404: return "Not Found";
  case 405: return "Method Not Allowed";
  case 408: return "Request Timeout";
  case 410: return "Gone";
  case 411: return "Length Required";
  case 413: return "Content Too Large";
  case 414: return "URI Too Long";
  case 431: return "Request Header Fields Too Large";
  case 500: return "Internal Server Error";
  case 501: return "Not Implemented";
  case 503: return "Service Unavailable";
  case 505: return "HTTP Version Not Supported";
  case 507: return "Insufficient Storage";
  default: return "Unknown";
  }
}

RequestReader::RequestReader(RequestLimits limits) : limits_(std::move(limits)) {}

bool RequestReader::awaitsContinue() const {
  return stage_ == Stage::Body && EqualsNoCase(request_.header("expect"), "100-continue");
}

RequestReader::Stage RequestReader::feed(std::string_view bytes) {
  if (bytes.empty()) return stage_;
  started_ = true;
  switch (stage_) {
  case Stage::Done: rest_.append(bytes); return stage_;
  case Stage::Failed: return stage_;
  case Stage::Body: return takeBody(bytes);
  case Stage::Head: break;
  }
  head_.append(bytes);
  // Line by line through what is new. A line is judged only once its line feed is in, so a CR
  // LF pair split between two reads reads as one line end.
  for (std::size_t end = head_.find('\n', scanned_); end != std::string::npos;
       end = head_.find('\n', lineStart_)) {
    const std::size_t length = end - lineStart_;
    const bool blank = length == 0 || (length == 1 && head_[lineStart_] == '\r');
    if (blank && lineStart_ == headStart_) {
      // Blank lines before the request line (a client's stray line end after a body) are
      // passed over, as HTTP asks.
      lineStart_ = headStart_ = end + 1;
      continue;
    }
    if (blank) return headArrived(lineStart_, end + 1);
    lineStart_ = end + 1;
    if (lineStart_ > limits_.maxHeadBytes) break;
  }
  scanned_ = head_.size();
  // Without its end, a head already longer than allowed (leaving room for the blank line's CR
  // having arrived alone) will not fit whatever follows.
  if (lineStart_ > limits_.maxHeadBytes || head_.size() > limits_.maxHeadBytes + 1)
    return fail(431, "request head too large\n");
  return stage_;
}

RequestReader::Stage RequestReader::headArrived(std::size_t headEnd, std::size_t bodyStart) {
  headRead_ = true;
  if (headEnd > limits_.maxHeadBytes) return fail(431, "request head too large\n");
  if (const int status =
          parseHead(std::string_view(head_).substr(headStart_, headEnd - headStart_), request_))
    return fail(status, std::string(ReasonPhrase(status)) + "\n");
  if (!request_.header("transfer-encoding").empty())
    return fail(411, "send the body with a Content-Length\n");
  const long long length = contentLength(request_);
  if (length == -2) return fail(400, "bad Content-Length\n");
  const std::size_t bodyLimit =
      !limits_.largeBodyPath.empty() && request_.path == limits_.largeBodyPath
          ? std::max(limits_.maxBodyBytes, limits_.maxLargeBodyBytes)
          : limits_.maxBodyBytes;
  if (length > static_cast<long long>(bodyLimit)) return fail(413, "request body too large\n");
  // Not reserved ahead: a client that only promises a body holds no memory for it.
  bodyLength_ = length > 0 ? static_cast<std::size_t>(length) : 0;
  stage_ = Stage::Body;
  std::string head = std::move(head_);
  head_ = {};
  return takeBody(std::string_view(head).substr(bodyStart));
}

RequestReader::Stage RequestReader::takeBody(std::string_view bytes) {
  const std::size_t taken = std::min(bytes.size(), bodyLength_ - request_.body.size());
  request_.body.append(bytes.substr(0, taken));
  if (request_.body.size() < bodyLength_) return stage_;
  rest_.append(bytes.substr(taken));
  return stage_ = Stage::Done;
}

RequestReader::Stage RequestReader::end() {
  if (stage_ == Stage::Head && started_) return fail(400, "Bad Request\n");
  if (stage_ == Stage::Head) return fail(400, "nothing was asked\n");
  if (stage_ == Stage::Body) return fail(400, "the request body was cut short\n");
  return stage_;
}

RequestReader::Stage RequestReader::fail(int status, std::string message) {
  status_ = status;
  message_ = std::move(message);
  head_ = {};
  return stage_ = Stage::Failed;
}

}  // namespace trawlix::searchd
