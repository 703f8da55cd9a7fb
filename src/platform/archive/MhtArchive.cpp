#include "platform/archive/MhtArchive.h"

#include "text/AsciiCase.h"

#include "platform/mail/GMimeSupport.h"

// GMime's headers come before Qt's, whose keyword macros (signals) break GLib's.
#include <gmime/gmime.h>

#include "platform/net/DocumentAddress.h"
#include "platform/desktop/FailureLog.h"
#include "platform/net/HttpFetch.h"
#include "platform/files/TextFile.h"
#include "text/PercentEncoding.h"
#include "text/StripHtml.h"

#include <QFile>
#include <QMimeDatabase>
#include <QUrl>

#include <algorithm>
#include <memory>
#include <mutex>
#include <string_view>

namespace trawlix {

namespace {



std::string_view Trimmed(std::string_view text) {
  const auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; };
  while (!text.empty() && blank(text.front())) text.remove_prefix(1);
  while (!text.empty() && blank(text.back())) text.remove_suffix(1);
  return text;
}

bool IsWebAddress(const std::string &address) {
  const std::string start = AsciiLowered(std::string_view(address).substr(0, 8));
  return start.rfind("http://", 0) == 0 || start.rfind("https://", 0) == 0;
}

bool IsFileAddress(const std::string &address) {
  return AsciiLowered(std::string_view(address).substr(0, 7)) == "file://";
}

// A page on this computer, read as a fetch would give it: its bytes, within the same size cap,
// and a content type from its name.
FetchResult ReadLocalPage(const std::string &address) {
  const QUrl url(QString::fromStdString(address));
  const QString host = url.host();
  if (!url.isValid() || !url.isLocalFile() ||
      !(host.isEmpty() || host == QLatin1String("localhost")))
    throw MhtError("Cannot make a web archive of " + address + ": not a file on this computer");
  const QString path = url.toLocalFile();
  QFile file(path);
  const std::size_t cap = FetchOptions{}.maxBodyBytes;
  if (!file.open(QIODevice::ReadOnly))
    throw MhtError("Cannot read " + path.toStdString() + ": " + file.errorString().toStdString());
  if (static_cast<std::size_t>(file.size()) > cap)
    throw MhtError("The page at " + address + " is larger than the limit of " +
                   std::to_string(cap / (1024 * 1024)) + " MiB");
  FetchResult page;
  const QByteArray bytes = file.read(static_cast<qint64>(cap) + 1);
  if (static_cast<std::size_t>(bytes.size()) > cap)
    throw MhtError("The page at " + address + " is larger than the limit of " +
                   std::to_string(cap / (1024 * 1024)) + " MiB");
  page.body = bytes.toStdString();
  page.status = 200;
  page.contentType = QMimeDatabase().mimeTypeForFile(path, QMimeDatabase::MatchExtension)
                         .name()
                         .toStdString();
  page.effectiveUrl = address;
  return page;
}

// The value of `charset` at or after `from` in text ("charset=utf-8", "charset = 'x'"), or empty.
std::string CharsetAfter(std::string_view text, std::size_t from) {
  const std::string lower = AsciiLowered(text);
  const std::size_t at = lower.find("charset", from);
  if (at == std::string::npos) return {};
  std::size_t i = at + 7;
  while (i < text.size() && (text[i] == ' ' || text[i] == '\t')) ++i;
  if (i >= text.size() || text[i] != '=') return {};
  ++i;
  while (i < text.size() && (text[i] == ' ' || text[i] == '\t' || text[i] == '"' || text[i] == '\''))
    ++i;
  const std::size_t start = i;
  const auto tokenByte = [](char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' ||
           c == '_' || c == '.' || c == ':';
  };
  while (i < text.size() && tokenByte(text[i])) ++i;
  return std::string(text.substr(start, i - start));
}

// The charset a page declares in a meta tag near its start, as a browser's pre-scan finds it.
std::string MetaCharset(const std::string &html) {
  const std::string head = AsciiLowered(std::string_view(html).substr(0, 4096));
  for (std::size_t at = head.find("<meta"); at != std::string::npos; at = head.find("<meta", at + 5)) {
    const std::size_t end = std::min(head.find('>', at), head.size());
    std::string charset = CharsetAfter(std::string_view(head).substr(at, end - at), 0);
    if (!charset.empty()) return charset;
  }
  return {};
}

// The raw bytes between <title> and </title>, or empty when the page has no title.
std::string RawTitle(const std::string &html) {
  const std::string lower = AsciiLowered(std::string_view(html).substr(0, 64 * 1024));
  std::size_t at = lower.find("<title");
  while (at != std::string::npos && at + 6 < lower.size() && lower[at + 6] != '>' &&
         lower[at + 6] != ' ' && lower[at + 6] != '\t' && lower[at + 6] != '\n' &&
         lower[at + 6] != '\r')
    at = lower.find("<title", at + 6);
  if (at == std::string::npos) return {};
  const std::size_t open = lower.find('>', at);
  if (open == std::string::npos) return {};
  const std::size_t close = lower.find("</title", open);
  if (close == std::string::npos) return {};
  return html.substr(open + 1, close - open - 1);
}

// Title text as UTF-8 for the Subject header: converted from the page's charset, tags and line
// breaks gone, the usual entities decoded.
std::string TitleText(const std::string &html, const std::string &charset) {
  const std::string raw = RawTitle(html);
  if (raw.empty()) return {};
  std::string text;
  if (!charset.empty() && AsciiLowered(charset) != "utf-8") {
    gsize written = 0;
    if (gchar *converted = g_convert(raw.data(), static_cast<gssize>(raw.size()), "UTF-8",
                                     g_mime_charset_iconv_name(charset.c_str()), nullptr, &written,
                                     nullptr)) {
      text.assign(converted, written);
      g_free(converted);
    }
  }
  if (text.empty()) {
    if (g_utf8_validate(raw.data(), static_cast<gssize>(raw.size()), nullptr)) {
      text = raw;
    } else if (gchar *latin = g_convert(raw.data(), static_cast<gssize>(raw.size()), "UTF-8",
                                        "WINDOWS-1252", nullptr, nullptr, nullptr)) {
      text = latin;
      g_free(latin);
    }
  }
  return std::string(Trimmed(StripHTMLTags(text)));
}

// Quoted-printable that keeps every byte: CR and LF are escaped rather than written as line
// breaks, since a decoder turns a hard line break into whatever line ending it likes; each escaped
// LF is followed by a soft break so that the page's lines stay lines in the file. Lines are at
// most 76 characters; the text ends in a soft break, so the line break before the next boundary
// adds nothing.
std::string QuotedPrintable(const std::string &bytes) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string out;
  out.reserve(bytes.size() + bytes.size() / 8 + 16);
  std::size_t column = 0;
  const auto softBreak = [&] {
    out += "=\n";
    column = 0;
  };
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    const auto c = static_cast<unsigned char>(bytes[i]);
    // A line starting with "From " or "." can be mangled by mail software on the way.
    const bool riskyStart =
        column == 0 && (c == '.' || (c == 'F' && bytes.compare(i, 5, "From ") == 0));
    const bool literal = !riskyStart && ((c >= 33 && c <= 126 && c != '=') || c == ' ' || c == '\t');
    const std::size_t width = literal ? 1 : 3;
    if (column + width > 75) softBreak();
    if (literal) {
      out.push_back(static_cast<char>(c));
    } else {
      out.push_back('=');
      out.push_back(kHex[c >> 4]);
      out.push_back(kHex[c & 15]);
    }
    column += width;
    if (c == '\n' || (c == '\r' && (i + 1 == bytes.size() || bytes[i + 1] != '\n'))) softBreak();
  }
  if (column > 0) {
    // A blank at the very end of a line would be lost in transport.
    const char last = out.back();
    if (last == ' ' || last == '\t') {
      out.pop_back();
      out += last == ' ' ? "=20" : "=09";
    }
    out += "=\n";
  }
  return out;
}

