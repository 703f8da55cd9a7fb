/*
 * Turns a MailDraft into an OutgoingMail: From, To and CC go through GMime's address parser into
 * the message's header lists, while the bare addresses are collected for the SMTP envelope. The
 * subject, date and Message-ID are set, and the body becomes a plain-text part, or a
 * multipart/mixed with a base64 attachment when the attachment file exists. The message is then
 * written into memory with CR LF line ends. GMime objects are held in GPtr, so each reference is
 * dropped when BuildMail leaves, also when it throws. InitGMimeOnce runs first, before any GMime
 * call.
 */
#include "platform/mail/MailMessage.h"

#include "platform/mail/GMimeSupport.h"
#include "text/TextLines.h"

#include <gmime/gmime.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <mutex>

namespace trawlix {

namespace {

// ParseAddresses refuses a whole field that contains CR or LF before it splits or parses anything.
bool HasLineBreak(const std::string &text) {
  return text.find_first_of("\r\n") != std::string::npos;
}

// A bare address as an SMTP server takes it: something@somewhere, no blanks or control bytes.
bool IsPlainAddress(const std::string &address) {
  // The last '@' splits local part from domain, as in DomainOf; text with no '@', "@x" and "a@"
  // are refused.
  const std::size_t at = address.rfind('@');
  if (at == std::string::npos || at == 0 || at + 1 == address.size()) return false;
  // Bytes up to and including space cover blanks, tabs and control bytes; '<' and '>' would clash
  // with the angle brackets SendSmtp puts around each address.
  for (const char c : address)
    if (static_cast<unsigned char>(c) <= ' ' || c == 0x7f || c == '<' || c == '>') return false;
  return true;
}

// Collects the mailboxes of list, groups flattened, checking each address.
void CollectMailboxes(InternetAddressList *list, InternetAddressList *into,
                      std::vector<std::string> &addresses) {
  const int count = internet_address_list_length(list);
  for (int i = 0; i < count; ++i) {
    InternetAddress *address = internet_address_list_get_address(list, i);
    // A group such as "Team: a@x, b@y;" adds its members, not itself, and nested groups are
    // flattened by recursion.
    if (INTERNET_ADDRESS_IS_GROUP(address)) {
      CollectMailboxes(internet_address_group_get_members(INTERNET_ADDRESS_GROUP(address)), into,
                       addresses);
      continue;
    }
    // A mailbox with no address reads as "", which fails IsPlainAddress, so the error names
    // nothing after the colon.
    const char *addr = internet_address_mailbox_get_addr(INTERNET_ADDRESS_MAILBOX(address));
    const std::string text = addr ? addr : "";
    if (!IsPlainAddress(text)) throw MailError("Not a mail address: " + text);
    addresses.push_back(text);
    internet_address_list_add(into, address);
  }
}

// The entries of comma-separated text; a comma inside a quoted name, a comment or angle brackets
// belongs to its entry.
std::vector<std::string> SplitEntries(const std::string &text) {
  // Starts with one empty entry, so empty text gives one empty entry, which ParseAddresses skips.
  // For "\"Doe, J\" <j@x>, k@y" the entries are "\"Doe, J\" <j@x>" and " k@y".
  std::vector<std::string> entries(1);
  bool quoted = false;
  int depth = 0;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    // Inside quotes a backslash keeps the next character with it, so \" does not end the quoted
    // name.
    if (quoted && c == '\\' && i + 1 < text.size()) {
      entries.back() += c;
      entries.back() += text[++i];
      continue;
    }
    if (c == '"') quoted = !quoted;
    // One depth counts parentheses and angle brackets together; a closing one with nothing open is
    // ignored, so depth never goes below zero.
    if (!quoted && (c == '(' || c == '<')) ++depth;
    if (!quoted && (c == ')' || c == '>') && depth > 0) --depth;
    if (c == ',' && !quoted && depth == 0) {
      entries.emplace_back();
      continue;
    }
    entries.back() += c;
  }
  return entries;
}

// Parses comma-separated addresses into into; empty entries are skipped, every other entry must
// be one or more mailboxes. Returns the bare addresses.
std::vector<std::string> ParseAddresses(const std::string &text, InternetAddressList *into) {
  if (HasLineBreak(text)) throw MailError("A mail address may not contain a line break: " + text);
  std::vector<std::string> addresses;
  for (const std::string &entry : SplitEntries(text)) {
    if (entry.find_first_not_of(" \t") == std::string::npos) continue;
    // A parse that returns null adds no address, so the check below throws for that entry.
    GPtr<InternetAddressList> list(internet_address_list_parse(nullptr, entry.c_str()));
    const std::size_t before = addresses.size();
    if (list) CollectMailboxes(list.get(), into, addresses);
    // An entry that yields no mailbox at all, such as an empty group, is an error rather than
    // skipped.
    if (addresses.size() == before) throw MailError("Not a mail address: " + entry);
  }
  return addresses;
}

GPtr<GMimeTextPart> BodyPart(const std::string &body) {
  GPtr<GMimeTextPart> part(g_mime_text_part_new_with_subtype("plain"));
  g_mime_text_part_set_text(part.get(), body.c_str());  // picks us-ascii or utf-8
  // The encoding is the best one under the 7-bit constraint, so non-ASCII UTF-8 text goes out
  // quoted-printable or base64 rather than as raw 8-bit bytes.
  g_mime_part_set_content_encoding(
      GMIME_PART(part.get()),
      g_mime_part_get_best_content_encoding(GMIME_PART(part.get()), GMIME_ENCODING_CONSTRAINT_7BIT));
  return part;
}

// The attachment, or nullptr when the file does not exist.
GPtr<GMimePart> AttachmentPart(const std::string &path, std::string &name) {
  std::error_code error;
  const std::filesystem::path file(path);
  // An empty path or anything that is not a regular file (missing, a folder) leaves the mail
  // without an attachment, and attachedName stays empty.
  if (path.empty() || !std::filesystem::is_regular_file(file, error)) return nullptr;
  const auto size = std::filesystem::file_size(file, error);
  if (error) throw MailError("Cannot read the attachment " + path + ": " + error.message());
  // Example: a 30 MB file is 31457280 bytes, above 26214400, and the text reads "is 30 MB ... at
  // most 25 MB"; the division truncates, so 25.9 MB shows as 25.
  if (size > kMaxAttachmentBytes)
    throw MailError("The attachment " + path + " is " + std::to_string(size / (1024 * 1024)) +
                    " MB; mail servers refuse messages that large (at most " +
                    std::to_string(kMaxAttachmentBytes / (1024 * 1024)) + " MB)");
  std::ifstream in(file, std::ios::binary);
  // The whole file is read into memory; a read that comes up short, for a file that shrank since
  // file_size, throws.
  std::string bytes(static_cast<std::size_t>(size), '\0');
  if (!in.read(bytes.data(), static_cast<std::streamsize>(bytes.size())))
    throw MailError("Cannot read the attachment " + path);

  name = file.filename().string();
  GPtr<GMimePart> part(g_mime_part_new_with_type("application", "octet-stream"));
  GPtr<GMimeStream> stream(g_mime_stream_mem_new_with_buffer(bytes.data(), bytes.size()));
  GPtr<GMimeDataWrapper> content(
      g_mime_data_wrapper_new_with_stream(stream.get(), GMIME_CONTENT_ENCODING_DEFAULT));
  g_mime_part_set_content(part.get(), content.get());
  g_mime_part_set_content_encoding(part.get(), GMIME_CONTENT_ENCODING_BASE64);
  g_mime_part_set_filename(part.get(), name.c_str());  // also sets the disposition
  g_mime_object_set_disposition(GMIME_OBJECT(part.get()), GMIME_DISPOSITION_ATTACHMENT);
  return part;
}

std::string DomainOf(const std::string &address) { return address.substr(address.rfind('@') + 1); }

}  // namespace

