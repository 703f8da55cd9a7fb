#include "text/StripHtml.h"

#include <array>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace trawlix {

namespace {

// Bytes that the tag pass cannot copy straight through when outside a tag.
enum : unsigned char { kPlain = 0, kLineBreak, kOpen, kClose, kBlank };

constexpr std::array<unsigned char, 256> MakeClasses() {
  std::array<unsigned char, 256> classes{};
  classes['\n'] = kLineBreak;
  classes['\r'] = kLineBreak;
  classes['<'] = kOpen;
  classes['>'] = kClose;
  classes['\t'] = kBlank;
  classes[' '] = kBlank;
  return classes;
}
constexpr std::array<unsigned char, 256> kClasses = MakeClasses();

// The bytes after a blank that make the blank go: another blank, or a line break, which counts
// as a blank itself.
constexpr bool DropsBlankBefore(char next) {
  return next == '\t' || next == '\n' || next == '\r' || next == ' ';
}

constexpr bool IsBlank(char c) { return c == ' ' || c == '\t'; }

// Copies bytes outside a tag from p to out up to the first one that cannot simply be copied: a
// line break, "<", ">", or a blank that the byte after it drops. A blank that is the last byte
// stops the copy too, since what follows it is not known here; so does a blank first byte when
// the result already ends in a blank. Advances p and out to it. Within the copy no blank follows
// a copied blank: a blank is copied only when the byte after it is no blank or line break.
//
// The vector loop stores sixteen bytes at a time, possibly a few past the stopping point: out
// never runs ahead of p's place in the input, and the output buffer is as long as the input, so
// those bytes land inside the buffer and are overwritten by what comes next.
void CopyToDecision(const char *&p, const char *const end, char *&out, bool afterBlank) {
  if (afterBlank && p < end && IsBlank(*p)) return;
#if defined(__SSE2__)
  const auto splat = [](char c) { return _mm_set1_epi8(c); };
  const __m128i lf = splat('\n'), cr = splat('\r'), open = splat('<'), close = splat('>');
  const __m128i space = splat(' '), tab = splat('\t');
  // The blank test looks one byte ahead, so stop 16 bytes short.
  while (end - p > 16) {
    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i *>(p));
    const __m128i n = _mm_loadu_si128(reinterpret_cast<const __m128i *>(p + 1));
    const __m128i nextDrops =
        _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi8(n, space), _mm_cmpeq_epi8(n, tab)),
                     _mm_or_si128(_mm_cmpeq_epi8(n, lf), _mm_cmpeq_epi8(n, cr)));
    const __m128i blank = _mm_or_si128(_mm_cmpeq_epi8(v, space), _mm_cmpeq_epi8(v, tab));
    const __m128i marks =
        _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi8(v, lf), _mm_cmpeq_epi8(v, cr)),
                     _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi8(v, open), _mm_cmpeq_epi8(v, close)),
                                  _mm_and_si128(blank, nextDrops)));
    _mm_storeu_si128(reinterpret_cast<__m128i *>(out), v);
    const int mask = _mm_movemask_epi8(marks);
    if (mask != 0) {
      const int stop = __builtin_ctz(static_cast<unsigned>(mask));
      p += stop;
      out += stop;
      return;
    }
    p += 16;
    out += 16;
  }
#endif
  for (; p < end; ++p) {
    const unsigned char kind = kClasses[static_cast<unsigned char>(*p)];
    if (kind == kBlank ? (p + 1 == end || DropsBlankBefore(p[1])) : kind != kPlain) return;
    *out++ = *p;
  }
}

// The ">" that ends a tag, or nullptr.
const char *FindClose(const char *p, const char *const end) {
#if defined(__SSE2__)
  // Most tags are short: look at sixteen bytes inline before handing over to memchr.
  if (end - p >= 16) {
    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i *>(p));
    const int mask = _mm_movemask_epi8(_mm_cmpeq_epi8(v, _mm_set1_epi8('>')));
    if (mask != 0) return p + __builtin_ctz(static_cast<unsigned>(mask));
    p += 16;
  }
#endif
  return static_cast<const char *>(std::memchr(p, '>', static_cast<std::size_t>(end - p)));
}

// The tag pass over [p, end): writes the kept bytes to out, which has room for end - p bytes,
// and returns the end of what it wrote. afterBlank: whether the result before out ends in a
// blank. A run of blanks and line breaks outside a tag leaves at most its last byte, as a space
// when it is a line break, and none when the result already ends in a blank. A run that reaches
// the end of the piece is kept when the text ends there; otherwise its byte is left in
// *pendingBlank for the next piece to decide.
char *StripTags(const char *p, const char *const end, char *const out0, bool &inTag,
                bool afterBlank, bool textEnds, char *pendingBlank) {
  char *out = out0;
  const auto endsInBlank = [&] { return out > out0 ? IsBlank(out[-1]) : afterBlank; };
  if (inTag && p < end) {
    const char *close = FindClose(p, end);
    if (!close) return out;
    p = close + 1;
    inTag = false;
  }
  while (p < end) {
    CopyToDecision(p, end, out, endsInBlank());
    if (p == end) break;
    switch (kClasses[static_cast<unsigned char>(*p)]) {
    case kBlank:
    case kLineBreak: {
      while (p + 1 < end && DropsBlankBefore(p[1])) ++p;
      const char kept = *p == '\n' || *p == '\r' ? ' ' : *p;
      ++p;
      if (endsInBlank()) break;
      if (p == end && !textEnds) *pendingBlank = kept;
      else *out++ = kept;
      break;
    }
    case kOpen: {
      // Inside a tag every byte goes, other "<" and line breaks included, up to the first ">".
      const char *close = FindClose(p + 1, end);
      if (!close) {
        inTag = true;
        return out;
      }
      p = close + 1;
      break;
    }
    default:  // a ">" outside any tag
      ++p;
      break;
    }
  }
  return out;
}

