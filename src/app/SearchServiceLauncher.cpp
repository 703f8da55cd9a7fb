#include "app/SearchServiceLauncher.h"

#include "platform/ServiceProof.h"
#include "platform/SettingsStore.h"

#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QStringList>

#include <sodium.h>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <thread>

namespace trawlix {

namespace {

constexpr const char *kServiceProgram = "trawlix-searchd";
constexpr const char *kDefaultSeed = "/usr/share/doc";
constexpr auto kStartTimeout = std::chrono::seconds(5);
constexpr int kStopMs = 3000;
constexpr int kProofMs = 1000;
constexpr std::size_t kSecretBytes = 32;

// A connected TCP socket to address:port, or -1 (within timeoutMs).
int connectTo(const std::string &address, int port, int timeoutMs) {
  sockaddr_in target{};
  target.sin_family = AF_INET;
  target.sin_port = htons(static_cast<std::uint16_t>(port));
  if (::inet_pton(AF_INET, address.c_str(), &target.sin_addr) != 1) return -1;
  const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
  if (fd < 0) return -1;
  bool connected = ::connect(fd, reinterpret_cast<sockaddr *>(&target), sizeof target) == 0;
  if (!connected && errno == EINPROGRESS) {
    pollfd p{fd, POLLOUT, 0};
    int error = 0;
    socklen_t length = sizeof error;
    connected = ::poll(&p, 1, timeoutMs) == 1 &&
                ::getsockopt(fd, SOL_SOCKET, SO_ERROR, &error, &length) == 0 && error == 0;
  }
  if (!connected) {
    ::close(fd);
    return -1;
  }
  return fd;
}

// The whole answer to one small HTTP GET, at most 4 kB, within the time left; empty on failure.
std::string fetchSmall(const std::string &address, int port, const std::string &target) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(kProofMs);
  const int fd = connectTo(address, port, kProofMs);
  if (fd < 0) return {};
  const std::string request = "GET " + target + " HTTP/1.1\r\nHost: " + address + ":" +
                              std::to_string(port) + "\r\nConnection: close\r\n\r\n";
  std::string answer;
  if (::send(fd, request.data(), request.size(), MSG_NOSIGNAL) ==
      static_cast<ssize_t>(request.size())) {
    char buffer[1024];
    while (answer.size() < 4096) {
      const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
          deadline - std::chrono::steady_clock::now());
      pollfd p{fd, POLLIN, 0};
      if (left.count() <= 0 || ::poll(&p, 1, static_cast<int>(left.count())) != 1) break;
      const ssize_t n = ::recv(fd, buffer, sizeof buffer, 0);
      if (n <= 0) break;
      answer.append(buffer, static_cast<std::size_t>(n));
    }
  }
  ::close(fd);
  return answer;
}

bool settingIsFalse(const std::optional<std::string> &value) {
  if (!value) return false;
  QString text = QString::fromStdString(*value).trimmed().toLower();
  return text == QLatin1String("false") || text == QLatin1String("0") ||
         text == QLatin1String("no") || text == QLatin1String("off");
}

}  // namespace

SearchServicePlan MakeSearchServicePlan(const std::string &program, const std::string &dataFolder,
                                        const std::string &address, int port,
                                        const std::string &seedFolder) {
  SearchServicePlan plan;
  plan.program = program;
  plan.address = address;
  plan.port = port;
  plan.logFile = dataFolder + "/searchd.log";
  plan.secretFile = dataFolder + "/searchd.secret";
  plan.arguments = {"serve", "--db", dataFolder + "/index", "--listen",
                    address + ":" + std::to_string(port), "--secret", plan.secretFile};
  if (!seedFolder.empty()) plan.arguments.insert(plan.arguments.end(), {"--seed", seedFolder});
  return plan;
}