// A MIME token: printable ASCII without blanks or the characters that delimit header values.
bool IsMimeToken(std::string_view text) {
  constexpr std::string_view kSpecials = "()<>@,;:\\\"/[]?=";
  return !text.empty() && std::all_of(text.begin(), text.end(), [&](char c) {
    return c > 32 && c < 127 && kSpecials.find(c) == std::string_view::npos;
  });
}

// The server's media type when it is a well-formed type/subtype, else text/html: the value goes
// into the archive's own headers.
std::string MediaTypeOf(const std::string &contentType) {
  std::string type = AsciiLowered(Trimmed(std::string_view(contentType).substr(0, contentType.find(';'))));
  const std::size_t slash = type.find('/');
  if (slash == std::string::npos || !IsMimeToken(std::string_view(type).substr(0, slash)) ||
      !IsMimeToken(std::string_view(type).substr(slash + 1)))
    return "text/html";
  return type;
}

// Header values must be ASCII; an address typed with other characters is sent percent-encoded
// anyway.
std::string HeaderSafe(const std::string &address) {
  return PercentEncode(address, PercentKept::kPrintable);
}

}  // namespace

std::string BuildMhtMessage(const std::string &address, const std::string &html,
                            const std::string &contentType) {
  InitGMimeOnce();
  const std::string location = HeaderSafe(address);
  const std::string mediaType = MediaTypeOf(contentType);
  std::string charset = CharsetAfter(contentType, 0);
  if (charset.empty()) charset = MetaCharset(html);

  GPtr<GMimeMessage> message(g_mime_message_new(TRUE));
  GMimeObject *const top = GMIME_OBJECT(message.get());
  // The form Windows' own archives use; not a mailbox, so it goes in as it is.
  g_mime_object_set_header(top, "From", "x", nullptr);
  g_mime_header_set_raw_value(
      g_mime_header_list_get_header(g_mime_object_get_header_list(top), "From"),
      " <Saved by Trawlix>\n");
  const std::string title = TitleText(html, charset);
  if (!title.empty()) g_mime_message_set_subject(message.get(), title.c_str(), "utf-8");
  GDateTime *now = g_date_time_new_now_local();
  g_mime_message_set_date(message.get(), now);
  g_date_time_unref(now);
  // Chromium opens an archive only when this header names the page.
  g_mime_object_set_header(top, "Snapshot-Content-Location", location.c_str(), nullptr);

  GPtr<GMimeMultipart> related(g_mime_multipart_new_with_subtype("related"));
  g_mime_object_set_content_type_parameter(GMIME_OBJECT(related.get()), "type", mediaType.c_str());

  const std::size_t slash = mediaType.find('/');
  GPtr<GMimePart> page(g_mime_part_new_with_type(mediaType.substr(0, slash).c_str(),
                                                 mediaType.substr(slash + 1).c_str()));
  if (!charset.empty())
    g_mime_object_set_content_type_parameter(GMIME_OBJECT(page.get()), "charset", charset.c_str());
  const std::string encoded = QuotedPrintable(html);
  GPtr<GMimeStream> stream(g_mime_stream_mem_new_with_buffer(encoded.data(), encoded.size()));
  GPtr<GMimeDataWrapper> content(
      g_mime_data_wrapper_new_with_stream(stream.get(), GMIME_CONTENT_ENCODING_QUOTEDPRINTABLE));
  g_mime_part_set_content(page.get(), content.get());
  g_mime_part_set_content_encoding(page.get(), GMIME_CONTENT_ENCODING_QUOTEDPRINTABLE);
  g_mime_part_set_content_location(page.get(), location.c_str());
  g_mime_multipart_add(related.get(), GMIME_OBJECT(page.get()));
  g_mime_message_set_mime_part(message.get(), GMIME_OBJECT(related.get()));

  GMimeFormatOptions *format = g_mime_format_options_new();
  g_mime_format_options_set_newline_format(format, GMIME_NEWLINE_FORMAT_DOS);
  GPtr<GMimeStream> out(g_mime_stream_mem_new());
  const gssize written = g_mime_object_write_to_stream(top, format, out.get());
  g_mime_format_options_free(format);
  if (written < 0) throw MhtError("The web archive of " + address + " could not be composed");
  const GByteArray *bytes = g_mime_stream_mem_get_byte_array(GMIME_STREAM_MEM(out.get()));
  return std::string(reinterpret_cast<const char *>(bytes->data), bytes->len);
}

