#include "app/Startup.h"

#include "app/SearchServiceLauncher.h"

#include "platform/desktop/BrowserLauncher.h"
#include "platform/files/CommonWordsFile.h"
#include "platform/net/DocumentAddress.h"
#include "platform/net/IndexBuildWatcher.h"
#include "platform/store/ProgramDatabase.h"
#include "platform/files/PrivateFiles.h"
#include "platform/settings/ProgramDir.h"
#include "platform/net/ServiceHosts.h"
#include "platform/settings/SettingsStore.h"
#include "platform/net/VisitedPageSender.h"
#include "ui/ProgramState.h"
#include "ui/main/MainWindow.h"
#include "ui/widgets/BlockingCall.h"
#include "ui/widgets/DefaultColormap.h"
#include "ui/widgets/WidgetDialogs.h"

#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QSocketNotifier>

#include <fcntl.h>
#include <unistd.h>

#include <csignal>

namespace trawlix {

namespace {

// The user's settings and data are theirs alone: the program's own folders are made 0700 when
// missing and what an older version left readable by others there is tightened; files the
// program writes into them, or next to itself, are made 0600. Only these folders are walked,
// never the program's own folder, a folder the user chose elsewhere, or a symbolic link.
void KeepTheUsersFilesPrivate(const std::string &programFolder) {
  for (const std::string &folder : {SettingsStore::DefaultFolder(), UserDataFolder()}) {
    std::string reason;
    MakePrivateFolder(folder, reason);
    TightenPrivateTree(folder, programFolder);
    KeepFilesPrivateIn(folder);
  }
  KeepFilesPrivateIn(FindProgramDir());
}

}  // namespace

std::string InstalledDataFolder(const std::string &programFolder) {
  const QFileInfo folder(QDir(QString::fromStdString(programFolder))
                             .absoluteFilePath(QStringLiteral("../share/trawlix")));
  if (!folder.isDir()) return {};
  return folder.canonicalFilePath().toStdString() + "/";
}

namespace {

// The write end of the pipe that a stop signal is passed through to the event loop: a signal
// handler may do no more than write a byte.
int stopPipeWrite = -1;

void OnStopSignal(int) {
  const char byte = 1;
  [[maybe_unused]] const ssize_t written = ::write(stopPipeWrite, &byte, 1);
}

// Where a stop signal goes: the main window once there is one; before, the start-up steps.
struct StopRequest {
  QWidget *mainWindow = nullptr;
  bool requested = false;
};
StopRequest stopRequest;

// From now on SIGTERM, SIGINT and SIGHUP come through a pipe to the event loop, a dialog's during
// start-up included. With the main window up, they close it as its close box does; before, they
// end the start-up's dialogs and the program ends once they are over. Without a pipe the signals
// end the program as before.
void KeepStopSignals(QObject &app) {
  int ends[2];
  if (::pipe2(ends, O_CLOEXEC | O_NONBLOCK) != 0) return;
  stopPipeWrite = ends[1];
  auto *notifier = new QSocketNotifier(ends[0], QSocketNotifier::Read, &app);
  QObject::connect(notifier, &QSocketNotifier::activated, &app, [read = ends[0]] {
    char bytes[16];
    while (::read(read, bytes, sizeof bytes) > 0) {
    }
    stopRequest.requested = true;
    if (stopRequest.mainWindow != nullptr)
      stopRequest.mainWindow->close();
    else
      QCoreApplication::exit(0);
  });
  struct sigaction action {};
  action.sa_handler = OnStopSignal;
  sigemptyset(&action.sa_mask);
  action.sa_flags = SA_RESTART;
  for (const int signal : {SIGTERM, SIGINT, SIGHUP}) ::sigaction(signal, &action, nullptr);
}

}  // namespace

int RunProgram(QApplication &app) {
  // No display name: the desktop would append it to every window title, and the captions are
  // the windows' own.
  QCoreApplication::setApplicationName(QStringLiteral("trawlix"));
  KeepStopSignals(app);
  // Every window on the screen's one colormap, so that a screen read back shows what is shown.
  DefaultColormap::InstallOn(app);
  KeepTheUsersFilesPrivate(QCoreApplication::applicationDirPath().toStdString());

  SettingsStore settings;
  // Before anything reads them: a damaged settings file or master key is set aside now, so the
  // run starts from defaults instead of from whatever the damage reads as. The main window's
  // start-up steps tell the user, before the key is read.
  settings.CheckAtStart();
  // The hosts of the run, as the settings name them; the program's state keeps them once it is
  // made.
  ServiceHosts hosts = settings.readHosts();
  // The user's own search service, when the search host is its default address: one that
  // already answers (another window's or command's), else one started here, which lives as long
  // as this function, i.e. the program.
  SearchServiceLauncher searchService;
  const bool ownServiceMeant = hosts.searchApi == ServiceHosts::kLocalService;
  if (ownServiceMeant)
    ProvideOwnSearchService(searchService, settings,
                            QCoreApplication::applicationDirPath().toStdString(),
                            SearchServiceDataFolder());
  // The program talks only to a service that proved it is the user's own; it may serve on
  // another port than the default when something else holds that one.
  if (!searchService.hostAndPort().empty())
    hosts = WithEmbeddedServiceAt(hosts, searchService.hostAndPort());
  WidgetDialogs dialogs;
  // The desktop's web browser; an address it fails to open is shown to the user to copy.
  DesktopBrowser desktopBrowser(dialogs);

  // The program's state for the run, beside the main window; every window gets it from here.
  // What the user collects is kept in the program's database in the user's data folder.
  ProgramState state(settings, dialogs, FindProgramDir(), ProgramDatabase::DefaultPath());
  state.hosts = hosts;
  // The pages the user reads go to the local index only through the service that proved it is ours.
  state.visitedPages().setService(searchService.ownService());
  // Its documents open in the browsers by a port-free address, fetched from where it answers.
  SetOwnDocumentService(searchService.ownService());
  state.InstalledDataDir =
      InstalledDataFolder(QCoreApplication::applicationDirPath().toStdString());
  // A new user starts with the common-words list that comes with the program.
  ProvideCommonWordsFile(state.ProgramDir(),
                         ShippedDataFile(QCoreApplication::applicationDirPath().toStdString(),
                                         kCommonWordsFile));
  MainWindowContext context{state, dialogs, settings,
                            [&desktopBrowser](const std::string &url) {
                              return desktopBrowser.browse(url);
                            },
                            RunBlocking};
  // A fresh service first indexes the system's documentation; the main window says how far.
  IndexBuildWatcher indexBuild;
  indexBuild.watch(searchService.ownService());
  context.indexBuild = &indexBuild;
  // Before each search: a stopped or crashed local service is started again, once; without a
  // service of ours, nothing is sent to whatever holds the default address.
  if (ownServiceMeant) {
    context.beforeSearch = [&searchService, &state, &indexBuild,
                            configured = settings.readHosts()]() -> std::string {
      const ServiceCheck check = searchService.ensureServing();
      // A service started again may answer on another port; the search about to start, and
      // every later one, goes there.
      if (check.ok) state.hosts = WithEmbeddedServiceAt(configured, searchService.hostAndPort());
      state.visitedPages().setService(searchService.ownService());
      SetOwnDocumentService(searchService.ownService());
      // A service started again may build its index again.
      if (check.restarted) indexBuild.watch(searchService.ownService());
      return check.ok ? std::string() : check.message;
    };
  }
  // Other web sources stored by the user: the program's service is started again with them, so
  // the next search asks them. Without a service of ours they have nothing to change.
  context.sourcesChanged = [&searchService, &settings, &state, &indexBuild,
                            ownServiceMeant]() -> std::string {
    if (!ownServiceMeant)
      return "The sources are asked by your own search service; the program now searches the "
             "service set in Hosts/SearchApi, which chooses its sources itself.";
    const std::optional<SearchServicePlan> plan =
        PlanSearchService(ServiceHosts{}, settings,
                          QCoreApplication::applicationDirPath().toStdString(),
                          SearchServiceDataFolder());
    if (!plan)
      return "The sources are stored; they are asked once your own search service is started "
             "with them.";
    const ServiceCheck check = searchService.restart(*plan);
    if (check.ok)
      state.hosts = WithEmbeddedServiceAt(settings.readHosts(), searchService.hostAndPort());
    state.visitedPages().setService(searchService.ownService());
    SetOwnDocumentService(searchService.ownService());
    if (check.restarted) indexBuild.watch(searchService.ownService());
    return check.ok ? check.notice : check.message;
  };
  // The main window runs its start-up steps while it is created, before it is shown; a key
  // prompt then stands on its own.
  TForm1 mainWindow(std::move(context));
  dialogs.setParent(&mainWindow);
  // A desktop that logs out, or a user's kill, asks the program to end: it ends as when its
  // window is closed, keeping what it keeps and stopping the search service it started.
  stopRequest.mainWindow = &mainWindow;
  if (stopRequest.requested) {
    mainWindow.close();
    return 0;
  }
  mainWindow.show();
  mainWindow.activateWindow();
  return app.exec();
}

}  // namespace trawlix
