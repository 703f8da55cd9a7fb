#pragma once

#include <memory>
#include <string>
#include <vector>

class QProcess;
class QTemporaryDir;

namespace trawlix::test {

// One message as the server received it.
struct ReceivedMail {
  std::string sender;                   // MAIL FROM
  std::vector<std::string> recipients;  // RCPT TO, in order
  std::string data;                     // as sent after DATA
};

// A message read back with the MIME library: headers decoded, parts taken apart.
struct ParsedMail {
  std::string from;                 // the From header, decoded
  std::vector<std::string> to;      // the bare addresses of the To header
  std::vector<std::string> cc;      // the bare addresses of a Cc header, if any
  std::string subject;              // decoded
  std::string body;                 // the text part, decoded to UTF-8
  struct Attachment {
    std::string name;
    std::string bytes;
  };
  std::vector<Attachment> attachments;
  std::vector<std::string> headerNames;  // of the top level, in order
};
ParsedMail ParseMail(const std::string &data);

// Debian's aiosmtpd on 127.0.0.1 and a free port, started for one test and stopped with it. The
// security, a login it requires, or a scripted misbehaviour are chosen at start; a throw-away
// certificate (its own trust anchor) is made for TLS.
class LoopbackSmtpServer {
public:
  struct Options {
    std::string security = "none";  // "none", "starttls" or "tls"
    std::string user;               // with a password: AUTH is required
    std::string password;
    std::string mode = "serve";     // or "close-mid-data", "long-greeting", "silent"
  };
  LoopbackSmtpServer();
  explicit LoopbackSmtpServer(const Options &options);  // throws std::runtime_error
  ~LoopbackSmtpServer();
  LoopbackSmtpServer(const LoopbackSmtpServer &) = delete;
  LoopbackSmtpServer &operator=(const LoopbackSmtpServer &) = delete;

  int port() const { return port_; }
  std::string certificate() const;  // the file to trust for TLS
  std::vector<ReceivedMail> received() const;

private:
  std::unique_ptr<QTemporaryDir> folder_;
  std::unique_ptr<QProcess> process_;
  int port_ = 0;
};


}  // namespace trawlix::test