void SaveAddressAsMht(const std::string &address, const std::string &path) {
  FetchResult page;
  std::string fetchFrom = address;
  // A document of the user's own search service is fetched from wherever the service answers
  // now; the archive keeps the port-free address the pane showed.
  if (const std::optional<std::string> key = DocumentKey(address)) {
    const std::optional<OwnSearchService> service = OwnDocumentService();
    if (!service)
      throw MhtError("Cannot make a web archive of " + address +
                     ": it comes from Trawlix's local search service, which is not running now");
    fetchFrom = LocalServiceBase(*service) + ServiceDocumentTarget(*key);
  }
  if (IsFileAddress(address)) {
    page = ReadLocalPage(address);
  } else if (fetchFrom == address && !IsWebAddress(address)) {
    throw MhtError("Cannot make a web archive of " + (address.empty() ? "an empty address" : address) +
                   ": only http, https and file pages can be archived");
  } else {
    FetchOptions options;
    options.failOnHttpError = true;
    try {
      page = HttpGet(fetchFrom, options);
    } catch (const FetchError &e) {
      qCInfo(lcFailures, "Fetch of %s failed: %s", fetchFrom.c_str(), e.what());
      throw MhtError(e.what());
    }
    if (fetchFrom != address) page.effectiveUrl = address;
  }
  // Relative links in the page resolve against the address that finally answered.
  const std::string archive =
      BuildMhtMessage(page.effectiveUrl.empty() ? address : page.effectiveUrl, page.body,
                      page.contentType);
  try {
    WriteFileAtomically(path, archive);
  } catch (const FileError &e) {
    throw MhtError(e.what());
  }
}

}  // namespace trawlix
