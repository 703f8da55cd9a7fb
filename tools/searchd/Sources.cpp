/*
 * Loads the bytes of documents to index, from local files or over HTTP, and sorts them into HTML,
 * plain text or other. A local read takes only the first maxBytes of a regular file and inflates a
 * gzip file with zlib, accepting a stream that stops early when only the file's start was read.
 * HTTP fetches go through libcurl, with the size cap enforced in the write callback. Each result
 * is a Loaded whose ok flag or error string tells success from failure. KindOfName judges by file
 * name, LooksLikeText by a byte sample, and FetchPage by the response's content type.
 */
#include "searchd/Sources.h"

#include <curl/curl.h>
#include <zlib.h>

#include <fcntl.h>
#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstring>
#include <mutex>

namespace trawlix::searchd {

namespace {

// Compares without regard to case, so "INDEX.HTML" ends with ".html".
bool endsWith(std::string_view text, std::string_view tail) {
  return text.size() >= tail.size() &&
         ::strncasecmp(text.data() + text.size() - tail.size(), tail.data(), tail.size()) == 0;
}

// Rounds down to whole units: 1572864 bytes read "1 MB", and 1000 bytes read "0 kB".
std::string megabytes(std::size_t bytes) {
  return bytes >= (1u << 20) ? std::to_string(bytes >> 20) + " MB"
                             : std::to_string(bytes >> 10) + " kB";
}

Loaded failure(std::string error) {
  Loaded loaded;
  loaded.error = std::move(error);
  return loaded;
}

// cut: the compressed bytes are only the start of the file, so running out of them is no error.
Loaded gunzip(const std::string &compressed, std::size_t maxBytes, bool cut) {
  // Zero-initialised so that zlib uses its default allocator.
  z_stream stream{};
  // 16 + MAX_WBITS: a gzip header and trailer, not a raw zlib stream.
  if (inflateInit2(&stream, 16 + MAX_WBITS) != Z_OK) return failure("cannot start decompressing");
  stream.next_in = reinterpret_cast<Bytef *>(const_cast<char *>(compressed.data()));
  stream.avail_in = static_cast<uInt>(compressed.size());
  Loaded loaded;
  std::array<char, 64 * 1024> chunk{};
  int status = Z_OK;
  while (status == Z_OK) {
    stream.next_out = reinterpret_cast<Bytef *>(chunk.data());
    stream.avail_out = static_cast<uInt>(chunk.size());
    status = inflate(&stream, Z_NO_FLUSH);
    if (status != Z_OK && status != Z_STREAM_END) break;
    // Keeps what this round produced: the chunk size less the room inflate left unwritten.
    loaded.bytes.append(chunk.data(), chunk.size() - stream.avail_out);
    // The cap is checked only after each 64 kB chunk, so the text can pass it by up to a chunk
    // before the resize trims it to exactly maxBytes.
    if (loaded.bytes.size() >= maxBytes) {
      // Enough: the start is kept, as for a large plain file; the rest is never inflated.
      inflateEnd(&stream);
      loaded.bytes.resize(maxBytes);
      loaded.ok = true;
      return loaded;
    }
    // All input is consumed, yet inflate neither filled the chunk nor reached the trailer: no more
    // input will come, so this is marked as running out and the loop ends.
    if (status == Z_OK && stream.avail_in == 0 && stream.avail_out != 0) status = Z_BUF_ERROR;
  }
  inflateEnd(&stream);
  // A cut file passes only if it ran out of input after yielding some text. A whole file must
  // reach the gzip trailer.
  if (status != Z_STREAM_END && !(cut && status == Z_BUF_ERROR && !loaded.bytes.empty()))
    return failure("not a valid gzip file");
  loaded.ok = true;
  return loaded;
}

struct FetchState {
  std::string body;
  std::size_t maxBytes;
  bool tooLarge = false;
};

// Returning fewer bytes than libcurl handed over makes it abort the transfer. FetchPage checks
// tooLarge first and so reports the size rather than curl's write error.
std::size_t collect(char *data, std::size_t size, std::size_t count, void *user) {
  auto &state = *static_cast<FetchState *>(user);
  const std::size_t bytes = size * count;
  if (state.body.size() + bytes > state.maxBytes) {
    state.tooLarge = true;
    return 0;  // stops the transfer
  }
  state.body.append(data, bytes);
  return bytes;
}

}  // namespace

ContentKind KindOfName(std::string_view fileName) {
  // The ".gz" is dropped first, so "notes.html.gz" counts as Html and "logo.png.gz" as Other.
  if (endsWith(fileName, ".gz")) fileName.remove_suffix(3);
  static constexpr std::array html{".html", ".htm", ".xhtml", ".shtml"};
  for (const char *ext : html)
    if (endsWith(fileName, ext)) return ContentKind::Html;
  // Images, archives, objects, fonts and web assets: not prose a reader searches for.
  static constexpr std::array other{
      ".png", ".jpg", ".jpeg", ".gif", ".ico", ".svg", ".svgz", ".pdf", ".ps", ".eps", ".dvi",
      ".zip", ".bz2", ".xz", ".zst", ".tar", ".tgz", ".deb", ".so", ".a", ".o", ".mo", ".gmo",
      ".ttf", ".otf", ".woff", ".woff2", ".jar", ".class", ".pyc", ".db", ".sqlite", ".css",
      ".js", ".json", ".map", ".xml", ".xsl", ".wasm", ".bin", ".dat", ".mp3", ".ogg", ".wav",
      ".mp4", ".webm", ".webp", ".bmp", ".tif", ".tiff"};
  for (const char *ext : other)
    if (endsWith(fileName, ext)) return ContentKind::Other;
  // Any unlisted name counts as text, one without an extension included. LooksLikeText can still
  // turn its bytes away.
  return ContentKind::Text;
}

bool LooksLikeText(std::string_view head) {
  std::size_t controls = 0;
  std::size_t stray = 0;  // high bytes outside valid UTF-8 sequences
  for (std::size_t i = 0; i < head.size(); ++i) {
    const auto c = static_cast<unsigned char>(head[i]);
    if (c == 0) return false;
    // Tab, newline, carriage return, form feed and escape are allowed controls. Any other byte
    // below 0x20 counts against the sample.
    if (c < 0x20 && c != '\t' && c != '\n' && c != '\r' && c != '\f' && c != 0x1b) ++controls;
    if (c < 0x80) continue;
    // The number of continuation bytes the lead byte announces. A stray continuation byte or an
    // invalid lead gets 0 and is counted as stray.
    const std::size_t extra = (c & 0xe0) == 0xc0   ? 1
                              : (c & 0xf0) == 0xe0 ? 2
                              : (c & 0xf8) == 0xf0 ? 3
                                                   : 0;
    bool valid = extra > 0 && i + extra < head.size();
    for (std::size_t k = 1; valid && k <= extra; ++k)
      valid = (static_cast<unsigned char>(head[i + k]) & 0xc0) == 0x80;
    if (valid) {
      i += extra;
    } else if (i + extra >= head.size() && extra > 0) {
      break;  // a character cut at the end of the sample
    } else {
      ++stray;
    }
  }
  // At most 1% controls and 10% stray bytes. A 1000-byte sample passes with 10 controls and 100
  // strays, and fails with 11 controls.
  return controls * 100 <= head.size() && stray * 10 <= head.size();
}

Loaded ReadLocalFile(const std::string &path, std::size_t maxBytes, bool noLink) {
  // O_NONBLOCK keeps the open of a FIFO from hanging before fstat rejects it. With noLink,
  // O_NOFOLLOW refuses a symbolic link as the last path component.
  const int fd = ::open(path.c_str(),
                        O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK | (noLink ? O_NOFOLLOW : 0));
  if (fd < 0) return failure(std::strerror(errno));
  struct stat info {};
  if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
    ::close(fd);
    return failure("not a regular file");
  }
  // Only the start of a larger file is read: its first pages are what a search should find, and
  // a huge log must not stall the run. Of a compressed file, the start of the stream gives the
  // start of the text, and maxBytes of it give at least maxBytes of text.
  const bool compressed = endsWith(path, ".gz");
  const std::size_t size = static_cast<std::size_t>(info.st_size);
  // Sized to the smaller of the size fstat reported and the cap.
  std::string bytes(std::min(size, maxBytes), '\0');
  std::size_t got = 0;
  while (got < bytes.size()) {
    const ssize_t n = ::read(fd, bytes.data() + got, bytes.size() - got);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      const int error = errno;
      ::close(fd);
      return failure(std::strerror(error));
    }
    if (n == 0) break;  // the file shrank meanwhile
    got += static_cast<std::size_t>(n);
  }
  ::close(fd);
  bytes.resize(got);
  // got < size means only a prefix was read, so gunzip lets the stream end early.
  if (compressed) return gunzip(bytes, maxBytes, got < size);
  Loaded loaded;
  loaded.ok = true;
  loaded.bytes = std::move(bytes);
  return loaded;
}

