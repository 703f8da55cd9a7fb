#include "ui/notes/NotesKeeper.h"

#include "platform/files/TextFile.h"
#include "text/MemoText.h"
#include "ui/widgets/BlockingCall.h"

#include <QFont>
#include <QTextDocument>
#include <QThread>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace trawlix {

namespace {

// The notes are their writer's alone. The file is made owner-only (created so when missing)
// before the new text goes in: the temporary file takes its mode from the file it replaces
// before a byte is written, so no copy of the notes is ever readable by others.
void WriteOwnerOnly(const std::string &path, const QByteArray &bytes) {
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0600);
  if (fd >= 0) {
    ::fchmod(fd, 0600);
    ::close(fd);
  }
  // A folder that cannot be written fails here, with the error that names the file.
  WriteFileAtomically(path, bytes.toStdString());
}

}  // namespace

NotesKeeper::NotesKeeper(std::string path, QObject *parent)
    : QObject(parent), path_(std::move(path)) {
  worker_.setMaxThreadCount(1);
}

NotesKeeper::~NotesKeeper() { worker_.waitForDone(); }

void NotesKeeper::startReading(const QFont &font) {
  QThread *home = thread();
  {
    const std::lock_guard lock(mutex_);
    reading_ = true;
  }
  worker_.start([this, font, home] {
    std::unique_ptr<QTextDocument> doc;
    QString failure;
    try {
      const QByteArray bytes = ReadFileBytes(path_);
      doc = std::make_unique<QTextDocument>();
      doc->setDefaultFont(font);
      LoadMemo(bytes, MemoMode::Rich, *doc);
      doc->moveToThread(home);
    } catch (const std::exception &e) {  // a file that cannot be read, or no memory for it
      doc.reset();
      failure = QString::fromStdString(e.what());
    }
    {
      const std::lock_guard lock(mutex_);
      read_ = std::move(doc);
      readFailure_ = failure;
      readDone_ = true;
      reading_ = false;
    }
    idle_.notify_all();
    QMetaObject::invokeMethod(this, &NotesKeeper::report, Qt::QueuedConnection);
  });
}

std::unique_ptr<QTextDocument> NotesKeeper::takeReadDocument() {
  const std::lock_guard lock(mutex_);
  return std::move(read_);
}

void NotesKeeper::keep(RtfSnapshot snapshot, bool insist) {
  const std::lock_guard lock(mutex_);
  // A state still waiting was never written: whether its failure had to be reported carries over.
  if (pending_) insist = insist || pending_->insist;
  pending_ = Pending{std::move(snapshot), insist};
  if (writing_) return;  // the task under way takes it after its current write
  writing_ = true;
  worker_.start([this] { writeAll(); });
}

void NotesKeeper::writeAll() {
  for (;;) {
    Pending next;
    {
      const std::lock_guard lock(mutex_);
      if (!pending_) {
        writing_ = false;
        idle_.notify_all();
        return;
      }
      next = std::move(*pending_);
      pending_.reset();
    }
    Outcome outcome{QString(), next.insist};
    try {
      WriteOwnerOnly(path_, WriteRtf(next.snapshot));
    } catch (const std::exception &e) {
      outcome.failure = QString::fromStdString(e.what());
    }
    {
      const std::lock_guard lock(mutex_);
      outcomes_.push_back(std::move(outcome));
    }
    QMetaObject::invokeMethod(this, &NotesKeeper::report, Qt::QueuedConnection);
  }
}

void NotesKeeper::finish(Wait how) {
  const auto untilIdle = [this] {
    std::unique_lock lock(mutex_);
    idle_.wait(lock, [this] { return !reading_ && !writing_; });
  };
  if (how == Wait::Painting) {
    // Reports wait for the end: a failure box shown while the user's input is held back could
    // never be closed.
    holdReports_ = true;
    RunBlocking(untilIdle);
    holdReports_ = false;
  } else {
    untilIdle();
  }
  report();
}

void NotesKeeper::report() {
  if (holdReports_) return;
  bool readDone = false;
  QString readFailure;
  std::vector<Outcome> outcomes;
  {
    const std::lock_guard lock(mutex_);
    std::swap(readDone, readDone_);
    readFailure = readFailure_;
    outcomes.swap(outcomes_);
  }
  if (readDone) emit readFinished(readFailure);
  for (const Outcome &outcome : outcomes) emit written(outcome.failure, outcome.insist);
}

}  // namespace trawlix

#include "moc_NotesKeeper.cpp"