std::optional<SearchServicePlan> PlanSearchService(const ServiceHosts &hosts,
                                                   const SettingsStore &settings,
                                                   const std::string &programFolder,
                                                   const std::string &dataFolder) {
  if (hosts.searchApi != ServiceHosts::kLocalService) return std::nullopt;
  if (settingIsFalse(settings.value("SearchService", "AutoStart"))) return std::nullopt;
  const std::string program = programFolder + "/" + kServiceProgram;
  if (!QFileInfo(QString::fromStdString(program)).isExecutable()) return std::nullopt;
  const std::string seed = settings.value("SearchService", "Seed").value_or(kDefaultSeed);
  const std::string local = ServiceHosts::kLocalService;
  const std::size_t colon = local.rfind(':');
  return MakeSearchServicePlan(program, dataFolder, local.substr(0, colon),
                               std::stoi(local.substr(colon + 1)), seed);
}

bool SomethingAnswers(const std::string &address, int port) {
  const int fd = connectTo(address, port, 300);
  if (fd < 0) return false;
  ::close(fd);
  return true;
}

bool EnsureServiceSecret(const std::string &path, std::string &error) {
  if (sodium_init() < 0) {
    error = "the cryptography library cannot start";
    return false;
  }
  const QString folder = QFileInfo(QString::fromStdString(path)).absolutePath();
  if (!QDir().mkpath(folder)) {
    error = "cannot make the folder " + folder.toStdString();
    return false;
  }
  QFile::setPermissions(folder, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
  struct stat info {};
  if (::lstat(path.c_str(), &info) == 0) {
    if (!S_ISREG(info.st_mode) || info.st_uid != ::geteuid()) {
      error = path + " is not a file of this user's";
      return false;
    }
    if ((info.st_mode & 077) != 0 && ::chmod(path.c_str(), 0600) != 0) {
      error = "cannot protect " + path + ": " + std::strerror(errno);
      return false;
    }
    return true;
  }
  // Written whole under a temporary name, then renamed: a secret is never seen half-made.
  unsigned char secret[kSecretBytes];
  randombytes_buf(secret, sizeof secret);
  char hex[2 * kSecretBytes + 1];
  sodium_bin2hex(hex, sizeof hex, secret, sizeof secret);
  sodium_memzero(secret, sizeof secret);
  const std::string temporary = path + ".new";
  ::unlink(temporary.c_str());
  const int fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
  bool written = fd >= 0 && ::write(fd, hex, 2 * kSecretBytes) == 2 * kSecretBytes;
  written = fd >= 0 && ::fsync(fd) == 0 && written;
  if (fd >= 0) written = ::close(fd) == 0 && written;
  sodium_memzero(hex, sizeof hex);
  if (!written || ::rename(temporary.c_str(), path.c_str()) != 0) {
    error = "cannot write " + path + ": " + std::strerror(errno);
    ::unlink(temporary.c_str());
    return false;
  }
  return true;
}

bool ServiceProvesItIsOurs(const std::string &address, int port, const std::string &secretFile) {
  if (sodium_init() < 0) return false;
  std::optional<std::string> secret = ReadServiceSecret(secretFile);
  if (!secret) return false;
  unsigned char random[16];
  randombytes_buf(random, sizeof random);
  char nonce[2 * sizeof random + 1];
  sodium_bin2hex(nonce, sizeof nonce, random, sizeof random);
  const std::string answer = fetchSmall(address, port, std::string("/identify?nonce=") + nonce);
  const std::string expected = ServiceProof(*secret, nonce);
  sodium_memzero(secret->data(), secret->size());
  const std::size_t split = answer.find("\r\n\r\n");
  if (!answer.starts_with("HTTP/1.1 200 ") || split == std::string::npos) return false;
  const std::string body = answer.substr(split + 4);
  return body.size() == expected.size() &&
         sodium_memcmp(body.data(), expected.data(), expected.size()) == 0;
}

SearchServiceLauncher::SearchServiceLauncher() = default;

SearchServiceLauncher::~SearchServiceLauncher() { stop(); }

bool SearchServiceLauncher::start(const SearchServicePlan &plan) {
  plan_ = plan;
  if (running() && ServiceProvesItIsOurs(address_, port_, plan.secretFile)) return true;
  stop();
  address_.clear();
  port_ = 0;
  std::string error;
  if (!EnsureServiceSecret(plan.secretFile, error)) return false;
  if (SomethingAnswers(plan.address, plan.port)) {
    if (ServiceProvesItIsOurs(plan.address, plan.port, plan.secretFile)) {
      address_ = plan.address;  // ours, started by another window of the program
      port_ = plan.port;
      return true;
    }
    // Someone else's: never sent a key or a query. Ours goes to a free port.
    return startChild(plan.address + ":0");
  }
  // The planned port may be taken between the look and the start: then a free one.
  return startChild(plan.address + ":" + std::to_string(plan.port)) ||
         startChild(plan.address + ":0");
}

std::string SearchServiceLauncher::hostAndPort() const {
  return port_ > 0 ? address_ + ":" + std::to_string(port_) : std::string();
}

std::optional<OwnSearchService> SearchServiceLauncher::ownService() const {
  if (port_ <= 0 || !plan_) return std::nullopt;
  return OwnSearchService{address_, port_, plan_->secretFile};
}

ServiceCheck SearchServiceLauncher::ensureServing() {
  ServiceCheck check;
  if (!plan_) {
    check.message = "The local search service is not set up to start.";
    return check;
  }
  if (port_ > 0 && ServiceProvesItIsOurs(address_, port_, plan_->secretFile)) {
    check.ok = true;
    return check;
  }
  const SearchServicePlan plan = *plan_;
  check.restarted = true;
  check.ok = start(plan);
  if (!check.ok)
    check.message = "The local search service stopped and could not be started again. Its "
                    "messages are in " + plan.logFile + ".";
  return check;
}

bool SearchServiceLauncher::startChild(const std::string &listen) {
  const SearchServicePlan &plan = *plan_;
  const QString logFile = QString::fromStdString(plan.logFile);
  if (!QDir().mkpath(QFileInfo(logFile).absolutePath())) return false;
  QFile::setPermissions(QFileInfo(logFile).absolutePath(),
                        QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
  process_ = std::make_unique<QProcess>();
  QStringList arguments;
  for (std::size_t i = 0; i < plan.arguments.size(); ++i) {
    const bool listenValue = i > 0 && plan.arguments[i - 1] == "--listen";
    arguments << QString::fromStdString(listenValue ? listen : plan.arguments[i]);
  }
  process_->setProgram(QString::fromStdString(plan.program));
  process_->setArguments(arguments);
  process_->setStandardInputFile(QProcess::nullDevice());
  // Its first line on standard output says where it listens; its messages (files it skipped,
  // say) would only clutter the program's terminal.
  process_->setStandardErrorFile(logFile, QIODevice::Append);
  process_->setChildProcessModifier([parent = ::getpid()] {
    // In the child, between fork and exec: only async-signal-safe calls.
    ::prctl(PR_SET_PDEATHSIG, SIGTERM);
    if (::getppid() != parent) ::_exit(1);  // the program died before the request took hold
  });
  process_->start();
  if (!process_->waitForStarted(5000)) {
    process_.reset();
    return false;
  }
  const auto deadline = std::chrono::steady_clock::now() + kStartTimeout;
  const std::string prefix = "listening on http://";
  while (!process_->canReadLine() && process_->state() == QProcess::Running &&
         std::chrono::steady_clock::now() < deadline)
    process_->waitForReadyRead(100);
  const std::string line = process_->readLine().trimmed().toStdString();
  const std::size_t colon = line.rfind(':');
  if (line.starts_with(prefix) && colon != std::string::npos && colon > prefix.size()) {
    address_ = line.substr(prefix.size(), colon - prefix.size());
    port_ = std::atoi(line.c_str() + colon + 1);
    if (port_ > 0 && ServiceProvesItIsOurs(address_, port_, plan.secretFile)) return true;
  }
  stop();
  address_.clear();
  port_ = 0;
  return false;
}

bool SearchServiceLauncher::running() const {
  return process_ && process_->state() != QProcess::NotRunning;
}

void SearchServiceLauncher::stop() {
  if (!process_) return;
  if (process_->state() != QProcess::NotRunning) {
    process_->terminate();
    if (!process_->waitForFinished(kStopMs)) {
      process_->kill();
      process_->waitForFinished(kStopMs);
    }
  }
  process_.reset();
}

}  // namespace trawlix