// Leaves host and port unchanged when the URL does not parse. The port is set only when the URL
// names one explicitly.
void UrlHostAndPort(const std::string &url, std::string &host, std::string &port) {
  CURLU *parts = curl_url();
  char *hostPart = nullptr;
  if (parts && curl_url_set(parts, CURLUPART_URL, url.c_str(), 0) == CURLUE_OK &&
      curl_url_get(parts, CURLUPART_HOST, &hostPart, 0) == CURLUE_OK) {
    host = hostPart;
    curl_free(hostPart);
    char *portPart = nullptr;
    if (curl_url_get(parts, CURLUPART_PORT, &portPart, 0) == CURLUE_OK) {
      port = portPart;
      curl_free(portPart);
    }
  }
  curl_url_cleanup(parts);
}

Loaded FetchPage(const std::string &url, std::size_t maxBytes, ContentKind &kind,
                 std::string &host, std::string &port) {
  static std::once_flag once;
  // curl_global_init is not thread-safe, so only the first caller runs it.
  std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
  CURL *curl = curl_easy_init();
  if (!curl) return failure("cannot start an HTTP transfer");
  FetchState state{{}, maxBytes};
  char error[CURL_ERROR_SIZE] = "";
  curl_easy_setopt(curl, CURLOPT_URL, url.c_str());
  // Only HTTP and HTTPS are allowed, for the first request and for every redirect, so a redirect
  // cannot lead to another scheme.
  curl_easy_setopt(curl, CURLOPT_PROTOCOLS_STR, "http,https");
  curl_easy_setopt(curl, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
  curl_easy_setopt(curl, CURLOPT_FOLLOWLOCATION, 1L);
  curl_easy_setopt(curl, CURLOPT_MAXREDIRS, 5L);
  curl_easy_setopt(curl, CURLOPT_CONNECTTIMEOUT, 10L);
  curl_easy_setopt(curl, CURLOPT_TIMEOUT, 60L);
  // Keeps libcurl from using signals for its timeouts, which matters when several threads fetch at
  // once.
  curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
  // An empty string offers every encoding libcurl supports and has it decode them, so the cap in
  // collect counts decoded bytes.
  curl_easy_setopt(curl, CURLOPT_ACCEPT_ENCODING, "");
  curl_easy_setopt(curl, CURLOPT_USERAGENT, "trawlix-searchd/3");
  curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, collect);
  curl_easy_setopt(curl, CURLOPT_WRITEDATA, &state);
  curl_easy_setopt(curl, CURLOPT_ERRORBUFFER, error);
  const CURLcode code = curl_easy_perform(curl);
  long status = 0;
  curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &status);
  char *type = nullptr;
  curl_easy_getinfo(curl, CURLINFO_CONTENT_TYPE, &type);
  const std::string contentType = type ? type : "";
  Loaded loaded;
  // Checked first because the callback's early stop also shows up as a curl error code.
  if (state.tooLarge) {
    loaded.error = "larger than " + megabytes(maxBytes);
  } else if (code != CURLE_OK) {
    loaded.error = error[0] ? error : curl_easy_strerror(code);
  } else if (status != 200) {
    loaded.error = "HTTP status " + std::to_string(status);
  } else {
    loaded.ok = true;
    loaded.bytes = std::move(state.body);
  }
  // Host and port come from the address asked for, not from where any redirect led.
  UrlHostAndPort(url, host, port);
  curl_easy_cleanup(curl);
  // The kind is set even when the fetch failed, from whatever content type the response gave.
  if (::strncasecmp(contentType.c_str(), "text/html", 9) == 0 ||
      ::strncasecmp(contentType.c_str(), "application/xhtml", 17) == 0)
    kind = ContentKind::Html;
  else if (::strncasecmp(contentType.c_str(), "text/", 5) == 0)
    kind = ContentKind::Text;
  else
    kind = ContentKind::Other;
  return loaded;
}

}  // namespace trawlix::searchd
