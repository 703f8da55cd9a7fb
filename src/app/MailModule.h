#pragma once

#include <cstddef>

// Mail sending as a module that trawlix-cli loads only for its mail command: libcurl and GMime
// bring dozens of libraries whose loading would otherwise slow every start of the program.
extern "C" {

#define TRAWLIX_MAIL_MODULE "trawlix-mail.so"
#define TRAWLIX_MAIL_ENTRY "trawlix_send_mail"

// One mail to send; texts are UTF-8, none may be null.
struct TrawlixMailJob {
  const char *host;
  int port;
  int security;  // a MailSecurity value
  const char *user;
  const char *password;
  const char *from;
  const char *to;
  const char *cc;
  const char *subject;
  const char *body;
  const char *attachment;
};

using TrawlixMailStatus = void (*)(const char *line, void *user);

// Builds and sends the mail, reporting each status line. Returns 0 on success; otherwise 1 with
// the error's text, cut to fit and always terminated, in error.
using TrawlixSendMail = int (*)(const TrawlixMailJob *job, TrawlixMailStatus status, void *user,
                                char *error, std::size_t errorSize);

int trawlix_send_mail(const TrawlixMailJob *job, TrawlixMailStatus status, void *user, char *error,
                      std::size_t errorSize);
}
