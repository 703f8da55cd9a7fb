#pragma once

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

namespace trawlix {

// The copies the program keeps of the pages on the master list, so a collected page can still be
// read when the web has lost it: each is the web archive "Save as MHT" writes, in a folder of the
// user's data that is the user's alone (0700, files 0600), named after its row's copy name.
// Copies are taken on a thread of their own, one after the other, so the windows never wait for
// a page to download; a copy larger than the cap is not kept. Taking a copy anew replaces the old
// one only once the new one is complete.
class KeptCopies {
public:
  static constexpr std::size_t kDefaultMaxBytes = 16u << 20;
  static constexpr const char *kFolderName = "kept-pages";

  // What became of one copy. Called on the copying thread.
  struct Outcome {
    std::string copyName;
    std::string url;
    bool kept = false;
    std::int64_t keptAt = 0;  // seconds since 1970, when kept
    std::string title;        // the page's title as the archive records it
    std::string text;         // the page's text, for the search index
    std::string problem;      // why no copy was kept, for the user
  };
  using Done = std::function<void(const Outcome &)>;

  // folder: where copies are kept, made 0700 when missing; maxBytes: the largest copy kept.
  KeptCopies(std::string folder, std::size_t maxBytes, Done done);
  // Stops the work; copies still waiting are not taken, and the one being taken is waited for a
  // short while at most.
  ~KeptCopies();
  KeptCopies(const KeptCopies &) = delete;
  KeptCopies &operator=(const KeptCopies &) = delete;

  // The kept-copies folder in the user's data folder for Trawlix.
  static std::string DefaultFolder();

  const std::string &folder() const { return folder_; }
  std::size_t maxBytes() const { return maxBytes_; }
  // The file of the copy named copyName (which need not exist); empty for a name that could
  // lead out of the folder.
  std::string pathOf(const std::string &copyName) const { return PathIn(folder_, copyName); }
  static std::string PathIn(const std::string &folder, const std::string &copyName);
  // Whether the copy named copyName is there.
  bool has(const std::string &copyName) const;
  // Queues taking a copy of url under copyName and returns at once.
  void take(const std::string &copyName, const std::string &url);
  // Deletes the copy named copyName, if there is one.
  void remove(const std::string &copyName);
  // Waits until no copy is waiting or being taken, at most `most`; whether it got there.
  bool waitUntilIdle(std::chrono::milliseconds most) const;

private:
  struct Job {
    std::string copyName;
    std::string url;
  };
  // What the copying thread shares with this object. It outlives the object when the thread is
  // still fetching a slow page as the program closes: the thread then finishes alone, reports to
  // no one, and the program does not wait for it beyond kStopWait.
  struct Shared {
    std::mutex mutex;
    std::condition_variable changed;
    std::deque<Job> queue;
    Done done;
    bool busy = false;
    bool stopping = false;
  };
  static constexpr std::chrono::milliseconds kStopWait{2000};
  static void work(std::shared_ptr<Shared> shared, std::string folder, std::size_t maxBytes);
  static Outcome copy(const Job &job, const std::string &folder, std::size_t maxBytes);

  std::string folder_;
  std::size_t maxBytes_;
  std::shared_ptr<Shared> shared_;
  std::thread worker_;
};

// The page inside a web archive: its title and its text without markup, scripts or styles, as
// UTF-8. nullopt when the file is no archive that can be read.
struct ArchivedPage {
  std::string title;
  std::string text;
};
std::optional<ArchivedPage> ReadArchivedPage(const std::string &path);

}  // namespace trawlix
