#pragma once

// The real trawlix-searchd over loopback for tests: a small corpus whose rankings, snippets and
// spellings are known, the service started on it, and raw HTTP exchanges. Header-only, so that
// the program's own tests can include it as "searchd/SearchdFixture.h" and link nothing more.

#include "support/Files.h"

#include <QProcess>
#include <QStringList>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <vector>

#ifndef TRAWLIX_SEARCHD_PATH
#error "TRAWLIX_SEARCHD_PATH must name the trawlix-searchd program"
#endif

namespace trawlix::test {

inline QStringList qArgs(const std::vector<std::string> &args) {
  QStringList out;
  for (const std::string &arg : args) out << QString::fromStdString(arg);
  return out;
}

// What one run of trawlix-searchd printed.
struct CommandResult {
  int exitCode = -1;
  std::string out;
  std::string err;
};

inline CommandResult RunSearchd(const std::vector<std::string> &args) {
  QProcess process;
  process.start(QString::fromUtf8(TRAWLIX_SEARCHD_PATH), qArgs(args));
  CommandResult result;
  if (!process.waitForStarted(10000) || !process.waitForFinished(120000)) return result;
  result.exitCode = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
  result.out = process.readAllStandardOutput().toStdString();
  result.err = process.readAllStandardError().toStdString();
  return result;
}

// Every byte but letters, digits and "-._~/" as %XX, as the service encodes addresses.
inline std::string PercentEncoded(const std::string &text) {
  std::string out;
  static constexpr char digits[] = "0123456789ABCDEF";
  for (const char ch : text) {
    const auto c = static_cast<unsigned char>(ch);
    if (std::isalnum(c) || c == '-' || c == '.' || c == '_' || c == '~' || c == '/') {
      out.push_back(ch);
    } else {
      out += '%';
      out += digits[c >> 4];
      out += digits[c & 15];
    }
  }
  return out;
}

// "file://" address of a local file, as the service writes it.
inline std::string FileUrl(const std::string &path) { return "file://" + PercentEncoded(path); }

// The address by which the service at base serves an indexed document the browser pane cannot
// show as a file (a compressed one, say).
inline std::string ServedUrl(const std::string &base, const std::string &fileUrl) {
  return base + "/doc?u=" + PercentEncoded(fileUrl);
}

// The fixture corpus, written fresh into a temporary folder:
//   zebra.html        title "Zebra migration", a description, "zebra" five times, "savanna" once
//   notes/zebra.txt   plain text, "zebra" once, "giraffe" once
//   giraffe.html      title "Giraffe facts", "giraffe" and "savanna" several times
//   tea.html          title "Brewing green tea", with a script, a style and a character reference
//   changelog.Debian.gz  gzip text about a "kangaroo" release
//   broken.gz         not gzip at all: skipped with a line on standard error
//   picture.png       binary: not a document, ignored without a word
//   many/pNN.txt      25 files with the word "common" (and "uncommon" in the first three)
class FixtureCorpus {
public:
  FixtureCorpus() {
    if (!dir_.isValid()) throw std::runtime_error("no temporary folder");
    namespace fs = std::filesystem;
    fs::create_directories(folder() + "/notes");
    fs::create_directories(folder() + "/many");
    write("zebra.html",
          "<!DOCTYPE html><html><head><title>Zebra migration</title>"
          "<meta name=\"description\" content=\"Herds crossing the plains\"></head><body>"
          "<h1>Zebra</h1><p>Every year the zebra herds move. A zebra walks far; zebra foals "
          "follow. The zebra is striped, and the savanna is wide. Zebra.</p></body></html>");
    write("notes/zebra.txt", "A note that names a zebra once and a giraffe once.\n");
    write("giraffe.html",
          "<html><head><title>Giraffe facts</title></head><body><p>The giraffe lives on the "
          "savanna. Savanna trees feed the giraffe; the savanna is its home. A giraffe is tall."
          "</p></body></html>");
    write("tea.html",
          "<html><head><title>Brewing green tea</title><style>.x{color:red}</style>"
          "<script>var secretscriptword = 1;</script></head><body><p>Green tea &amp; "
          "biscuits: brew the tea for two minutes, it's ready.</p><!-- hiddencomment --></body></html>");
    writeGzip("changelog.Debian.gz", "pkg (1.0) unstable\n  * kangaroo release\n");
    write("broken.gz", "this is not gzip data at all");
    write("picture.png", std::string("\x89PNG\r\n\x1a\n\0\0\0\rIHDR", 16));
    for (int i = 0; i < 25; ++i) {
      char name[32];
      std::snprintf(name, sizeof name, "many/p%02d.txt", i);
      write(name, std::string("common text number ") + std::to_string(i) +
                      (i < 3 ? " uncommon" : "") + "\n");
    }
  }

  std::string folder() const { return dir_.path().toStdString() + "/corpus"; }
  std::string db() const { return dir_.path().toStdString() + "/db"; }
  std::string path(const std::string &name) const { return folder() + "/" + name; }
  std::string url(const std::string &name) const { return FileUrl(path(name)); }

