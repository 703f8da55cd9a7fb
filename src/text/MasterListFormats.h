#pragma once

#include "text/MasterListRow.h"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace trawlix {

// The formats the master list goes out in and comes back from, for reference managers and
// other browsers.
enum class ListFormat { Ris, CslJson, Bookmarks };

// The format named on a command line: "ris", "csl-json" or "bookmarks"; nullopt for others.
std::optional<ListFormat> ListFormatNamed(std::string_view name);
// The format a file name stands for by its ending: .ris, .json, .htm or .html (any case).
std::optional<ListFormat> ListFormatOfFileName(std::string_view fileName);

// The date of a moment (seconds since 1970) on the user's calendar: year, month 1-12, day 1-31.
struct CalendarDate {
  int year = 0;
  int month = 0;
  int day = 0;
};
CalendarDate LocalDateOf(std::int64_t seconds);

// The rows as a RIS file: one ELEC record per row with TI, UR, AB (the description, when there
// is one), Y2 and DA (the date it was added, when known) and ER; lines end in CR LF. A line break
// inside a text becomes a blank, since RIS fields are single lines.
std::string MasterListRis(const std::vector<MasterListRow> &rows);
// The rows as a CSL-JSON array of "webpage" items with title, URL, abstract and accessed as
// date-parts. Text is JSON-escaped; bytes that are not UTF-8 become U+FFFD.
std::string MasterListCslJson(const std::vector<MasterListRow> &rows);
// The rows as a Netscape bookmark file, as browsers import it: one bookmark per row with its
// ADD_DATE and its description as <DD>. Text and addresses are HTML-escaped.
std::string MasterListBookmarks(const std::vector<MasterListRow> &rows);
// The rows in the given format.
std::string MasterListExport(const std::vector<MasterListRow> &rows, ListFormat format);

// A file that cannot be imported; what() says why, for the user.
class ImportError : public std::runtime_error {
public:
  using std::runtime_error::runtime_error;
};

// What a file to import holds: the rows with title, address, description and (when the file
// says) the date added, in file order.
struct ImportedRows {
  std::vector<MasterListRow> rows;
  std::size_t skipped = 0;  // bookmarks whose address is no page (javascript:, place:, empty)
};

// Bounds that keep a hostile file from taking the program's memory or time.
inline constexpr std::size_t kMaxImportBytes = 64u << 20;
inline constexpr std::size_t kMaxImportRows = 100000;
inline constexpr int kMaxFolderDepth = 100;

// Reads a Netscape bookmark file (as Firefox and Chromium export it): folders are flattened into
// one list, a <DD> after a bookmark is its description. Throws ImportError for a file that is no
// bookmark file, ends inside a tag, nests folders deeper than kMaxFolderDepth or holds more than
// kMaxImportRows bookmarks. Linear in the size of the file.
ImportedRows ReadBookmarkFile(std::string_view bytes);
// Reads a RIS file: TI or T1 is the title, UR the address, AB or N2 the description, Y2 or DA
// the date accessed. Throws ImportError, naming the line, for a line outside a record that is no
// RIS, a record without ER, or more than kMaxImportRows records.
ImportedRows ReadRisFile(std::string_view bytes);
// Reads a bookmark file or a RIS file, whichever the bytes are. Throws ImportError.
ImportedRows ReadListFile(std::string_view bytes);

}  // namespace trawlix
