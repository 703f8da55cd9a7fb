#pragma once

// What the command line and the launcher tests share about the user's own search service: a
// stand-in for another account's program on a loopback port, and a home whose settings and data
// folders hold the service's secret, address record and an index over the searchd fixture
// corpus.

#include "platform/settings/SettingsStore.h"
#include "searchd/SearchdFixture.h"
#include "support/Files.h"

#include <QHash>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <filesystem>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

namespace trawlix::test {

// A listening socket on a loopback port (a free one unless port is given), closed when destroyed.
// listening() is false when the port is taken.
class Listener {
public:
  explicit Listener(int port = 0) {
    fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    const int yes = 1;
    ::setsockopt(fd_, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = htons(static_cast<std::uint16_t>(port));
    listening_ = ::bind(fd_, reinterpret_cast<sockaddr *>(&address), sizeof address) == 0 &&
                 ::listen(fd_, 16) == 0;
    socklen_t length = sizeof address;
    ::getsockname(fd_, reinterpret_cast<sockaddr *>(&address), &length);
    port_ = ntohs(address.sin_port);
  }
  ~Listener() { ::close(fd_); }
  Listener(const Listener &) = delete;
  Listener &operator=(const Listener &) = delete;
  bool listening() const { return listening_; }
  int port() const { return port_; }
  int fd() const { return fd_; }

private:
  int fd_ = -1;
  int port_ = 0;
  bool listening_ = false;
};

// Answers every request on a loopback port with a fixed HTTP answer and records what it was
// sent: a stand-in for another account's server on the service's port.
class Impostor {
public:
  explicit Impostor(std::string answer, int port = 0)
      : listener_(port), answer_(std::move(answer)) {
    if (listener_.listening()) thread_ = std::thread([this] { serve(); });
  }
  ~Impostor() {
    stop_ = true;
    ::shutdown(listener_.fd(), SHUT_RDWR);
    if (thread_.joinable()) thread_.join();
  }
  Impostor(const Impostor &) = delete;
  Impostor &operator=(const Impostor &) = delete;
  bool listening() const { return listener_.listening(); }
  int port() const { return listener_.port(); }
  std::string address() const { return "127.0.0.1:" + std::to_string(port()); }
  std::string received() {
    std::lock_guard lock(mutex_);
    return received_;
  }

  // An answer that claims anything: the most a program without the secret can do.
  static std::string claimsAnything() {
    return "HTTP/1.1 200 OK\r\nContent-Length: 64\r\nConnection: close\r\n\r\n" +
           std::string(64, 'a');
  }

private:
  void serve() {
    while (!stop_) {
      const int fd = ::accept(listener_.fd(), nullptr, nullptr);
      if (fd < 0) return;
      char buffer[4096];
      const ssize_t n = ::recv(fd, buffer, sizeof buffer, 0);
      {
        std::lock_guard lock(mutex_);
        if (n > 0) received_.append(buffer, static_cast<std::size_t>(n));
      }
      ::send(fd, answer_.data(), answer_.size(), MSG_NOSIGNAL);
      ::close(fd);
    }
  }

  Listener listener_;
  std::string answer_;
  std::atomic<bool> stop_{false};
  std::mutex mutex_;
  std::string received_;
  std::thread thread_;
};

// A user's home for trawlix-cli: settings in config/, the data folder in data/, the service's
// files in data/trawlix/searchd, and a key file. The service's index holds the fixture corpus,
// and it seeds nothing more, so what a search finds is known.
class OwnServiceHome {
public:
  OwnServiceHome() : settings_(home_.filePath(QStringLiteral("config/trawlix")).toStdString()) {
    std::filesystem::create_directories(folder());
    std::string error;
    EXPECT_TRUE(settings_.setValue("SearchService", "Seed", "", error)) << error;
    keyFile_ = home_.filePath(QStringLiteral("key.txt")).toStdString();
    writeBytes(keyFile_, std::string(kKey) + "\n");
    const CommandResult indexed = RunSearchd({"index", "--db", index(), corpus_.folder()});
    EXPECT_EQ(indexed.exitCode, 0) << indexed.err;
  }

  static constexpr const char *kKey = "own-service-key";

  // The environment trawlix-cli runs with: this home's settings and data folders.
  QString configHome() const { return home_.filePath(QStringLiteral("config")); }
  QHash<QString, QString> env() const {
    return {{QStringLiteral("XDG_DATA_HOME"), home_.filePath(QStringLiteral("data"))}};
  }
  std::string folder() const {
    return home_.filePath(QStringLiteral("data/trawlix/searchd")).toStdString();
  }
  std::string index() const { return folder() + "/index"; }
  std::string secretFile() const { return folder() + "/searchd.secret"; }
  std::string recordFile() const { return folder() + "/searchd.address"; }
  std::string keyFile() const { return keyFile_; }
  const FixtureCorpus &corpus() const { return corpus_; }

  void setting(const char *name, const char *value) {
    std::string error;
    ASSERT_TRUE(settings_.setValue("SearchService", name, value, error)) << error;
  }
  // The secret that a service of this user's proves it knows.
  void writeSecret() {
    writeBytes(secretFile(), std::string(64, '5'));
    ::chmod(secretFile().c_str(), 0600);
  }
  // Records that the service in use answers at address ("ADDRESS:PORT").
  void record(const std::string &address) { writeBytes(recordFile(), address + "\n"); }
  // A service of this user's over the index, on a free port.
  std::unique_ptr<SearchdProcess> serve() {
    writeSecret();
    return std::make_unique<SearchdProcess>(index(),
                                            std::vector<std::string>{"--secret", secretFile()});
  }

private:
  QTemporaryDir home_;
  SettingsStore settings_;
  FixtureCorpus corpus_;
  std::string keyFile_;
};

// Whether a process whose command line holds text still runs (a service left behind, say).
inline bool SomeProcessNames(const std::string &text) {
  for (const auto &entry : std::filesystem::directory_iterator("/proc")) {
    const std::string name = entry.path().filename().string();
    if (name.find_first_not_of("0123456789") != std::string::npos) continue;
    std::string line = readBytes(entry.path().string() + "/cmdline");
    for (char &c : line)
      if (c == '\0') c = ' ';
    if (line.find(text) != std::string::npos) return true;
  }
  return false;
}

}  // namespace trawlix::test
