#pragma once

#include <cstddef>
#include <stdexcept>
#include <string>
#include <vector>

namespace trawlix {

// A mail that could not be built or sent; what() is the text shown after "ERROR: ".
class MailError : public std::runtime_error {
public:
  using std::runtime_error::runtime_error;
};

// What the user typed in the mail window. Texts are UTF-8; To and CC hold comma-separated
// addresses, with or without display names.
struct MailDraft {
  std::string from;
  std::string to;
  std::string cc;
  std::string subject;
  std::string body;
  std::string attachment;  // a path; a file that does not exist is left out silently
};

// A message ready for the wire: the envelope and the bytes, lines ending in CR LF.
struct OutgoingMail {
  std::string sender;
  std::vector<std::string> recipients;  // To and CC together, in order
  std::string bytes;
  std::string attachedName;  // the attachment's file name, empty when none went in
};

// Mail servers commonly refuse messages much larger than this, and the whole message is held in
// memory while it is sent.
inline constexpr std::size_t kMaxAttachmentBytes = 25u * 1024u * 1024u;

// Builds the message afresh: From, all recipients in "To", the subject (a line break in it turns
// into a blank), a plain-text body, and the attachment under its bare file name. Addresses go
// through the MIME library's parser and non-ASCII texts are encoded for mail. Throws MailError
// for an address that does not parse, no recipient, or an attachment that is too large or
// cannot be read.
OutgoingMail BuildMail(const MailDraft &draft);

}  // namespace trawlix
