#pragma once

#include "text/RtfCodec.h"

#include <QObject>
#include <QString>
#include <QThreadPool>

#include <condition_variable>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

class QFont;
class QTextDocument;

namespace trawlix {

// Keeps the notes in their file in the data folder without holding up the window: reads the
// kept copy at start and writes each new state of the notes on a worker thread. There is one
// worker, so writes land in the order the states were handed over, and a state waiting for its
// turn is replaced by a newer one: the file never goes back to an older state.
class NotesKeeper : public QObject {
  Q_OBJECT
public:
  explicit NotesKeeper(std::string path, QObject *parent = nullptr);
  // Waits for the reading and the writing under way: every state handed over is in the file.
  ~NotesKeeper() override;

  const std::string &path() const { return path_; }

  // Starts reading the kept copy as RTF (or plain text) into a document of its own, whose
  // default font is font; readFinished follows.
  void startReading(const QFont &font);
  // The document read, after readFinished without a failure; it lives on this object's thread.
  std::unique_ptr<QTextDocument> takeReadDocument();

  // Hands a state of the notes over for writing, owner-only, through a temporary file.
  // insist: a failure is to be reported even when the last one was.
  void keep(RtfSnapshot snapshot, bool insist);

  // Waits for everything handed over, then reports what happened before returning. At exit it
  // simply blocks; otherwise the windows keep painting and the user's input is held back.
  enum class Wait { Blocking, Painting };
  void finish(Wait how);

signals:
  // The kept copy was read (takeReadDocument has it), or failure says why it could not be.
  void readFinished(const QString &failure);
  // A state was written, or failure says why not; insist as it was handed over.
  void written(const QString &failure, bool insist);

private:
  struct Pending {
    RtfSnapshot snapshot;
    bool insist = false;
  };
  struct Outcome {
    QString failure;
    bool insist = false;
  };

  void writeAll();
  // Emits what the worker finished since the last report; on this object's thread.
  void report();

  const std::string path_;
  bool holdReports_ = false;  // finish is waiting with the user's input held back
  QThreadPool worker_;  // one thread: reads and writes run one after the other, in order

  // Shared with the worker, under mutex_; idle_ tells when reading_ and writing_ are both false.
  std::mutex mutex_;
  std::condition_variable idle_;
  bool reading_ = false;            // a reading is queued or running
  std::optional<Pending> pending_;  // the newest state not yet being written
  bool writing_ = false;            // a write task is queued or running
  bool readDone_ = false;           // a reading has finished and is not reported yet
  std::unique_ptr<QTextDocument> read_;
  QString readFailure_;
  std::vector<Outcome> outcomes_;   // writes finished and not reported yet
};

}  // namespace trawlix
