/*
 * Copies a C mail job into SMTP server settings and a draft, builds and sends the mail, and passes
 * each status line to the caller's callback. Any standard exception becomes return value 1, with
 * its text in the caller's buffer.
 */
#include "app/MailModule.h"

#include "platform/mail/MailMessage.h"
#include "platform/mail/SmtpClient.h"

#include <cstring>
#include <exception>

extern "C" __attribute__((visibility("default"))) int
trawlix_send_mail(const TrawlixMailJob *job, TrawlixMailStatus status, void *user, char *error,
                  std::size_t errorSize) {
  using namespace trawlix;
  try {
    SmtpServer server;
    server.host = job->host;
    server.port = job->port;
    server.security = static_cast<MailSecurity>(job->security);
    server.user = job->user;
    server.password = job->password;
    MailDraft draft{job->from, job->to, job->cc, job->subject, job->body, job->attachment};
    SendSmtp(server, BuildMail(draft), [&](const std::string &line) {
      if (status) status(line.c_str(), user);
    });
    return 0;
  } catch (const std::exception &e) {
    // Nothing may cross the module's edge as an exception.
    if (errorSize > 0) {
      // strncpy copies at most errorSize - 1 bytes and may leave no terminator, so the next line
      // always writes one.
      std::strncpy(error, e.what(), errorSize - 1);
      error[errorSize - 1] = '\0';
    }
    return 1;
  }
}
