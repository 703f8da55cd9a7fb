// Trawlix: research the web from one window.
#include "app/Startup.h"
#include "platform/browser/BrowserProfile.h"

#include <QApplication>

int main(int argc, char *argv[]) {
  trawlix::BrowserProfile::PrepareEngine();
  QApplication app(argc, argv);
  return trawlix::RunProgram(app);
}
