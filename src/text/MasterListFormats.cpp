#include "text/MasterListFormats.h"

#include "text/AsciiCase.h"
#include "text/HtmlEscape.h"
#include "text/MasterListHtml.h"

#include <cstdio>
#include <ctime>

namespace trawlix {

namespace {

std::string_view spaceTrimmed(std::string_view text) {
  while (!text.empty() && IsAsciiSpace(text.front())) text.remove_prefix(1);
  while (!text.empty() && IsAsciiSpace(text.back())) text.remove_suffix(1);
  return text;
}

std::string_view withoutBom(std::string_view bytes) {
  if (bytes.starts_with("\xEF\xBB\xBF")) bytes.remove_prefix(3);
  return bytes;
}

// The length of the well-formed UTF-8 sequence at text[i], or 0 when there is none.
std::size_t utf8Length(std::string_view text, std::size_t i) {
  const auto byte = [&](std::size_t k) { return static_cast<unsigned char>(text[k]); };
  const unsigned char b = byte(i);
  if (b < 0x80) return 1;
  std::size_t n = 0;
  unsigned low = 0x80, high = 0xBF;
  if (b >= 0xC2 && b <= 0xDF) n = 2;
  else if (b >= 0xE0 && b <= 0xEF) {
    n = 3;
    if (b == 0xE0) low = 0xA0;
    if (b == 0xED) high = 0x9F;
  } else if (b >= 0xF0 && b <= 0xF4) {
    n = 4;
    if (b == 0xF0) low = 0x90;
    if (b == 0xF4) high = 0x8F;
  } else {
    return 0;
  }
  if (i + n > text.size()) return 0;
  if (byte(i + 1) < low || byte(i + 1) > high) return 0;
  for (std::size_t k = 2; k < n; ++k)
    if (byte(i + k) < 0x80 || byte(i + k) > 0xBF) return 0;
  return n;
}

// JSON and the other formats are UTF-8: a byte that starts no character becomes U+FFFD.
std::string validUtf8(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size();) {
    const std::size_t n = utf8Length(text, i);
    if (n == 0) {
      out += "\xEF\xBF\xBD";
      ++i;
    } else {
      out.append(text.substr(i, n));
      i += n;
    }
  }
  return out;
}

// RIS fields are one line each: a line break would start a line that reads as a tag or as text.
std::string singleLine(std::string_view text) {
  std::string out = validUtf8(text);
  for (char &c : out)
    if (c == '\r' || c == '\n') c = ' ';
  return out;
}

std::string jsonString(std::string_view text) {
  static constexpr char kHex[] = "0123456789abcdef";
  std::string out = "\"";
  for (const char c : validUtf8(text)) {
    switch (c) {
    case '"': out += "\\\""; break;
    case '\\': out += "\\\\"; break;
    case '\n': out += "\\n"; break;
    case '\r': out += "\\r"; break;
    case '\t': out += "\\t"; break;
    default:
      if (static_cast<unsigned char>(c) < 0x20) {
        out += "\\u00";
        out.push_back(kHex[(c >> 4) & 0xf]);
        out.push_back(kHex[c & 0xf]);
      } else {
        out.push_back(c);
      }
    }
  }
  return out + '"';
}

// Text for a bookmark file: escaped, and line breaks kept as character references, since a
// reader takes a description to end where its line does.
std::string bookmarkText(std::string_view text) {
  std::string out;
  for (const char c : EscapeHtml(validUtf8(text))) {
    if (c == '\r')
      out += "&#13;";
    else if (c == '\n')
      out += "&#10;";
    else
      out.push_back(c);
  }
  return out;
}

std::string twoDigits(int n) {
  char text[8];
  std::snprintf(text, sizeof text, "%02d", n);
  return text;
}

// Days from 1970-01-01 to a date of the Gregorian calendar; a day past the month's end counts on
// into the next month, as mktime does.
std::int64_t daysFromCivil(int year, int month, int day) {
  const std::int64_t y = year - (month <= 2 ? 1 : 0);  // years counted from March
  const std::int64_t era = (y >= 0 ? y : y - 399) / 400;
  const std::int64_t yearOfEra = y - era * 400;
  const std::int64_t dayOfYear = (153 * (month > 2 ? month - 3 : month + 9) + 2) / 5 + day - 1;
  const std::int64_t dayOfEra = yearOfEra * 365 + yearOfEra / 4 - yearOfEra / 100 + dayOfYear;
  return era * 146097 + dayOfEra - 719468;
}

// The user's offset from UTC at a moment, in seconds.
std::int64_t utcOffsetAt(std::int64_t seconds) {
  const std::time_t t = static_cast<std::time_t>(seconds);
  std::tm tm{};
  return localtime_r(&t, &tm) ? tm.tm_gmtoff : 0;
}

// The moment at noon, the user's time, of a calendar date: it reads as that date again. Worked
// out from the calendar and the user's offset rather than with mktime, which looks at the time
// zone file again on every call: once for every record of a large import.
std::int64_t secondsAtNoon(int year, int month, int day) {
  if (year < 1900 || year > 9999 || month < 1 || month > 12 || day < 1 || day > 31) return 0;
  const std::int64_t utcNoon = daysFromCivil(year, month, day) * 86400 + 12 * 3600;
  const std::int64_t offset = utcOffsetAt(utcNoon);
  const std::int64_t guess = utcNoon - offset;
  // The offset at the moment itself decides, should the clocks change between the two.
  const std::int64_t atGuess = utcOffsetAt(guess);
  return atGuess == offset ? guess : utcNoon - atGuess;
}

// Leading decimal digits of text, at most `most` of them; -1 when there are none.
int leadingNumber(std::string_view &text, std::size_t most) {
  int value = 0;
  std::size_t n = 0;
  while (n < text.size() && n < most && text[n] >= '0' && text[n] <= '9')
    value = value * 10 + (text[n++] - '0');
  if (n == 0) return -1;
  text.remove_prefix(n);
  return value;
}

// A RIS date: "YYYY/MM/DD/other", "YYYY-MM-DD" or a year alone (taken as its first of January).
std::int64_t risDate(std::string_view text) {
  text = spaceTrimmed(text);
  const int year = leadingNumber(text, 4);
  int month = 1, day = 1;
  if (!text.empty() && (text.front() == '/' || text.front() == '-')) {
    text.remove_prefix(1);
    const int m = leadingNumber(text, 2);
    if (m > 0) month = m;
    if (!text.empty() && (text.front() == '/' || text.front() == '-')) {
      text.remove_prefix(1);
      const int d = leadingNumber(text, 2);
      if (d > 0) day = d;
    }
  }
  return secondsAtNoon(year, month, day);
}

// Decodes the character references of HTML text: the named ones browsers write, and numeric
// ones. Anything else stays as written.
std::string decodeHtml(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size();) {
    if (text[i] != '&') {
      out.push_back(text[i++]);
      continue;
    }
    // A reference is short: looking no further keeps a text of many "&" linear.
    const std::size_t near = text.substr(i, 12).find(';');
    const std::size_t semi = near == std::string_view::npos ? near : i + near;
    if (semi == std::string_view::npos) {
      out.push_back(text[i++]);
      continue;
    }
    const std::string_view name = text.substr(i + 1, semi - i - 1);
    std::uint32_t code = 0;
    bool known = true;
    if (name == "amp") code = '&';
    else if (name == "lt") code = '<';
    else if (name == "gt") code = '>';
    else if (name == "quot") code = '"';
    else if (name == "apos") code = '\'';
    else if (name == "nbsp") code = 0xA0;
    else if (name.size() > 1 && name[0] == '#') {
      const bool hex = name[1] == 'x' || name[1] == 'X';
      const std::string_view digits = name.substr(hex ? 2 : 1);
      known = !digits.empty();
      for (const char c : digits) {
        int v = -1;
        if (c >= '0' && c <= '9') v = c - '0';
        else if (hex && c >= 'a' && c <= 'f') v = c - 'a' + 10;
        else if (hex && c >= 'A' && c <= 'F') v = c - 'A' + 10;
        if (v < 0 || code > 0x10FFFF) {
          known = false;
          break;
        }
        code = code * (hex ? 16 : 10) + static_cast<std::uint32_t>(v);
      }
      if (code == 0 || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) known = false;
    } else {
      known = false;
    }
    if (!known) {
      out.push_back(text[i++]);
      continue;
    }
    if (code < 0x80) {
      out.push_back(static_cast<char>(code));
    } else if (code < 0x800) {
      out.push_back(static_cast<char>(0xC0 | (code >> 6)));
      out.push_back(static_cast<char>(0x80 | (code & 0x3F)));
    } else if (code < 0x10000) {
      out.push_back(static_cast<char>(0xE0 | (code >> 12)));
      out.push_back(static_cast<char>(0x80 | ((code >> 6) & 0x3F)));
      out.push_back(static_cast<char>(0x80 | (code & 0x3F)));
    } else {
      out.push_back(static_cast<char>(0xF0 | (code >> 18)));
      out.push_back(static_cast<char>(0x80 | ((code >> 12) & 0x3F)));
      out.push_back(static_cast<char>(0x80 | ((code >> 6) & 0x3F)));
      out.push_back(static_cast<char>(0x80 | (code & 0x3F)));
    }
    i = semi + 1;
  }
  return out;
}

