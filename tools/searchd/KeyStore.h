#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <shared_mutex>
#include <string>
#include <unordered_set>
#include <vector>

namespace trawlix::searchd {

// The access keys the service accepts. Without a key file, any key but the empty text and the
// program's placeholder "unassigned". With one, only the keys listed in it, one per line ("#"
// starts a comment line). The keys are held in memory; the file is looked at (its time and size)
// at most once a second and read again only when it changed, so that the operator's commands
// take effect while the service runs and no request re-reads it. Keys are never logged.
// Shared by all answering threads.
class KeyStore {
public:
  static constexpr std::size_t kMaxKeys = 100000;

  // An empty path: no key file. A key file that others may read is made readable by its owner
  // only; throws std::runtime_error when that fails.
  explicit KeyStore(std::string path = {});

  bool usesFile() const { return !path_.empty(); }
  bool accepts(const std::string &key);
  // For a service that answers its owner alone, who proves who they are on every request: a key
  // then adds nothing, and a new user who has none yet can search.
  void acceptAnyKey() { anyKey_ = true; }

private:
  void reloadIfChanged();  // under the exclusive lock

  std::string path_;
  std::shared_mutex mutex_;
  std::unordered_set<std::string> keys_;
  std::atomic<std::int64_t> nextCheck_{0};  // steady clock, nanoseconds
  long long loadedStamp_ = -1;
  bool anyKey_ = false;
};

// The operator's commands on a key file. Each returns false with a reason on failure.

// A new random key: 32 characters from the system's CSPRNG, safe in any form field or address.
std::optional<std::string> NewKey(std::string &error);
// Appends the key (the file is created, or kept, readable by its owner only); nothing is read.
bool AddKey(const std::string &path, const std::string &key, std::string &error);
// The keys listed in the file.
std::optional<std::vector<std::string>> ListKeys(const std::string &path, std::string &error);
// Rewrites the file without the key (to a temporary file, then renamed); false when it was
// not there.
bool RevokeKey(const std::string &path, const std::string &key, std::string &error);
// Makes an existing key file readable by its owner only; false when it cannot.
bool ProtectKeyFile(const std::string &path, std::string &error);

}  // namespace trawlix::searchd
