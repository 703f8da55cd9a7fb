#pragma once

#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace trawlix::searchd {

// One HTTP request as the server read it.
struct HttpRequest {
  std::string method;
  std::string path;   // percent-decoded, without the query
  std::string query;  // raw, after "?"
  std::vector<std::pair<std::string, std::string>> headers;  // names in lower case
  std::string body;
  bool loopback = false;  // the client connected from this machine's loopback interface

  // The value of a header, empty when absent.
  std::string header(std::string_view lowerName) const;
  // The query's parameters in order, split at "&" and ";" (the Sets client joins its items with
  // ";"), names and values percent-decoded.
  std::vector<std::pair<std::string, std::string>> parameters() const;
  // The first parameter with this name; empty when absent.
  std::string parameter(std::string_view name) const;
};

// One answer: the server adds the status line, Content-Length and Connection: close.
struct HttpResponse {
  int status = 200;
  std::string contentType = "text/html; charset=utf-8";
  std::string body;
  std::vector<std::pair<std::string, std::string>> headers;  // extra ones

  static HttpResponse Text(int status, std::string text);
};

const char *ReasonPhrase(int status);

}  // namespace trawlix::searchd