// Addresses worth a row: pages, not scripts, browser-internal places or nothing.
bool pageAddress(std::string_view url) {
  return StartsWithNoCase(url, "http://") || StartsWithNoCase(url, "https://") ||
         StartsWithNoCase(url, "file://") || StartsWithNoCase(url, "ftp://");
}

void checkRowCount(const ImportedRows &imported) {
  if (imported.rows.size() >= kMaxImportRows)
    throw ImportError("The file holds more than " + std::to_string(kMaxImportRows) +
                      " pages, more than the master list takes at once");
}

// The attributes of a start tag's inside (after its name), by upper-cased name.
struct BookmarkAttributes {
  std::string href;
  std::int64_t added = 0;
};

BookmarkAttributes anchorAttributes(std::string_view inside) {
  BookmarkAttributes found;
  std::size_t i = 0;
  while (i < inside.size()) {
    while (i < inside.size() && (IsAsciiSpace(inside[i]) || inside[i] == '/')) ++i;
    const std::size_t nameStart = i;
    while (i < inside.size() && !IsAsciiSpace(inside[i]) && inside[i] != '=') ++i;
    const std::string_view name = inside.substr(nameStart, i - nameStart);
    while (i < inside.size() && IsAsciiSpace(inside[i])) ++i;
    std::string_view value;
    if (i < inside.size() && inside[i] == '=') {
      ++i;
      while (i < inside.size() && IsAsciiSpace(inside[i])) ++i;
      if (i < inside.size() && (inside[i] == '"' || inside[i] == '\'')) {
        const char quote = inside[i++];
        const std::size_t end = inside.find(quote, i);
        const std::size_t stop = end == std::string_view::npos ? inside.size() : end;
        value = inside.substr(i, stop - i);
        i = stop + 1;
      } else {
        const std::size_t start = i;
        while (i < inside.size() && !IsAsciiSpace(inside[i])) ++i;
        value = inside.substr(start, i - start);
      }
    }
    if (name.empty()) {
      ++i;
      continue;
    }
    if (StartsWithNoCase(name, "href") && name.size() == 4) {
      found.href = std::string(spaceTrimmed(decodeHtml(value)));
    } else if (StartsWithNoCase(name, "add_date") && name.size() == 8) {
      std::string_view digits = spaceTrimmed(value);
      std::int64_t seconds = 0;
      std::size_t n = 0;
      for (; n < digits.size() && n < 12 && digits[n] >= '0' && digits[n] <= '9'; ++n)
        seconds = seconds * 10 + (digits[n] - '0');
      found.added = n > 0 && n < 12 ? seconds : 0;
    }
  }
  return found;
}

