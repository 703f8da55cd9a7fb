#include "searchd/Http.h"

#include "searchd/Text.h"

namespace trawlix::searchd {

std::string HttpRequest::header(std::string_view lowerName) const {
  for (const auto &[name, value] : headers)
    if (name == lowerName) return value;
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
  case 400: return "Bad Request";
  case 401: return "Unauthorized";
  case 403: return "Forbidden";
  case 404: return "Not Found";
  case 405: return "Method Not Allowed";
  case 408: return "Request Timeout";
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

}  // namespace trawlix::searchd
