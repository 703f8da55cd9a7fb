#include "app/SearchServiceLauncher.h"

#include "platform/SettingsStore.h"

#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QStringList>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <thread>

namespace trawlix {

namespace {

constexpr const char *kServiceProgram = "trawlix-searchd";
constexpr const char *kDefaultSeed = "/usr/share/doc";
constexpr auto kStartTimeout = std::chrono::seconds(5);
constexpr int kStopMs = 3000;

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
  plan.arguments = {"serve", "--db", dataFolder + "/index", "--listen",
                    address + ":" + std::to_string(port)};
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
  sockaddr_in target{};
  target.sin_family = AF_INET;
  target.sin_port = htons(static_cast<std::uint16_t>(port));
  if (::inet_pton(AF_INET, address.c_str(), &target.sin_addr) != 1) return false;
  const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
  if (fd < 0) return false;
  bool connected = ::connect(fd, reinterpret_cast<sockaddr *>(&target), sizeof target) == 0;
  if (!connected && errno == EINPROGRESS) {
    pollfd p{fd, POLLOUT, 0};
    int error = 0;
    socklen_t length = sizeof error;
    connected = ::poll(&p, 1, 300) == 1 &&
                ::getsockopt(fd, SOL_SOCKET, SO_ERROR, &error, &length) == 0 && error == 0;
  }
  ::close(fd);
  return connected;
}

SearchServiceLauncher::SearchServiceLauncher() = default;

SearchServiceLauncher::~SearchServiceLauncher() { stop(); }

bool SearchServiceLauncher::start(const SearchServicePlan &plan) {
  if (running()) return true;
  if (SomethingAnswers(plan.address, plan.port)) return false;  // another copy serves already
  const QString logFile = QString::fromStdString(plan.logFile);
  if (!QDir().mkpath(QFileInfo(logFile).absolutePath())) return false;
  QFile::setPermissions(QFileInfo(logFile).absolutePath(),
                        QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
  process_ = std::make_unique<QProcess>();
  QStringList arguments;
  for (const std::string &argument : plan.arguments) arguments << QString::fromStdString(argument);
  process_->setProgram(QString::fromStdString(plan.program));
  process_->setArguments(arguments);
  process_->setStandardInputFile(QProcess::nullDevice());
  process_->setStandardOutputFile(QProcess::nullDevice());
  // Its messages (files it skipped, say) would only clutter the program's terminal.
  process_->setStandardErrorFile(logFile);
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
  while (std::chrono::steady_clock::now() < deadline) {
    if (process_->state() != QProcess::Running) break;  // e.g. the port was taken meanwhile
    if (SomethingAnswers(plan.address, plan.port)) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  stop();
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
