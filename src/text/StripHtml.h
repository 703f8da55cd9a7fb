#pragma once

#include <string>
#include <string_view>

namespace trawlix {

// Turns a piece of HTML (a result's title or snippet) into plain text, byte by byte: a NUL byte
// ends the text; everything from "<" to the next ">" goes, and so does any ">" outside a tag;
// outside a tag CR and LF count as spaces; a TAB or space is dropped when the byte after it is
// TAB, LF, CR or space, or when the text kept so far ends in a TAB or space. So words on either
// side of a tag or a line break stay apart by one blank: "the <b>GNU</b> General" gives
// "the GNU General", "end\r\nstart" gives "end start". Then "&quot;", "&apos;", "&gt;", "&lt;"
// and last "&amp;" are decoded, each once. No other entity is decoded.
std::string StripHTMLTags(std::string_view text);

// StripHTMLTags over a text that arrives in pieces (a large file read in blocks): the pieces
// fed one after the other give exactly what StripHTMLTags gives for the whole text.
class HtmlStripStream {
public:
  // Appends to out the plain text that this piece settles; a few bytes whose fate depends on
  // what follows (a blank, the start of an entity) are held back.
  void feed(std::string_view piece, std::string &out);
  // The end of the text: appends what was held back.
  void finish(std::string &out);
  // A NUL byte has ended the text; further pieces are ignored.
  bool ended() const { return ended_; }

private:
  bool inTag_ = false;
  bool ended_ = false;
  char pendingBlank_ = 0;  // a blank that ended the last piece, kept or dropped by the next byte
  bool endsInBlank_ = false;  // the text kept so far ends in a TAB or space
  std::string held_;       // stripped text not yet decoded: a possible entity start
  std::string work_;       // reused for each piece
};

}  // namespace trawlix
