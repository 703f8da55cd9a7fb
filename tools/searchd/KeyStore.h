#pragma once

#include <chrono>
#include <cstddef>
#include <mutex>
#include <optional>
#include <string>
#include <unordered_set>

namespace trawlix::searchd {

// The access keys the service accepts. Without a key file, any key but the empty text and the
// program's placeholder "unassigned". With one, only the keys listed in it, one per line ("#"
// starts a comment line); the file is read again when it changes, so keys can be added or
// revoked by hand while the service runs. Issued keys are appended to it, and the file is then
// made readable by its owner only (0600). Keys are never logged.
// Shared by all answering threads.
class KeyStore {
public:
  static constexpr std::size_t kMaxKeys = 100000;

  // An empty path: no key file. A missing file is created (0600) when the first key is issued.
  explicit KeyStore(std::string path = {});

  bool usesFile() const { return !path_.empty(); }
  const std::string &path() const { return path_; }

  bool accepts(const std::string &key);

  // A new random key (32 characters from a CSPRNG), recorded in the key file when there is
  // one. nullopt with a reason when it cannot be recorded.
  std::optional<std::string> issue(std::string &error);

private:
  void reloadIfChanged();  // under mutex_

  std::string path_;
  std::mutex mutex_;
  std::unordered_set<std::string> keys_;
  std::chrono::steady_clock::time_point lastCheck_{};
  long long loadedStamp_ = -1;
};

}  // namespace trawlix::searchd