// The next RIS line from pos, without its line break; pos moves past the break.
std::string_view nextLine(std::string_view bytes, std::size_t &pos) {
  const std::size_t start = pos;
  std::size_t end = start;
  while (end < bytes.size() && bytes[end] != '\r' && bytes[end] != '\n') ++end;
  pos = end;
  if (pos < bytes.size() && bytes[pos] == '\r') ++pos;
  if (pos < bytes.size() && bytes[pos] == '\n') ++pos;
  return bytes.substr(start, end - start);
}

// A RIS tag line "XY  - value": the tag, and the value after the dash.
bool risTagLine(std::string_view line, std::string_view &tag, std::string_view &value) {
  const auto upperOrDigit = [](char c) { return (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9'); };
  if (line.size() < 5 || !(line[0] >= 'A' && line[0] <= 'Z') || !upperOrDigit(line[1]) ||
      line[2] != ' ' || line[3] != ' ' || line[4] != '-')
    return false;
  if (line.size() > 5 && line[5] != ' ') return false;
  tag = line.substr(0, 2);
  value = line.size() > 6 ? line.substr(6) : std::string_view();
  return true;
}

}  // namespace

std::optional<ListFormat> ListFormatNamed(std::string_view name) {
  if (name == "ris") return ListFormat::Ris;
  if (name == "csl-json") return ListFormat::CslJson;
  if (name == "bookmarks") return ListFormat::Bookmarks;
  return std::nullopt;
}

std::optional<ListFormat> ListFormatOfFileName(std::string_view fileName) {
  if (EndsWithNoCase(fileName, ".ris")) return ListFormat::Ris;
  if (EndsWithNoCase(fileName, ".json")) return ListFormat::CslJson;
  if (EndsWithNoCase(fileName, ".htm") || EndsWithNoCase(fileName, ".html"))
    return ListFormat::Bookmarks;
  return std::nullopt;
}

CalendarDate LocalDateOf(std::int64_t seconds) {
  const std::time_t t = static_cast<std::time_t>(seconds);
  std::tm tm{};
  if (localtime_r(&t, &tm) == nullptr) return {};
  return {tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday};
}

std::string MasterListRis(const std::vector<MasterListRow> &rows) {
  std::string out;
  for (const MasterListRow &row : rows) {
    out += "TY  - ELEC\r\n";
    out += "TI  - " + singleLine(row.title) + "\r\n";
    out += "UR  - " + singleLine(row.url) + "\r\n";
    if (!spaceTrimmed(row.description).empty())
      out += "AB  - " + singleLine(row.description) + "\r\n";
    if (row.added > 0) {
      const CalendarDate date = LocalDateOf(row.added);
      const std::string text = std::to_string(date.year) + "/" + twoDigits(date.month) + "/" +
                               twoDigits(date.day) + "/";
      out += "Y2  - " + text + "\r\n";
      out += "DA  - " + text + "\r\n";
    }
    out += "ER  - \r\n\r\n";
  }
  return out;
}

std::string MasterListCslJson(const std::vector<MasterListRow> &rows) {
  if (rows.empty()) return "[]\n";
  std::string out = "[\n";
  for (std::size_t i = 0; i < rows.size(); ++i) {
    const MasterListRow &row = rows[i];
    out += "  {\n";
    out += "    \"id\": \"trawlix-" + std::to_string(i + 1) + "\",\n";
    out += "    \"type\": \"webpage\",\n";
    out += "    \"title\": " + jsonString(row.title) + ",\n";
    out += "    \"URL\": " + jsonString(row.url);
    if (!spaceTrimmed(row.description).empty())
      out += ",\n    \"abstract\": " + jsonString(row.description);
    if (row.added > 0) {
      const CalendarDate date = LocalDateOf(row.added);
      out += ",\n    \"accessed\": {\"date-parts\": [[" + std::to_string(date.year) + ", " +
             std::to_string(date.month) + ", " + std::to_string(date.day) + "]]}";
    }
    out += i + 1 < rows.size() ? "\n  },\n" : "\n  }\n";
  }
  return out + "]\n";
}

std::string MasterListBookmarks(const std::vector<MasterListRow> &rows) {
  std::string out =
      "<!DOCTYPE NETSCAPE-Bookmark-file-1>\n"
      "<!-- This is an automatically generated file.\n"
      "     It will be read and overwritten.\n"
      "     DO NOT EDIT! -->\n"
      "<META HTTP-EQUIV=\"Content-Type\" CONTENT=\"text/html; charset=UTF-8\">\n"
      "<TITLE>Bookmarks</TITLE>\n"
      "<H1>Bookmarks</H1>\n"
      "<DL><p>\n";
  for (const MasterListRow &row : rows) {
    out += "    <DT><A HREF=\"" + bookmarkText(row.url) + "\"";
    if (row.added > 0) out += " ADD_DATE=\"" + std::to_string(row.added) + "\"";
    out += ">" + bookmarkText(row.title) + "</A>\n";
    if (!row.description.empty()) out += "    <DD>" + bookmarkText(row.description) + "\n";
  }
  return out + "</DL><p>\n";
}

std::string MasterListExport(const std::vector<MasterListRow> &rows, ListFormat format) {
  switch (format) {
  case ListFormat::Ris: return MasterListRis(rows);
  case ListFormat::CslJson: return MasterListCslJson(rows);
  case ListFormat::Bookmarks: return MasterListBookmarks(rows);
  }
  return {};
}

ImportedRows ReadBookmarkFile(std::string_view bytes) {
  if (bytes.size() > kMaxImportBytes)
    throw ImportError("The file is larger than " + std::to_string(kMaxImportBytes >> 20) +
                      " MiB, too large to import");
  const std::string_view text = withoutBom(bytes);
  std::size_t pos = 0;
  while (pos < text.size() && IsAsciiSpace(text[pos])) ++pos;
  constexpr std::string_view kDoctype = "<!DOCTYPE NETSCAPE-Bookmark-file-1>";
  if (!StartsWithNoCase(text.substr(pos), kDoctype))
    throw ImportError("The file is not a bookmark file: it does not start with " +
                      std::string(kDoctype));
  pos += kDoctype.size();

  ImportedRows imported;
  int depth = 0;
  // Where the text that follows goes: a bookmark's title, the description of the bookmark just
  // read, or nowhere (folder names, headings, layout).
  enum class Into { Nothing, Title, Description } into = Into::Nothing;
  bool lastWasBookmark = false;    // a <DD> now describes the last row
  bool lastKept = false;           // that bookmark became a row (not skipped)
  std::string pending;             // the text being gathered
  const auto settle = [&] {
    if (into == Into::Title && lastKept) {
      imported.rows.back().title = std::string(spaceTrimmed(decodeHtml(pending)));
    } else if (into == Into::Description && lastKept) {
      imported.rows.back().description = std::string(spaceTrimmed(decodeHtml(pending)));
    }
    pending.clear();
    into = Into::Nothing;
  };

  while (pos < text.size()) {
    const std::size_t open = text.find('<', pos);
    const std::size_t textEnd = open == std::string_view::npos ? text.size() : open;
    if (into != Into::Nothing) pending.append(text.substr(pos, textEnd - pos));
    if (open == std::string_view::npos) break;
    pos = open;
    if (text.substr(pos).starts_with("<!--")) {
      const std::size_t end = text.find("-->", pos + 4);
      if (end == std::string_view::npos)
        throw ImportError("The bookmark file ends inside a comment");
      pos = end + 3;
      continue;
    }
    // The tag runs to its ">", past any ">" inside a quoted attribute.
    std::size_t i = pos + 1;
    char quote = 0;
    for (; i < text.size(); ++i) {
      const char c = text[i];
      if (quote != 0) {
        if (c == quote) quote = 0;
      } else if (c == '"' || c == '\'') {
        quote = c;
      } else if (c == '>') {
        break;
      }
    }
    if (i >= text.size()) throw ImportError("The bookmark file ends inside a tag");
    const std::string_view tag = text.substr(pos + 1, i - pos - 1);
    pos = i + 1;
    const bool closing = tag.starts_with('/');
    std::size_t nameEnd = closing ? 1 : 0;
    while (nameEnd < tag.size() && !IsAsciiSpace(tag[nameEnd]) && tag[nameEnd] != '>' &&
           tag[nameEnd] != '/')
      ++nameEnd;
    const std::string_view name = tag.substr(closing ? 1 : 0, nameEnd - (closing ? 1 : 0));
    const auto is = [&](std::string_view want) {
      return name.size() == want.size() && StartsWithNoCase(name, want);
    };

    if (!closing && is("A")) {
      settle();
      checkRowCount(imported);
      const BookmarkAttributes attributes = anchorAttributes(tag.substr(nameEnd));
      lastWasBookmark = true;
      lastKept = pageAddress(attributes.href);
      if (lastKept) {
        MasterListRow row;
        row.url = attributes.href;
        row.added = attributes.added;
        imported.rows.push_back(std::move(row));
      } else {
        ++imported.skipped;
      }
      into = Into::Title;
    } else if (closing && is("A")) {
      settle();
    } else if (!closing && is("DD")) {
      settle();
      if (lastWasBookmark) into = Into::Description;
      lastWasBookmark = false;
    } else if (is("DL")) {
      settle();
      lastWasBookmark = false;
      if (closing) {
        if (depth > 0) --depth;
      } else if (++depth > kMaxFolderDepth) {
        throw ImportError("The bookmark file nests folders more than " +
                          std::to_string(kMaxFolderDepth) + " deep");
      }
    } else if (is("DT") || is("H3") || is("H1") || is("HR")) {
      settle();
      lastWasBookmark = false;
    }
    // Any other tag (<p>, <META>, <TITLE>, inline markup in a text) leaves the text as it goes.
  }
  settle();
  return imported;
}

ImportedRows ReadRisFile(std::string_view bytes) {
  if (bytes.size() > kMaxImportBytes)
    throw ImportError("The file is larger than " + std::to_string(kMaxImportBytes >> 20) +
                      " MiB, too large to import");
  const std::string_view text = withoutBom(bytes);
  ImportedRows imported;
  std::optional<MasterListRow> record;
  std::string *lastField = nullptr;  // a line without a tag continues this field
  std::size_t pos = 0;
  std::size_t lineNumber = 0;
  while (pos < text.size()) {
    const std::string_view line = nextLine(text, pos);
    ++lineNumber;
    const std::string where = "line " + std::to_string(lineNumber);
    std::string_view tag, value;
    if (!risTagLine(line, tag, value)) {
      if (spaceTrimmed(line).empty()) continue;
      if (!record || lastField == nullptr)
        throw ImportError("The file is not a RIS file: " + where + " is no RIS field");
      *lastField += ' ';
      lastField->append(spaceTrimmed(line));
      continue;
    }
    value = spaceTrimmed(value);
    if (tag == "TY") {
      if (record) throw ImportError("The RIS file has a record without ER before " + where);
      checkRowCount(imported);
      record.emplace();
      lastField = nullptr;
      continue;
    }
    if (!record) throw ImportError("The RIS file has a field outside a record at " + where);
    lastField = nullptr;
    if (tag == "ER") {
      if (pageAddress(record->url))
        imported.rows.push_back(std::move(*record));
      else
        ++imported.skipped;
      record.reset();
    } else if ((tag == "TI" || tag == "T1") && record->title.empty()) {
      record->title = std::string(value);
      lastField = &record->title;
    } else if (tag == "UR" && record->url.empty()) {
      record->url = std::string(value);
    } else if ((tag == "AB" || tag == "N2") && record->description.empty()) {
      record->description = std::string(value);
      lastField = &record->description;
    } else if ((tag == "Y2" || tag == "DA") && record->added == 0) {
      record->added = risDate(value);
    }
  }
  if (record) throw ImportError("The RIS file ends inside a record: its last ER line is missing");
  return imported;
}

ImportedRows ReadListFile(std::string_view bytes) {
  std::string_view start = withoutBom(bytes);
  while (!start.empty() && IsAsciiSpace(start.front())) start.remove_prefix(1);
  if (StartsWithNoCase(start, "<!DOCTYPE NETSCAPE-Bookmark-file")) return ReadBookmarkFile(bytes);
  std::string_view tag, value;
  if (risTagLine(start.substr(0, start.find_first_of("\r\n")), tag, value) && tag == "TY")
    return ReadRisFile(bytes);
  throw ImportError("The file is neither a bookmark file nor a RIS file");
}

}  // namespace trawlix
