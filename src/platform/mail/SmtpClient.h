#pragma once

#include "platform/mail/MailMessage.h"
#include "platform/mail/MailSettings.h"

#include <atomic>
#include <chrono>
#include <functional>
#include <string>

namespace trawlix {

// Where and how a message is sent.
struct SmtpServer {
  std::string host;
  int port = 25;
  MailSecurity security = MailSecurity::None;
  std::string user;      // empty: no login
  std::string password;  // never shown, logged or put in a status line
  std::string caFile;    // certificates to trust instead of the system's; empty for the system's
  // The TCP connection to the server must be made within this time.
  std::chrono::milliseconds connectTimeout{1000};
  // Any reply of the server (the greeting too) and any stall while the message goes out.
  std::chrono::milliseconds replyTimeout{60'000};
};

// A line about the exchange as it happens: connecting, the server's replies, the client's
// commands (a login's secrets replaced by "****"), and kMailSent last when the server took the
// mail. Called on the sending thread.
using SmtpStatus = std::function<void(const std::string &)>;

// The last status line of a mail the server took.
inline constexpr const char *kMailSent = "Mail sent.";

// Sending stopped because the caller asked it to; the mail may not have gone out.
class MailCancelled : public MailError {
public:
  using MailError::MailError;
};

// Sends mail over SMTP through libcurl and closes the connection. Blocks; safe to call from any
// thread. Throws MailError with the reason, the server's last reply included when it refused.
// A login is only sent over a protected connection (STARTTLS or TLS), and the server's
// certificate is always checked. When cancel is given and becomes true, the exchange is broken
// off within a tenth of a second or so (a connection attempt under way ends first, within its
// time-out) and MailCancelled is thrown.
void SendSmtp(const SmtpServer &server, const OutgoingMail &mail, const SmtpStatus &status,
              const std::atomic<bool> *cancel = nullptr);

// Status texts as they reach the user: CR and LF end a line, AUTH exchanges are masked. Exposed so
// that the masking can be tested on its own. The state carries an AUTH exchange over lines.
class SmtpStatusFilter {
public:
  explicit SmtpStatusFilter(SmtpStatus out) : out_(std::move(out)) {}
  void text(const std::string &data);         // libcurl's own notes
  void fromServer(const std::string &data);   // replies
  void toServer(const std::string &data);     // commands
  // The last reply that refused something (4xx or 5xx), empty when none did.
  const std::string &lastRefusal() const { return lastRefusal_; }

private:
  void say(const std::string &line);
  SmtpStatus out_;
  bool inAuth_ = false;
  std::string lastRefusal_;
};

}  // namespace trawlix
