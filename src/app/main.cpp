// Trawlix: research the web from one window.
#include "app/Startup.h"

#include <QApplication>

int main(int argc, char *argv[]) {
  QApplication app(argc, argv);
  return trawlix::RunProgram(app);
}
