// The CPU a blinking busy dot costs in a window that also holds a browser pane: a window of the
// main window's size with a pane showing a page and the dot flipped every 125 ms, as during a slow
// page load. Prints the process's CPU time over the run as a share of one core. The renderer is
// chosen as the program chooses it; QT_QUICK_BACKEND set by the caller overrides that choice.
#include "browser/BrowserProfile.h"
#include "ui/widgets/Indicators.h"

#include <QApplication>
#include <QTimer>
#include <QVBoxLayout>
#include <QWebEngineView>

#include <sys/resource.h>

#include <cstdio>
#include <cstdlib>

namespace {
double cpuSeconds() {
  rusage usage{};
  ::getrusage(RUSAGE_SELF, &usage);
  return static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
         static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}
}  // namespace

int main(int argc, char *argv[]) {
  const int seconds = argc > 1 ? std::atoi(argv[1]) : 10;
  trawlix::BrowserProfile::PrepareEngine();
  QApplication app(argc, argv);
  trawlix::BrowserProfile::ChooseRenderer();

  QWidget window;
  window.resize(1000, 740);
  auto *layout = new QVBoxLayout(&window);
  auto *dot = new trawlix::ShapeIndicator(&window);
  auto *view = new QWebEngineView(&window);
  layout->addWidget(dot);
  layout->addWidget(view, 1);
  view->setHtml(QStringLiteral("<h1>A page</h1><p>Some text under a heading.</p>"));
  window.show();

  bool red = false;
  QTimer blink;
  blink.setInterval(125);
  QObject::connect(&blink, &QTimer::timeout, dot, [&] {
    red = !red;
    dot->setColor(red ? Qt::red : Qt::white);
    dot->repaint();
  });
  double start = 0;
  // Measured once the page is shown and the engine has settled.
  QTimer::singleShot(3000, &app, [&] {
    start = cpuSeconds();
    blink.start();
    QTimer::singleShot(seconds * 1000, &app, [&] {
      std::printf("%.4f\n", (cpuSeconds() - start) / seconds);
      app.quit();
    });
  });
  return app.exec();
}