  void write(const std::string &name, const std::string &bytes) const {
    std::filesystem::create_directories(std::filesystem::path(path(name)).parent_path());
    writeBytes(path(name), bytes);
  }

  void writeGzip(const std::string &name, const std::string &text) const {
    write(name + ".plain", text);
    QProcess gzip;
    gzip.start(QStringLiteral("gzip"),
               {QStringLiteral("-nf"), QString::fromStdString(path(name + ".plain"))});
    gzip.waitForFinished(10000);
    std::filesystem::rename(path(name + ".plain.gz"), path(name));
  }

  // Indexes the corpus folder (or other sources) into db().
  CommandResult index(std::vector<std::string> sources = {}) const {
    if (sources.empty()) sources.push_back(folder());
    std::vector<std::string> args{"index", "--db", db()};
    args.insert(args.end(), sources.begin(), sources.end());
    return RunSearchd(args);
  }

private:
  QTemporaryDir dir_;
};

// `trawlix-searchd serve` on an ephemeral loopback port; stopped when destroyed.
class SearchdProcess {
public:
  explicit SearchdProcess(const std::string &db, const std::vector<std::string> &extra = {}) {
    std::vector<std::string> args{"serve", "--db", db, "--listen", "127.0.0.1:0"};
    args.insert(args.end(), extra.begin(), extra.end());
    process_.setProcessChannelMode(QProcess::SeparateChannels);
    process_.start(QString::fromUtf8(TRAWLIX_SEARCHD_PATH), qArgs(args));
    if (!process_.waitForStarted(10000)) throw std::runtime_error("trawlix-searchd did not start");
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (!process_.canReadLine() && std::chrono::steady_clock::now() < deadline)
      process_.waitForReadyRead(200);
    const std::string line = process_.readLine().trimmed().toStdString();
    const std::string prefix = "listening on ";
    if (line.rfind(prefix, 0) != 0)
      throw std::runtime_error("trawlix-searchd said: " + line +
                               process_.readAllStandardError().toStdString());
    base_ = line.substr(prefix.size());
    port_ = std::stoi(base_.substr(base_.rfind(':') + 1));
  }
  ~SearchdProcess() {
    process_.terminate();
    if (!process_.waitForFinished(5000)) process_.kill();
    process_.waitForFinished(5000);
  }
  SearchdProcess(const SearchdProcess &) = delete;
  SearchdProcess &operator=(const SearchdProcess &) = delete;

  int port() const { return port_; }
  std::string baseUrl() const { return base_; }  // "http://127.0.0.1:<port>"
  std::string endpoint() const { return base_ + "/search/beta2"; }
  QProcess &process() { return process_; }

private:
  QProcess process_;
  std::string base_;
  int port_ = 0;
};

// One HTTP answer, split.
struct HttpAnswer {
  int status = 0;
  std::string head;
  std::string body;
};

// A connected socket to 127.0.0.1:port, or -1.
inline int ConnectToLoopback(int port) {
  const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(static_cast<std::uint16_t>(port));
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (::connect(fd, reinterpret_cast<sockaddr *>(&address), sizeof address) != 0) {
    ::close(fd);
    return -1;
  }
  return fd;
}

// Sends bytes as they are to 127.0.0.1:port and reads the whole answer (the service closes);
// closeAfterSending: the client's side of the connection closes once the request is sent.
inline HttpAnswer HttpExchange(int port, const std::string &request,
                               bool closeAfterSending = false) {
  HttpAnswer answer;
  const int fd = ConnectToLoopback(port);
  if (fd < 0) return answer;
  for (std::size_t sent = 0; sent < request.size();) {
    const ssize_t n = ::send(fd, request.data() + sent, request.size() - sent, MSG_NOSIGNAL);
    if (n <= 0) break;
    sent += static_cast<std::size_t>(n);
  }
  if (closeAfterSending) ::shutdown(fd, SHUT_WR);
  std::string raw;
  char buffer[65536];
  for (;;) {
    pollfd p{fd, POLLIN, 0};
    if (::poll(&p, 1, 15000) != 1) break;
    const ssize_t n = ::recv(fd, buffer, sizeof buffer, 0);
    if (n <= 0) break;
    raw.append(buffer, static_cast<std::size_t>(n));
  }
  ::close(fd);
  const std::size_t split = raw.find("\r\n\r\n");
  if (raw.rfind("HTTP/1.1 ", 0) != 0 || split == std::string::npos) return answer;
  answer.status = std::stoi(raw.substr(9, 3));
  answer.head = raw.substr(0, split);
  answer.body = raw.substr(split + 4);
  return answer;
}

inline HttpAnswer HttpGet(int port, const std::string &target) {
  return HttpExchange(port, "GET " + target + " HTTP/1.1\r\nHost: 127.0.0.1:" +
                                std::to_string(port) + "\r\nConnection: close\r\n\r\n");
}

}  // namespace trawlix::test
