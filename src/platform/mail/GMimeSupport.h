#pragma once

#include <gmime/gmime.h>

#include <memory>
#include <mutex>

namespace trawlix {

// GMime is set up once per process, on the first message built, from whichever thread.
inline void InitGMimeOnce() {
  static std::once_flag once;
  std::call_once(once, [] { g_mime_init(); });
}

// Owns a GObject of GMime and drops its reference when it goes.
struct GObjectUnref {
  void operator()(void *object) const { g_object_unref(object); }
};
template <typename T>
using GPtr = std::unique_ptr<T, GObjectUnref>;

}  // namespace trawlix
