/*
 * Encodes a page's stored record as a row of length-prefixed fields, builds the "Q" term that
 * names a page, and packs stored copies behind a one-byte kind marker. EncodeRecord and
 * DecodeRecord must keep the same field order: title, url, description, packed text, the text's
 * unpacked size, host, copy size. The text passes through PackCopy, so its unpacked size travels
 * beside it for UnpackCopy. Decoding fails as a whole on any truncated field or damaged text.
 */
#include "searchd/IndexLayout.h"

#include <sodium.h>
#include <zlib.h>

#include <cstdio>

namespace trawlix::searchd {

namespace {

constexpr std::size_t kMaxPlainIdBytes = 200;

// The do-while writes at least one byte, so zero becomes 0x00; 300 becomes 0xAC then 0x02.
void putLength(std::string &out, std::uint64_t n) {
  // Seven bits per byte, low first; the high bit says another byte follows.
  do {
    unsigned char byte = n & 0x7f;
    n >>= 7;
    if (n != 0) byte |= 0x80;
    out.push_back(static_cast<char>(byte));
  } while (n != 0);
}

// Reads at most ten bytes (shifts 0 to 63); input that ends mid-length or never clears the high
// bit fails.
bool getLength(std::string_view &in, std::uint64_t &n) {
  n = 0;
  for (int shift = 0; shift < 64; shift += 7) {
    if (in.empty()) return false;
    const auto byte = static_cast<unsigned char>(in.front());
    in.remove_prefix(1);
    n |= static_cast<std::uint64_t>(byte & 0x7f) << shift;
    if ((byte & 0x80) == 0) return true;
  }
  return false;
}

void putField(std::string &out, std::string_view field) {
  putLength(out, field.size());
  out.append(field);
}

bool getField(std::string_view &in, std::string &field) {
  std::uint64_t n = 0;
  // A length claiming more bytes than remain is rejected before the substring is taken.
  if (!getLength(in, n) || n > in.size()) return false;
  field.assign(in.substr(0, n));
  in.remove_prefix(n);
  return true;
}

// FNV-1a: stable across builds and platforms, unlike std::hash.
std::uint64_t fnv1a(std::string_view text) {
  std::uint64_t hash = 0xcbf29ce484222325ULL;
  for (const char c : text) {
    hash ^= static_cast<unsigned char>(c);
    hash *= 0x100000001b3ULL;
  }
  return hash;
}

}  // namespace

std::string EncodeRecord(const Record &record) {
  std::string out;
  out.reserve(record.title.size() + record.url.size() + record.description.size() +
              record.text.size() + record.host.size() + 16);
  putField(out, record.title);
  putField(out, record.url);
  putField(out, record.description);
  putField(out, PackCopy(record.text));
  putLength(out, record.text.size());
  putField(out, record.host);
  putLength(out, record.copyBytes);
  return out;
}

std::optional<Record> DecodeRecord(std::string_view data) {
  Record record;
  std::string packedText;
  std::uint64_t textBytes = 0;
  if (!getField(data, record.title) || !getField(data, record.url) ||
      !getField(data, record.description) || !getField(data, packedText) ||
      !getLength(data, textBytes) || !getField(data, record.host) ||
      !getLength(data, record.copyBytes))
    return std::nullopt;
  std::optional<std::string> text = UnpackCopy(packedText, textBytes);
  if (!text) return std::nullopt;
  record.text = std::move(*text);
  return record;
}

std::string IdTerm(std::string_view url) {
  std::string term = kIdPrefix;
  if (url.size() <= kMaxPlainIdBytes) {
    term.append(url);
    return term;
  }
  char hash[20];
  std::snprintf(hash, sizeof hash, "#%016llx", static_cast<unsigned long long>(fnv1a(url)));
  // Long addresses keep their first 180 bytes plus "#" and 16 hex digits, so the part after the
  // prefix is at most 197 bytes; two addresses sharing those 180 bytes differ only by the hash.
  term.append(url.substr(0, kMaxPlainIdBytes - 20));
  term.append(hash);
  return term;
}

bool IsVisitedPage(const Xapian::Document &document) {
  Xapian::TermIterator term = document.termlist_begin();
  // skip_to lands on the first term sorting at or after kVisitedTerm, so equality must still be
  // checked.
  term.skip_to(kVisitedTerm);
  return term != document.termlist_end() && *term == kVisitedTerm;
}

std::string CopyKey(std::string_view idTerm) { return "copy:" + std::string(idTerm); }

std::string PackCopy(std::string_view copy) {
  uLongf room = compressBound(copy.size());
  // Byte 0 is pre-filled with 'z'; the compressed form is kept only when strictly smaller than the
  // input, otherwise 'r' and the raw bytes are stored.
  std::string packed(1 + room, 'z');
  if (compress2(reinterpret_cast<Bytef *>(packed.data() + 1), &room,
                reinterpret_cast<const Bytef *>(copy.data()), copy.size(), Z_BEST_SPEED) == Z_OK &&
      room < copy.size()) {
    packed.resize(1 + room);
    return packed;
  }
  return "r" + std::string(copy);
}

std::optional<std::string> UnpackCopy(std::string_view packed, std::uint64_t size) {
  // An empty packed string stands for an empty copy.
  if (packed.empty()) return std::string();
  const char kind = packed.front();
  packed.remove_prefix(1);
  if (kind == 'r') return std::string(packed);
  // The size is capped before allocating, and the unpacked length must match it exactly.
  if (kind != 'z' || size > (1ULL << 32)) return std::nullopt;
  std::string copy(size, '\0');
  uLongf length = size;
  if (uncompress(reinterpret_cast<Bytef *>(copy.data()), &length,
                 reinterpret_cast<const Bytef *>(packed.data()), packed.size()) != Z_OK ||
      length != size)
    return std::nullopt;
  return copy;
}

std::string ContentHash(std::string_view bytes) {
  // crypto_generichash is unkeyed BLAKE2b here, cut to 16 bytes.
  unsigned char digest[16];
  crypto_generichash(digest, sizeof digest, reinterpret_cast<const unsigned char *>(bytes.data()),
                     bytes.size(), nullptr, 0);
  return std::string(reinterpret_cast<const char *>(digest), sizeof digest);
}

std::string CachedSize(std::uint64_t bytes) {
  // Rounds up: 1025 bytes gives 2k, 0 bytes gives 0k.
  return std::to_string((bytes + 1023) / 1024) + "k";
}

}  // namespace trawlix::searchd
