/*
 * Watches every QWindow for the creation of its native surface and, for a top-level window under
 * X11 whose visual is the screen's root visual, sets its colormap to the screen's default colormap
 * through XCB. The filter sits on the application object, so it sees each window's events, and it
 * always returns false, so every event goes on as usual.
 */
#include "ui/widgets/DefaultColormap.h"

#include <QGuiApplication>
#include <QPlatformSurfaceEvent>
#include <QWindow>

#include <xcb/xcb.h>

#include <cstdlib>
#include <memory>

namespace trawlix {

namespace {

void UseDefaultColormap(WId window) {
  // qGuiApp is null without a GUI application, and the X11 interface is null on platforms other
  // than X11; either way the window is left alone.
  auto *x11 = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
  if (x11 == nullptr) return;
  xcb_connection_t *connection = x11->connection();
  // The offscreen platform offers the X11 interface too, without a display to talk to.
  if (connection == nullptr) return;
  const xcb_screen_t *screen = xcb_setup_roots_iterator(xcb_get_setup(connection)).data;
  const auto window32 = static_cast<xcb_window_t>(window);
  std::unique_ptr<xcb_get_window_attributes_reply_t, decltype(&std::free)> attributes(
      xcb_get_window_attributes_reply(connection,
                                      xcb_get_window_attributes(connection, window32), nullptr),
      &std::free);
  // A failed request gives a null reply; a window of another visual keeps its own colormap, since
  // the default colormap fits only the root visual.
  if (!attributes || attributes->visual != screen->root_visual) return;
  const uint32_t colormap = screen->default_colormap;
  xcb_change_window_attributes(connection, window32, XCB_CW_COLORMAP, &colormap);
}

}  // namespace

void DefaultColormap::InstallOn(QObject &app) { app.installEventFilter(new DefaultColormap(&app)); }

bool DefaultColormap::eventFilter(QObject *watched, QEvent *event) {
  if (event->type() == QEvent::PlatformSurface &&
      static_cast<QPlatformSurfaceEvent *>(event)->surfaceEventType() ==
          QPlatformSurfaceEvent::SurfaceCreated)
    if (auto *window = qobject_cast<QWindow *>(watched); window != nullptr && window->isTopLevel())
      UseDefaultColormap(window->winId());
  return false;
}

}  // namespace trawlix
