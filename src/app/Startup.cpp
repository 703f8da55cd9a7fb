#include "app/Startup.h"

#include "app/SearchServiceLauncher.h"

#include "platform/BlockingCall.h"
#include "platform/BrowserLauncher.h"
#include "platform/ProgramDir.h"
#include "platform/ServiceHosts.h"
#include "platform/SettingsStore.h"
#include "ui/ProgramState.h"
#include "ui/main/MainWindow.h"
#include "ui/widgets/WidgetDialogs.h"

#include <QApplication>
#include <QStandardPaths>

namespace trawlix {

int RunProgram(QApplication &app) {
  // No display name: the desktop would append it to every window title, and the captions are
  // the windows' own.
  QCoreApplication::setApplicationName(QStringLiteral("trawlix"));

  SettingsStore settings;
  SetCurrentHosts(settings.readHosts());
  // The local search service, when the search host is its default address and nothing answers
  // there; it lives as long as this function, i.e. the program.
  SearchServiceLauncher searchService;
  if (const auto plan = PlanSearchService(
          CurrentHosts(), settings, QCoreApplication::applicationDirPath().toStdString(),
          QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation).toStdString() +
              "/trawlix/searchd"))
    searchService.start(*plan);
  WidgetDialogs dialogs;

  // The program's state for the run, beside the main window; every window gets it from here.
  ProgramState state(settings, dialogs, FindProgramDir());
  MainWindowContext context{state, dialogs, settings,
                            [](const std::string &url) { return BrowseURL(url); }, RunBlocking};
  // The main window runs its start-up steps while it is created, before it is shown; a key
  // prompt then stands on its own.
  TForm1 mainWindow(std::move(context));
  dialogs.setParent(&mainWindow);
  mainWindow.show();
  mainWindow.activateWindow();
  return app.exec();
}

}  // namespace trawlix