struct Entity {
  std::string_view name;
  char byte;
};
constexpr Entity kEntities[] = {
    {"&quot;", '"'}, {"&apos;", '\''}, {"&gt;", '>'}, {"&lt;", '<'}, {"&amp;", '&'}};
constexpr std::size_t kLongestEntity = 6;

// Decodes the five entities in place and returns the new end. Doing it in one left-to-right
// pass gives exactly what replacing each entity in turn over the whole text gives: every entity
// starts with its only "&" and ends with its only ";", so no two occurrences can overlap, and a
// decoded byte (a quote, apostrophe, "<", ">" or "&") can never become part of an entity that a
// later replacement would find; only "&amp;" yields "&", and it is replaced last. Hence
// "&amp;lt;" stays "&lt;".
char *DecodeEntities(char *begin, char *const end) {
  char *p = static_cast<char *>(std::memchr(begin, '&', static_cast<std::size_t>(end - begin)));
  if (!p) return end;
  char *out = p;
  while (p < end) {
    // Here *p is "&".
    const std::size_t left = static_cast<std::size_t>(end - p);
    const Entity *found = nullptr;
    // Every entity's second byte is one of four: a text thick with "&" is mostly passed here.
    if (left >= 4 && (p[1] == 'q' || p[1] == 'a' || p[1] == 'g' || p[1] == 'l')) {
      for (const Entity &entity : kEntities) {
        if (left >= entity.name.size() &&
            std::memcmp(p, entity.name.data(), entity.name.size()) == 0) {
          found = &entity;
          break;
        }
      }
    }
    if (found) {
      *out++ = found->byte;
      p += found->name.size();
    } else {
      *out++ = *p++;
    }
    if (p < end && *p == '&') continue;
    // Move the stretch up to the next "&" in one piece.
    char *next = static_cast<char *>(std::memchr(p, '&', static_cast<std::size_t>(end - p)));
    char *stop = next ? next : end;
    std::memmove(out, p, static_cast<std::size_t>(stop - p));
    out += stop - p;
    p = stop;
  }
  return out;
}

// Where a text that may go on should stop being decoded: at a last "&" whose bytes up to the
// end could still grow into an entity. An entity found before that "&" cannot reach past it.
std::size_t DecodableLength(std::string_view text) {
  const std::size_t from = text.size() > kLongestEntity ? text.size() - kLongestEntity + 1 : 0;
  const std::size_t amp = text.rfind('&');
  if (amp == std::string_view::npos || amp < from) return text.size();
  const std::string_view tail = text.substr(amp);
  for (const Entity &entity : kEntities)
    if (tail.size() < entity.name.size() && entity.name.substr(0, tail.size()) == tail) return amp;
  return text.size();
}

}  // namespace

std::string StripHTMLTags(std::string_view text) {
  if (text.empty()) return {};
  if (const void *nul = std::memchr(text.data(), '\0', text.size()))
    text = text.substr(0, static_cast<std::size_t>(static_cast<const char *>(nul) - text.data()));
  std::string result(text.size(), '\0');
  char *const begin = result.data();
  bool inTag = false;
  char *end =
      StripTags(text.data(), text.data() + text.size(), begin, inTag, false, true, nullptr);
  end = DecodeEntities(begin, end);
  result.resize(static_cast<std::size_t>(end - begin));
  return result;
}

void HtmlStripStream::feed(std::string_view piece, std::string &out) {
  if (ended_ || piece.empty()) return;
  const char *const nul = static_cast<const char *>(std::memchr(piece.data(), '\0', piece.size()));
  if (nul) piece = piece.substr(0, static_cast<std::size_t>(nul - piece.data()));

  // held_, then the blank left over from the last piece, then this piece stripped.
  work_.resize(held_.size() + 1 + piece.size());
  char *const begin = work_.data();
  std::memcpy(begin, held_.data(), held_.size());
  char *end = begin + held_.size();
  if (pendingBlank_) {
    if (piece.empty() || !DropsBlankBefore(piece.front())) *end++ = pendingBlank_;
    pendingBlank_ = 0;
  }
  const bool afterBlank = end > begin ? IsBlank(end[-1]) : endsInBlank_;
  end = StripTags(piece.data(), piece.data() + piece.size(), end, inTag_, afterBlank,
                  nul != nullptr, &pendingBlank_);
  if (end > begin) endsInBlank_ = IsBlank(end[-1]);

  const auto length = static_cast<std::size_t>(end - begin);
  const std::size_t keep = nul ? length : DecodableLength(std::string_view(begin, length));
  held_.assign(begin + keep, end);
  out.append(begin, DecodeEntities(begin, begin + keep));
  if (nul) {
    ended_ = true;
    held_.clear();
  }
}

void HtmlStripStream::finish(std::string &out) {
  if (ended_) return;
  ended_ = true;
  if (pendingBlank_) held_.push_back(pendingBlank_);
  pendingBlank_ = 0;
  char *const begin = held_.data();
  out.append(begin, DecodeEntities(begin, begin + held_.size()));
  held_.clear();
}

}  // namespace trawlix
