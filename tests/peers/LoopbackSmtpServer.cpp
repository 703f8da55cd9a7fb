/*
 * Starts an external Python SMTP peer as a child process and reads back what it received; it also
 * takes raw messages apart with GMime. The constructor passes the options as command-line flags,
 * then learns the port from a "PORT n" line the peer prints on its standard output. The peer
 * writes each message into the temporary folder as a .eml file with a same-named .env file holding
 * the envelope, and received() pairs them again. ParseMail is independent of the server and works
 * on any raw message text.
 */
#include "peers/LoopbackSmtpServer.h"

#include "platform/files/TextFile.h"

// GMime first: glib names a member "signals", which Qt makes a keyword.
#include <gmime/gmime.h>

#include <QDir>
#include <QProcess>
#include <QTemporaryDir>

#include <netinet/in.h>
#include <stdexcept>
#include <sys/socket.h>
#include <unistd.h>

namespace trawlix::test {

namespace {

// Returns empty when the file cannot be opened, so a message without its .env file gets an empty
// sender and no recipients.
std::string ReadAll(const std::string &path) {
  QFile file(QString::fromStdString(path));
  if (!file.open(QIODevice::ReadOnly)) return {};
  return file.readAll().toStdString();
}

// Keeps only mailbox entries, in list order; group entries are skipped, and a null list gives an
// empty vector.
std::vector<std::string> Addresses(InternetAddressList *list) {
  std::vector<std::string> out;
  for (int i = 0; list && i < internet_address_list_length(list); ++i) {
    InternetAddress *a = internet_address_list_get_address(list, i);
    if (INTERNET_ADDRESS_IS_MAILBOX(a))
      out.emplace_back(internet_address_mailbox_get_addr(INTERNET_ADDRESS_MAILBOX(a)));
  }
  return out;
}

// Writing through the data wrapper undoes the transfer encoding, so a base64 attachment comes back
// as its raw bytes. The memory stream owns the byte array, which is why the text is copied out
// before the unref.
std::string Decoded(GMimePart *part) {
  GMimeDataWrapper *content = g_mime_part_get_content(part);
  GMimeStream *out = g_mime_stream_mem_new();
  g_mime_data_wrapper_write_to_stream(content, out);
  const GByteArray *bytes = g_mime_stream_mem_get_byte_array(GMIME_STREAM_MEM(out));
  std::string text(reinterpret_cast<const char *>(bytes->data), bytes->len);
  g_object_unref(out);
  return text;
}

// Called by g_mime_message_foreach for each object in the tree; containers are skipped. Any part
// marked as attachment is collected with an empty name when it has none; any other text part
// becomes the body, so with several text parts the last one visited wins.
void Collect(GMimeObject *, GMimeObject *part, gpointer user) {
  auto *mail = static_cast<ParsedMail *>(user);
  if (!GMIME_IS_PART(part)) return;
  if (g_mime_part_is_attachment(GMIME_PART(part))) {
    const char *name = g_mime_part_get_filename(GMIME_PART(part));
    mail->attachments.push_back({name ? name : "", Decoded(GMIME_PART(part))});
  } else if (GMIME_IS_TEXT_PART(part)) {
    // The returned text is UTF-8 and newly allocated, so it is freed once copied.
    char *text = g_mime_text_part_get_text(GMIME_TEXT_PART(part));
    mail->body = text ? text : "";
    g_free(text);
  }
}

}  // namespace

// A message that cannot be parsed yields a ParsedMail with every field empty.
ParsedMail ParseMail(const std::string &data) {
  g_mime_init();
  ParsedMail mail;
  GMimeStream *stream = g_mime_stream_mem_new_with_buffer(data.data(), data.size());
  GMimeParser *parser = g_mime_parser_new_with_stream(stream);
  GMimeMessage *message = g_mime_parser_construct_message(parser, nullptr);
  // Only the message is used from here on, so parser and stream are released at once.
  g_object_unref(parser);
  g_object_unref(stream);
  if (!message) return mail;
  InternetAddressList *from = g_mime_message_get_from(message);
  // FALSE asks for the readable form rather than the header encoding, which is what makes the From
  // field decoded.
  char *fromText = internet_address_list_to_string(from, nullptr, FALSE);
  mail.from = fromText ? fromText : "";
  g_free(fromText);
  mail.to = Addresses(g_mime_message_get_addresses(message, GMIME_ADDRESS_TYPE_TO));
  mail.cc = Addresses(g_mime_message_get_addresses(message, GMIME_ADDRESS_TYPE_CC));
  const char *subject = g_mime_message_get_subject(message);
  mail.subject = subject ? subject : "";
  GMimeHeaderList *headers = g_mime_object_get_header_list(GMIME_OBJECT(message));
  // Names only, top level only, in order and with repeats kept.
  for (int i = 0; i < g_mime_header_list_get_count(headers); ++i)
    mail.headerNames.emplace_back(g_mime_header_get_name(g_mime_header_list_get_header_at(headers, i)));
  g_mime_message_foreach(message, &Collect, &mail);
  g_object_unref(message);
  return mail;
}

LoopbackSmtpServer::LoopbackSmtpServer() : LoopbackSmtpServer(Options{}) {}

LoopbackSmtpServer::LoopbackSmtpServer(const Options &options)
    : folder_(std::make_unique<QTemporaryDir>()), process_(std::make_unique<QProcess>()) {
  QStringList arguments{QStringLiteral(TRAWLIX_SMTP_PEER), QStringLiteral("--out"), folder_->path(),
                        QStringLiteral("--security"), QString::fromStdString(options.security),
                        QStringLiteral("--mode"), QString::fromStdString(options.mode)};
  // The login flags are sent only with a non-empty user; a password given without a user is
  // dropped.
  if (!options.user.empty())
    arguments << QStringLiteral("--user") << QString::fromStdString(options.user)
              << QStringLiteral("--password") << QString::fromStdString(options.password);
  // The peer's standard error goes straight to the test's, leaving standard output for the port
  // line alone.
  process_->setProcessChannelMode(QProcess::ForwardedErrorChannel);
  // Debian's aiosmtpd belongs to the system interpreter, whatever python3 comes first on PATH.
  process_->start(QStringLiteral("/usr/bin/python3"), arguments);
  if (!process_->waitForStarted(10'000)) throw std::runtime_error("cannot start the SMTP peer");
  QByteArray line;
  while (!line.contains('\n') && process_->waitForReadyRead(20'000)) line += process_->readLine();
  if (!line.startsWith("PORT ")) throw std::runtime_error("the SMTP peer did not start: " + line.toStdString());
  // "PORT 42113\n" gives 42113; text that is not a number gives 0.
  port_ = line.mid(5).trimmed().toInt();
}

LoopbackSmtpServer::~LoopbackSmtpServer() {
  // The process is stopped before the temporary folder, declared first, is destroyed with it.
  process_->kill();
  process_->waitForFinished(5000);
}

std::string LoopbackSmtpServer::certificate() const {
  // Only the path is built; whether the file exists is not checked.
  return folder_->filePath(QStringLiteral("cert.pem")).toStdString();
}

std::vector<ReceivedMail> LoopbackSmtpServer::received() const {
  std::vector<ReceivedMail> mails;
  const QStringList names =
      QDir(folder_->path()).entryList({QStringLiteral("*.eml")}, QDir::Files, QDir::Name);
  for (const QString &name : names) {
    // Drops the four-character ".eml" to find the matching ".env".
    const std::string base = folder_->filePath(name.chopped(4)).toStdString();
    ReceivedMail mail;
    const std::vector<std::string> envelope = SplitTextLines(ReadAll(base + ".env"));
    if (!envelope.empty()) {
      mail.sender = envelope.front();
      // The first envelope line is the sender and every later line a recipient.
      mail.recipients.assign(envelope.begin() + 1, envelope.end());
    }
    mail.data = ReadAll(base + ".eml");
    mails.push_back(std::move(mail));
  }
  return mails;
}


}  // namespace trawlix::test
