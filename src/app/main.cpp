// Trawlix: research the web from one window.
#include "app/Startup.h"
#include "platform/secrets/SecretMemory.h"
#include "browser/BrowserProfile.h"

#include <QApplication>

int main(int argc, char *argv[]) {
  // The program holds the access key and the settings secrets for its whole run.
  trawlix::KeepSecretsOutOfCoreDumps();
  trawlix::BrowserProfile::PrepareEngine();
  QApplication app(argc, argv);
  trawlix::BrowserProfile::ChooseRenderer();
  return trawlix::RunProgram(app);
}
