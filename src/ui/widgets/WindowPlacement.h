#pragma once

#include <QList>
#include <QObject>
#include <QPoint>
#include <QPointer>
#include <QRect>
#include <QSize>

#include <optional>
#include <string>
#include <vector>

class QWidget;

namespace trawlix {

class SettingsStore;

// Where a tool window of size goes beside the main window's frame: just right of it, top edges
// level, pushed back inside the screen's free area when it would stick out.
QPoint BesideRight(const QRect &mainFrame, const QSize &size, const QRect &screen);

// Where a window of size goes over the main window's frame: centred on it, inside the screen.
QPoint CentredOver(const QRect &mainFrame, const QSize &size, const QRect &screen);

// Moves window to where place puts it relative to main, on main's screen. Only a window that
// nothing has placed yet is moved: after that it stays where the user (or a restored place from
// the last run) put it.
void PlaceOnFirstShow(QWidget &window, const QWidget &main,
                      QPoint (*place)(const QRect &, const QSize &, const QRect &));

// A window's place as the settings keep it: its area without the frame, and whether it was
// maximised (the area is then the one it goes back to).
struct SavedPlace {
  QRect area;
  bool maximized = false;
};

// "x,y,width,height", with ",maximized" after it when the window was maximised.
std::string PlaceText(const SavedPlace &place);
// The place a settings text stands for; nullopt for anything else, or an empty area.
std::optional<SavedPlace> ParsePlace(const std::string &text);

// Where a window saved at area goes now that the free areas of the screens are screens: the same
// place while a good part of its top edge (where the title bar is grabbed) is still on a screen,
// made to fit inside that screen; nullopt when it is on none of them (a screen that has gone).
std::optional<QRect> PlaceOnScreens(const QRect &area, const QList<QRect> &screens);

// Keeps the places of the program's windows from one run to the next, in section "Windows" of
// a settings store (kFileName), each window under its object name. A window that was neither shown nor
// restored during a run keeps the place saved before.
class WindowPlaces : public QObject {
  Q_OBJECT
public:
  // The places live in a file of their own beside the program's settings: writing them must not
  // make the settings entry (which tells whether the access key was ever asked for) exist.
  static constexpr const char *kFileName = "windows.ini";
  static constexpr const char *kSection = "Windows";
  enum class Keep { PlaceAndSize, PlaceOnly };

  explicit WindowPlaces(SettingsStore &store, QObject *parent = nullptr);

  // Puts window where it was at the end of the last run, when that place is still on a screen,
  // and keeps it for save(). PlaceOnly: its size stays the program's own.
  void restore(QWidget &window, Keep keep = Keep::PlaceAndSize);
  // Writes the place of every window restored or shown during this run.
  void save();

protected:
  bool eventFilter(QObject *watched, QEvent *event) override;

private:
  struct Tracked {
    QPointer<QWidget> window;
    Keep keep;
    bool placed = false;  // restored, or shown: its place is worth keeping
  };

  SettingsStore &store_;
  std::vector<Tracked> windows_;
};

}  // namespace trawlix
