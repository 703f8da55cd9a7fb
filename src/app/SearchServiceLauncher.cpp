/*
 * Finds or starts the user's own local search service and, before using it, checks that whatever
 * answers knows the owner's secret. A plan says how to start the service. start() and find() reset
 * the launcher's state, then useAnswering() tries the recorded address and then the planned one.
 * If neither works, start() spawns a child through startChild(), which reads the listening address
 * from the child's first output line. The address record lets other windows and commands share one
 * service, and stop() removes the record only while it still names this launcher's child.
 * ensureServing() reuses the stored plan_, so it only reports a problem until start() or find()
 * has run.
 */
#include "app/SearchServiceLauncher.h"

#include "platform/wire/ServiceProof.h"
#include "platform/settings/SettingsStore.h"
#include "search/WebSources.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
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

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <thread>

namespace trawlix {

namespace {

constexpr const char *kServiceProgram = "trawlix-searchd";
constexpr const char *kDefaultSeed = "/usr/share/doc";
// How long startChild() waits for the child's first output line after the process has started.
constexpr auto kStartTimeout = std::chrono::seconds(5);
// Used for each wait, after terminate and again after kill, so stop() can take up to twice this
// long.
constexpr int kStopMs = 3000;
// Both the connect timeout and the overall deadline for getting the proof answer.
constexpr int kProofMs = 1000;
// The secret's length in bytes; the file stores it as 64 hex characters.
constexpr std::size_t kSecretBytes = 32;

// A connected TCP socket to address:port, or -1 (within timeoutMs).
int connectTo(const std::string &address, int port, int timeoutMs) {
  sockaddr_in target{};
  target.sin_family = AF_INET;
  target.sin_port = htons(static_cast<std::uint16_t>(port));
  // Only dotted IPv4 text is accepted, so no host name is ever resolved.
  if (::inet_pton(AF_INET, address.c_str(), &target.sin_addr) != 1) return -1;
  // Non-blocking, so connect cannot hang past timeoutMs; the socket returned stays non-blocking,
  // and fetchSmall polls before each recv.
  const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
  if (fd < 0) return -1;
  bool connected = ::connect(fd, reinterpret_cast<sockaddr *>(&target), sizeof target) == 0;
  // EINPROGRESS means the handshake is still going; becoming writable with SO_ERROR 0 means it
  // succeeded. Any other errno fails at once.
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
  // One deadline covers connect, send and read together, so a slow connect leaves less time for
  // the answer.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(kProofMs);
  const int fd = connectTo(address, port, kProofMs);
  if (fd < 0) return {};
  // Connection: close makes the service end its answer by closing, which the loop sees as recv
  // returning 0.
  const std::string request = "GET " + target + " HTTP/1.1\r\nHost: " + address + ":" +
                              std::to_string(port) + "\r\nConnection: close\r\n\r\n";
  std::string answer;
  // A partial send counts as failure and yields an empty answer.
  if (::send(fd, request.data(), request.size(), MSG_NOSIGNAL) ==
      static_cast<ssize_t>(request.size())) {
    char buffer[1024];
    // Stops once 4096 bytes or more are held; the last recv can add up to 1023 bytes beyond that.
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

// "ADDRESS:PORT" taken apart: an IPv4 address and a port from 1 to 65535; nullopt otherwise.
std::optional<std::pair<std::string, int>> splitHostAndPort(const std::string &text) {
  const std::size_t colon = text.rfind(':');
  if (colon == std::string::npos || colon + 1 == text.size() || text.size() - colon > 6)
    return std::nullopt;
  const std::string address = text.substr(0, colon);
  in_addr parsed{};
  if (::inet_pton(AF_INET, address.c_str(), &parsed) != 1) return std::nullopt;
  int port = 0;
  for (std::size_t i = colon + 1; i < text.size(); ++i) {
    // Signs and spaces are refused, so "+80" and " 80" both fail.
    if (text[i] < '0' || text[i] > '9') return std::nullopt;
    port = port * 10 + (text[i] - '0');
  }
  // Catches 0 and five-digit values above 65535, such as 99999.
  if (port < 1 || port > 65535) return std::nullopt;
  return std::make_pair(address, port);
}

// The first line of the address record, when it names an address; nullopt when there is none.
// Only the file itself counts, never what a link points at.
std::optional<std::string> readRecord(const std::string &path) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
  if (fd < 0) return std::nullopt;
  char buffer[128];
  // A single read of at most 128 bytes; nothing beyond that is looked at.
  const ssize_t n = ::read(fd, buffer, sizeof buffer);
  ::close(fd);
  if (n <= 0) return std::nullopt;
  std::string line(buffer, static_cast<std::size_t>(n));
  // Keeps the text before the first CR or LF; with neither, the whole read stays.
  line = line.substr(0, line.find_first_of("\r\n"));
  // Returns exactly the text that passed the check, so callers can split it again and dereference
  // the result without checking.
  if (!splitHostAndPort(line)) return std::nullopt;
  return line;
}

// Records hostAndPort, readable by its owner only, written whole under a temporary name and
// renamed, so a reader never sees half a record. Best effort: without a record the command line
// still tries the planned address and, failing that, starts a service of its own.
void writeRecord(const std::string &path, const std::string &hostAndPort) {
  std::string temporary = path + ".XXXXXX";
  // mkostemp fills in the six X's in place, so temporary afterwards holds the real name that
  // rename and unlink use.
  const int fd = ::mkostemp(temporary.data(), O_CLOEXEC);  // mode 0600
  if (fd < 0) return;
  const std::string line = hostAndPort + "\n";
  bool written = ::write(fd, line.data(), line.size()) == static_cast<ssize_t>(line.size());
  // close is checked as well, since a write error can surface only there; on any failure the
  // existing record stays as it was.
  written = ::close(fd) == 0 && written;
  // rename replaces the record in one step; on failure the temporary is removed so no stray files
  // are left behind.
  if (!written || ::rename(temporary.c_str(), path.c_str()) != 0) ::unlink(temporary.c_str());
}

// Whether the program starts its own search service when none answers (unless set false).
const SettingValue<bool> kAutoStart{"SearchService", "AutoStart", true};

}  // namespace

// startChild later replaces only the value after --listen, so that pair must stay adjacent in this
// list.
SearchServicePlan MakeSearchServicePlan(const std::string &program, const std::string &dataFolder,
                                        const std::string &address, int port,
                                        const std::string &seedFolder,
                                        const std::vector<std::string> &webSources) {
  SearchServicePlan plan;
  plan.program = program;
  plan.address = address;
  plan.port = port;
  plan.logFile = dataFolder + "/searchd.log";
  plan.secretFile = dataFolder + "/searchd.secret";
  plan.addressFile = dataFolder + "/searchd.address";
  plan.arguments = {"serve", "--db", dataFolder + "/index", "--listen",
                    address + ":" + std::to_string(port), "--secret", plan.secretFile};
  // An empty seed adds no --seed pair, and no folder is indexed.
  if (!seedFolder.empty()) plan.arguments.insert(plan.arguments.end(), {"--seed", seedFolder});
  // One --web pair per source, in the order given.
  for (const std::string &source : webSources)
    plan.arguments.insert(plan.arguments.end(), {"--web", source});
  return plan;
}

std::optional<SearchServicePlan> PlanSearchService(const ServiceHosts &hosts,
                                                   const SettingsStore &settings,
                                                   const std::string &programFolder,
                                                   const std::string &dataFolder) {
  if (hosts.searchApi != ServiceHosts::kLocalService) return std::nullopt;
  if (!settings.read(kAutoStart)) return std::nullopt;
  const std::string program = programFolder + "/" + kServiceProgram;
  // The file must exist and be executable by this user; otherwise there is no plan.
  if (!QFileInfo(QString::fromStdString(program)).isExecutable()) return std::nullopt;
  // An unset Seed falls back to /usr/share/doc; a Seed set to empty stays empty and means no seed.
  const std::string seed = settings.value("SearchService", "Seed").value_or(kDefaultSeed);
  // local is dereferenced without a check: kLocalService must stay valid IPv4 ADDRESS:PORT text.
  const auto local = splitHostAndPort(ServiceHosts::kLocalService);
  std::vector<std::string> refused;
  // Unusable sources are collected in refused and carried in the plan so startChild can write them
  // to the log.
  const std::vector<std::string> sources = UsableWebSources(settings, &refused);
  SearchServicePlan plan =
      MakeSearchServicePlan(program, dataFolder, local->first, local->second, seed, sources);
  plan.refusedSources = std::move(refused);
  return plan;
}

std::string SearchServiceDataFolder() {
  // GenericDataLocation is the shared user data folder (on Linux usually ~/.local/share), so every
  // Trawlix program arrives at the same folder.
  return QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation).toStdString() +
         "/trawlix/searchd";
}

bool SomethingAnswers(const std::string &address, int port) {
  // A TCP connect completing within 300 ms is all that is checked; nothing is sent.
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
  // Narrows the folder to 0700 on every call; a failure here is ignored.
  QFile::setPermissions(folder, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
  struct stat info {};
  // lstat rather than stat, so a symbolic link at path is not S_ISREG and is refused instead of
  // followed.
  if (::lstat(path.c_str(), &info) == 0) {
    if (!S_ISREG(info.st_mode) || info.st_uid != ::geteuid()) {
      error = path + " is not a file of this user's";
      return false;
    }
    // Any group or other bit triggers chmod 0600: 0644 becomes 0600, while 0600 is left as it is.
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
  // The hex text is what gets stored: 64 characters, without the terminating NUL.
  sodium_bin2hex(hex, sizeof hex, secret, sizeof secret);
  sodium_memzero(secret, sizeof secret);
  const std::string temporary = path + ".new";
  ::unlink(temporary.c_str());
  // O_EXCL also keeps open from following a link planted at the temporary name.
  const int fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
  bool written = fd >= 0 && ::write(fd, hex, 2 * kSecretBytes) == 2 * kSecretBytes;
  // fsync before rename, so the renamed file holds its content rather than being empty after a
  // crash.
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
  // A fresh 16-byte nonce each time means an answer recorded from an earlier check does not match.
  randombytes_buf(random, sizeof random);
  char nonce[2 * sizeof random + 1];
  sodium_bin2hex(nonce, sizeof nonce, random, sizeof random);
  // The nonce is 32 hex characters, which go into the query without escaping.
  const std::string answer = fetchSmall(address, port, std::string("/identify?nonce=") + nonce);
  const std::string expected = ServiceProof(*secret, nonce);
  // The secret is wiped as soon as the expected proof has been computed from it.
  sodium_memzero(secret->data(), secret->size());
  const std::size_t split = answer.find("\r\n\r\n");
  // Only an exact "HTTP/1.1 200 " status line counts; the body is everything after the first blank
  // line, and headers are ignored.
  if (!answer.starts_with("HTTP/1.1 200 ") || split == std::string::npos) return false;
  const std::string body = answer.substr(split + 4);
  // The length check comes first, because sodium_memcmp compares equal lengths only; its run time
  // does not depend on where the bytes differ.
  return body.size() == expected.size() &&
         sodium_memcmp(body.data(), expected.data(), expected.size()) == 0;
}

SearchServiceLauncher::SearchServiceLauncher() = default;

SearchServiceLauncher::~SearchServiceLauncher() { stop(); }

bool SearchServiceLauncher::start(const SearchServicePlan &plan) {
  plan_ = plan;
  mayStart_ = true;
  whyNoStart_.clear();
  // A running child that still proves itself is kept, so calling start() again does not restart it
  // even if plan differs.
  if (running() && ServiceProvesItIsOurs(address_, port_, plan.secretFile)) return true;
  // Otherwise the old child and every remembered address, stranger and error are dropped before
  // looking again.
  stop();
  forget();
  // Without a secret no service can prove itself, so nothing is looked for or started.
  if (!EnsureServiceSecret(plan.secretFile, setupError_)) {
    problem_ = describeProblem(false);
    return false;
  }
  if (useAnswering()) return true;
  // Someone else's at the planned port is never sent a key or a query: ours goes to a free port.
  // A planned port that is free may be taken between the look and the start: then a free one too.
  const std::string planned = plan.address + ":" + std::to_string(plan.port);
  const bool plannedTaken =
      std::find(strangers_.begin(), strangers_.end(), planned) != strangers_.end();
  // Short-circuit: port 0 is tried only when the planned port belongs to a stranger or the child
  // failed there; the child then reports the port it got.
  const bool ok = (!plannedTaken && startChild(planned)) || startChild(plan.address + ":0");
  // Only a child that proved itself is recorded; on failure the old record is left alone.
  if (ok)
    writeRecord(plan.addressFile, hostAndPort());
  else
    problem_ = describeProblem(false);
  return ok;
}

bool SearchServiceLauncher::find(const SearchServicePlan &plan, const std::string &whyNoStart) {
  plan_ = plan;
  // With mayStart_ false, a later ensureServing() only looks again and never starts a child.
  mayStart_ = false;
  whyNoStart_ = whyNoStart;
  stop();
  forget();
  if (useAnswering()) return true;
  problem_ = describeProblem(false);
  return false;
}

std::string SearchServiceLauncher::problem() const { return problem_; }

bool SearchServiceLauncher::useAnswering() {
  // Needs plan_ to be set; start() and find() set it before calling.
  const SearchServicePlan &plan = *plan_;
  std::vector<std::string> candidates;
  const std::optional<std::string> recorded = readRecord(plan.addressFile);
  if (recorded) candidates.push_back(*recorded);
  const std::string planned = plan.address + ":" + std::to_string(plan.port);
  // A record equal to the planned address is tried only once; with no record, the planned address
  // is the only candidate.
  if (recorded != planned) candidates.push_back(planned);
  for (const std::string &candidate : candidates) {
    // Both candidates are assumed to parse: the record was checked by readRecord, and the planned
    // one holds as long as the plan has IPv4 text and a port from 1 to 65535.
    const auto [address, port] = *splitHostAndPort(candidate);
    if (!SomethingAnswers(address, port)) continue;
    if (!ServiceProvesItIsOurs(address, port, plan.secretFile)) {
      strangers_.push_back(candidate);  // asked the challenge, and nothing else, ever
      continue;
    }
    address_ = address;  // ours, started by another window or command
    port_ = port;
    // A service found only at the planned address gets recorded, so other windows look there
    // first.
    if (candidate != recorded) writeRecord(plan.addressFile, candidate);
    return true;
  }
  return false;
}

// Keeps plan_, mayStart_ and whyNoStart_, which start() and find() set just before calling this.
void SearchServiceLauncher::forget() {
  address_.clear();
  port_ = 0;
  strangers_.clear();
  setupError_.clear();
  problem_.clear();
}

// Strangers are named first, then one reason: a setup error comes before find()'s reason, which
// comes before a start failure; again selects the wording for a service that had been serving.
std::string SearchServiceLauncher::describeProblem(bool again) const {
  std::string text;
  for (const std::string &stranger : strangers_)
    text += "Something else answers at " + stranger +
            " and cannot prove that it is your own search service; it was sent nothing. ";
  if (!setupError_.empty())
    text += "The local search service cannot be used: " + setupError_ + ".";
  else if (!mayStart_)
    text += whyNoStart_;
  else if (again)
    text += "The local search service stopped and could not be started again. Its messages are "
            "in " + plan_->logFile + ".";
  else
    text += "The local search service could not be started. Its messages are in " +
            plan_->logFile + ".";
  return text;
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
  // A service that still proves itself needs nothing more, at the cost of one challenge round trip
  // per call.
  if (port_ > 0 && ServiceProvesItIsOurs(address_, port_, plan_->secretFile)) {
    check.ok = true;
    return check;
  }
  // Saved before start() or find() calls forget() and clears port_, so the message can say the
  // service stopped rather than that it never started.
  const bool wasServing = port_ > 0;
  // Copied, because start() and find() reassign plan_ from their argument.
  const SearchServicePlan plan = *plan_;
  check.restarted = true;
  check.ok = mayStart_ ? start(plan) : find(plan, whyNoStart_);
  // Rewrites problem_ with again set, replacing the wording that start() or find() left.
  if (!check.ok) check.message = problem_ = describeProblem(wasServing);
  return check;
}

ServiceCheck SearchServiceLauncher::restart(const SearchServicePlan &plan) {
  ServiceCheck check;
  // No child of this launcher runs, yet the remembered address still proves itself, so it was
  // started elsewhere: it is kept, and only the plan is replaced for the next start.
  if (!running() && port_ > 0 && plan_ && ServiceProvesItIsOurs(address_, port_, plan_->secretFile)) {
    plan_ = plan;
    mayStart_ = true;
    check.ok = true;
    check.notice = "The search service in use at " + hostAndPort() +
                   " was started by another Trawlix window or command and goes on as it was "
                   "started; the new sources take effect once it has stopped.";
    return check;
  }
  // Stopping first matters: start() would otherwise keep a running child that proves itself, still
  // using its old arguments.
  stop();
  check.restarted = true;
  check.ok = start(plan);
  if (!check.ok) check.message = problem_;
  return check;
}

bool SearchServiceLauncher::startChild(const std::string &listen) {
  // Needs plan_ to be set; start() sets it.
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
  // Standard input comes from the null device, so the child never reads the program's terminal.
  process_->setStandardInputFile(QProcess::nullDevice());
  // Its first line on standard output says where it listens; its messages (files it skipped,
  // say) would only clutter the program's terminal.
  process_->setStandardErrorFile(logFile, QIODevice::Append);
  // Sources the settings name that the service could not use are left out; its log says so,
  // beside the service's own messages.
  if (!plan.refusedSources.empty()) {
    QFile log(logFile);
    if (log.open(QIODevice::Append | QIODevice::Text)) {
      for (const std::string &refused : plan.refusedSources)
        log.write(("trawlix: web source left out: " + refused + "\n").c_str());
      // Narrows the log to owner read and write each time refused sources are written to it.
      log.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    }
  }
  // parent is taken before the fork, so the child can compare it with getppid() after asking for
  // the signal.
  process_->setChildProcessModifier([parent = ::getpid()] {
    // In the child, between fork and exec: only async-signal-safe calls.
    ::prctl(PR_SET_PDEATHSIG, SIGTERM);
    if (::getppid() != parent) ::_exit(1);  // the program died before the request took hold
  });
  process_->start();
  // waitForStarted only reports that the process launched; whether it serves is learned from its
  // output below.
  if (!process_->waitForStarted(5000)) {
    process_.reset();
    return false;
  }
  const auto deadline = std::chrono::steady_clock::now() + kStartTimeout;
  const std::string prefix = "listening on http://";
  // Waits in 100 ms steps until a whole line arrives, the child exits, or kStartTimeout passes.
  while (!process_->canReadLine() && process_->state() == QProcess::Running &&
         std::chrono::steady_clock::now() < deadline)
    process_->waitForReadyRead(100);
  const std::string line = process_->readLine().trimmed().toStdString();
  const std::size_t colon = line.rfind(':');
  if (line.starts_with(prefix) && colon != std::string::npos && colon > prefix.size()) {
    address_ = line.substr(prefix.size(), colon - prefix.size());
    // atoi gives 0 for text without digits, which the port check below treats as failure.
    port_ = std::atoi(line.c_str() + colon + 1);
    // The child is still challenged with the secret, so another program printing the same line is
    // not accepted.
    if (port_ > 0 && ServiceProvesItIsOurs(address_, port_, plan.secretFile)) return true;
  }
  // Any failure stops the child and clears the address, so hostAndPort() reads empty.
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
  // The record goes first, while the child still holds its port: no other service can have
  // taken that port and been recorded meanwhile. A record that names another service stays.
  if (port_ > 0 && plan_ && readRecord(plan_->addressFile) == hostAndPort())
    ::unlink(plan_->addressFile.c_str());
  // terminate sends SIGTERM; kill follows only when the child has not finished within kStopMs.
  if (process_->state() != QProcess::NotRunning) {
    process_->terminate();
    if (!process_->waitForFinished(kStopMs)) {
      process_->kill();
      process_->waitForFinished(kStopMs);
    }
  }
  // address_ and port_ are left as they are; forget() and startChild() clear them where that is
  // needed.
  process_.reset();
}

ServiceCheck ProvideOwnSearchService(SearchServiceLauncher &launcher, const SettingsStore &settings,
                                     const std::string &programFolder,
                                     const std::string &dataFolder) {
  ServiceCheck check;
  // The caller means the built-in default service, whatever its search host says.
  if (const auto plan = PlanSearchService(ServiceHosts{}, settings, programFolder, dataFolder)) {
    check.ok = launcher.start(*plan);
  } else {
    const auto local = splitHostAndPort(ServiceHosts::kLocalService);
    // When AutoStart is true, the reason given is the missing program.
    const std::string whyNoStart =
        !settings.read(kAutoStart)
            ? "No search service of yours answers, and the setting SearchService/AutoStart keeps "
              "one from being started."
            : "No search service of yours answers, and trawlix-searchd, which would start one, is "
              "not in " + programFolder + ".";
    // An empty program and seed: find() never starts a child, so only this plan's file paths and
    // address are used.
    check.ok = launcher.find(MakeSearchServicePlan({}, dataFolder, local->first, local->second, {}),
                             whyNoStart);
  }
  if (!check.ok) check.message = launcher.problem();
  return check;
}

}  // namespace trawlix
