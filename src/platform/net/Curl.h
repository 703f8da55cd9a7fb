#pragma once

// libcurl's one-time set-up and the ownership of its handles, for every part of the program that
// speaks HTTP or SMTP through it.

#include <curl/curl.h>

#include <memory>

namespace trawlix {

// Frees each kind of libcurl handle the way libcurl wants it freed.
struct CurlDeleter {
  void operator()(CURL *handle) const { curl_easy_cleanup(handle); }
  void operator()(CURLU *handle) const { curl_url_cleanup(handle); }
  void operator()(curl_slist *list) const { curl_slist_free_all(list); }
};

// CURLM is the same void type as CURL, so a multi handle needs a deleter of its own.
struct CurlMultiDeleter {
  void operator()(CURLM *handle) const { curl_multi_cleanup(handle); }
};

using CurlEasy = std::unique_ptr<CURL, CurlDeleter>;
using CurlList = std::unique_ptr<curl_slist, CurlDeleter>;

// libcurl's global set-up, run once before the first handle (it is not thread-safe on every
// build); false when it failed.
bool InitCurl();

// A new easy handle, libcurl set up first; null when none can be made.
CurlEasy NewCurlEasy();

// Sets one option of an easy handle where libcurl's answer needs no check: an option it does not
// know leaves its default in force.
template <typename T> void SetCurlOption(CURL *handle, CURLoption option, T value) {
  curl_easy_setopt(handle, option, value);
}

// Appends one header line to a list, keeping the list when libcurl runs out of memory.
void AppendHeader(CurlList &list, const char *line);

// Trusts what OpenSSL's own SSL_CERT_FILE and SSL_CERT_DIR name when they are set, as every
// OpenSSL program does; libcurl otherwise reads only the bundle it was built with.
void UseSystemTrust(CURL *handle);

}  // namespace trawlix
