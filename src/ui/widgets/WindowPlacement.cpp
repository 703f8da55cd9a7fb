#include "ui/widgets/WindowPlacement.h"

#include "platform/settings/SettingsStore.h"

#include <QEvent>
#include <QGuiApplication>
#include <QScreen>
#include <QStringList>
#include <QWidget>

#include <algorithm>

namespace trawlix {

namespace {

// How much of a window's top edge must still lie on a screen for the user to grab and move it.
constexpr int kGripHeight = 20;
constexpr int kGripWidth = 60;
constexpr const char *kMaximized = "maximized";

// The top-left corner that keeps a rectangle of size at wanted inside screen, where it fits.
QPoint inside(QPoint wanted, const QSize &size, const QRect &screen) {
  const int x = std::max(screen.left(), std::min(wanted.x(), screen.right() + 1 - size.width()));
  const int y = std::max(screen.top(), std::min(wanted.y(), screen.bottom() + 1 - size.height()));
  return {x, y};
}

QList<QRect> freeScreenAreas() {
  QList<QRect> areas;
  for (const QScreen *screen : QGuiApplication::screens()) areas << screen->availableGeometry();
  return areas;
}

}  // namespace

QPoint BesideRight(const QRect &mainFrame, const QSize &size, const QRect &screen) {
  return inside({mainFrame.right() + 1, mainFrame.top()}, size, screen);
}

QPoint CentredOver(const QRect &mainFrame, const QSize &size, const QRect &screen) {
  const QPoint corner = mainFrame.center() - QPoint(size.width() / 2, size.height() / 2);
  return inside(corner, size, screen);
}

void PlaceOnFirstShow(QWidget &window, const QWidget &main,
                      QPoint (*place)(const QRect &, const QSize &, const QRect &)) {
  // A window that was moved already (by this, or to its place from the last run) stays put.
  if (window.testAttribute(Qt::WA_Moved)) return;
  const QScreen *screen = main.screen();
  if (screen == nullptr) return;
  window.move(place(main.frameGeometry(), window.size(), screen->availableGeometry()));
}

std::string PlaceText(const SavedPlace &place) {
  const QRect &a = place.area;
  std::string text = std::to_string(a.x()) + "," + std::to_string(a.y()) + "," +
                     std::to_string(a.width()) + "," + std::to_string(a.height());
  if (place.maximized) text += std::string(",") + kMaximized;
  return text;
}

std::optional<SavedPlace> ParsePlace(const std::string &text) {
  const QStringList fields = QString::fromStdString(text).split(QLatin1Char(','));
  if (fields.size() != 4 && fields.size() != 5) return std::nullopt;
  int numbers[4] = {};
  for (int i = 0; i < 4; ++i) {
    bool ok = false;
    numbers[i] = fields[i].trimmed().toInt(&ok);
    if (!ok) return std::nullopt;
  }
  SavedPlace place{QRect(numbers[0], numbers[1], numbers[2], numbers[3]), fields.size() == 5};
  if (place.maximized && fields[4].trimmed() != QLatin1String(kMaximized)) return std::nullopt;
  if (place.area.isEmpty()) return std::nullopt;
  return place;
}

std::optional<QRect> PlaceOnScreens(const QRect &area, const QList<QRect> &screens) {
  if (area.isEmpty()) return std::nullopt;
  const QRect grip(area.left(), area.top(), area.width(), std::min(kGripHeight, area.height()));
  const int wanted = std::min(kGripWidth, area.width());
  // Of the screens that hold enough of its top edge, the one that holds most of the window.
  const QRect *best = nullptr;
  qint64 bestOverlap = -1;
  for (const QRect &screen : screens) {
    if (grip.intersected(screen).width() < wanted) continue;
    const QRect overlap = area.intersected(screen);
    const qint64 size = qint64(overlap.width()) * overlap.height();
    if (size > bestOverlap) {
      best = &screen;
      bestOverlap = size;
    }
  }
  if (best == nullptr) return std::nullopt;
  const QSize size = area.size().boundedTo(best->size());
  return QRect(inside(area.topLeft(), size, *best), size);
}

WindowPlaces::WindowPlaces(SettingsStore &store, QObject *parent)
    : QObject(parent), store_(store) {}

void WindowPlaces::restore(QWidget &window, Keep keep) {
  window.installEventFilter(this);
  Tracked tracked{&window, keep};
  const std::optional<std::string> text =
      store_.value(kSection, window.objectName().toStdString());
  const std::optional<SavedPlace> saved = text ? ParsePlace(*text) : std::nullopt;
  if (saved) {
    // Only the place is the user's when the window's size is the program's own.
    const QRect wanted =
        keep == Keep::PlaceOnly ? QRect(saved->area.topLeft(), window.size()) : saved->area;
    if (const std::optional<QRect> area = PlaceOnScreens(wanted, freeScreenAreas())) {
      window.setGeometry(*area);
      if (saved->maximized && keep == Keep::PlaceAndSize)
        window.setWindowState(window.windowState() | Qt::WindowMaximized);
      tracked.placed = true;
    }
  }
  windows_.push_back(tracked);
}

void WindowPlaces::save() {
  for (const Tracked &tracked : windows_) {
    if (tracked.window.isNull() || !tracked.placed) continue;
    const QWidget &window = *tracked.window;
    const bool maximized = window.isMaximized() && tracked.keep == Keep::PlaceAndSize;
    const SavedPlace place{maximized ? window.normalGeometry() : window.geometry(), maximized};
    std::string error;
    // Losing a window's place costs the user a move at the next start; no box at the end of the
    // run is worth that.
    store_.setValue(kSection, window.objectName().toStdString(), PlaceText(place), error);
  }
}

bool WindowPlaces::eventFilter(QObject *watched, QEvent *event) {
  if (event->type() == QEvent::Show) {
    for (Tracked &tracked : windows_)
      if (tracked.window == watched) tracked.placed = true;
  }
  return QObject::eventFilter(watched, event);
}

}  // namespace trawlix

#include "moc_WindowPlacement.cpp"