OutgoingMail BuildMail(const MailDraft &draft) {
  InitGMimeOnce();
  OutgoingMail mail;
  GPtr<GMimeMessage> message(g_mime_message_new(TRUE));

  // The From list of the message is filled here, so a From that parses to two mailboxes is already
  // in it when the throw below comes.
  const std::vector<std::string> senders =
      ParseAddresses(draft.from, g_mime_message_get_from(message.get()));
  // Example: "a@x, b@y" throws "Give one sender address"; an empty From throws "No sender
  // address".
  if (senders.size() != 1)
    throw MailError(senders.empty() ? "No sender address (From)"
                                    : "Give one sender address (From): " + draft.from);
  mail.sender = senders.front();
  // CC addresses go into the To header as well, with no Cc header of their own; recipients keeps
  // To first, then CC.
  InternetAddressList *to = g_mime_message_get_addresses(message.get(), GMIME_ADDRESS_TYPE_TO);
  for (const std::string *field : {&draft.to, &draft.cc})
    for (std::string &address : ParseAddresses(*field, to)) mail.recipients.push_back(address);
  if (mail.recipients.empty()) throw MailError("No recipient address (To)");

  // The subject is made one line before it is set, with utf-8 as the charset GMime encodes
  // non-ASCII text in.
  g_mime_message_set_subject(message.get(), ToOneLine(draft.subject).c_str(), "utf-8");
  GDateTime *now = g_date_time_new_now_local();
  g_mime_message_set_date(message.get(), now);
  g_date_time_unref(now);
  // The Message-ID takes its domain from the sender, which has passed IsPlainAddress, so it has an
  // '@' that is not its last byte.
  char *id = g_mime_utils_generate_message_id(DomainOf(mail.sender).c_str());
  g_mime_message_set_message_id(message.get(), id);
  g_free(id);

  GPtr<GMimeTextPart> body = BodyPart(draft.body);
  GPtr<GMimePart> attachment = AttachmentPart(draft.attachment, mail.attachedName);
  if (attachment) {
    GPtr<GMimeMultipart> mixed(g_mime_multipart_new_with_subtype("mixed"));
    // The body part comes first and the attachment after it.
    g_mime_multipart_add(mixed.get(), GMIME_OBJECT(body.get()));
    g_mime_multipart_add(mixed.get(), GMIME_OBJECT(attachment.get()));
    g_mime_message_set_mime_part(message.get(), GMIME_OBJECT(mixed.get()));
  } else {
    g_mime_message_set_mime_part(message.get(), GMIME_OBJECT(body.get()));
  }

  GMimeFormatOptions *format = g_mime_format_options_new();
  // DOS newline format gives the CR LF line ends that OutgoingMail::bytes promises.
  g_mime_format_options_set_newline_format(format, GMIME_NEWLINE_FORMAT_DOS);
  GPtr<GMimeStream> out(g_mime_stream_mem_new());
  const gssize written = g_mime_object_write_to_stream(GMIME_OBJECT(message.get()), format, out.get());
  g_mime_format_options_free(format);
  if (written < 0) throw MailError("The message could not be composed");
  const GByteArray *bytes = g_mime_stream_mem_get_byte_array(GMIME_STREAM_MEM(out.get()));
  // The byte array belongs to the memory stream; it is copied into mail.bytes before out drops the
  // stream.
  mail.bytes.assign(reinterpret_cast<const char *>(bytes->data), bytes->len);
  return mail;
}

}  // namespace trawlix
