// GMime's headers come before Qt's, whose keyword macros (signals) break GLib's.
#include "text/AsciiCase.h"
#include "platform/mail/GMimeSupport.h"

#include "platform/archive/KeptCopies.h"

#include "platform/desktop/FailureLog.h"
#include "platform/archive/MhtArchive.h"
#include "platform/files/PrivateFiles.h"
#include "platform/settings/ProgramDir.h"
#include "text/StripHtml.h"

#include <QDateTime>
#include <QStringDecoder>

#include <fcntl.h>
#include <sys/stat.h>

#include <cstdio>

namespace trawlix {

namespace {


// Where "<name" starts at or after from in html, any case; npos when nowhere.
std::size_t findTag(const std::string &html, std::string_view name, std::size_t from) {
  // Compares the letters after each '<' with name, lowering only the page's side, so name must be
  // given in lower case; the character after the name is not checked.
  for (std::size_t at = html.find('<', from); at != std::string::npos;
       at = html.find('<', at + 1)) {
    std::size_t i = 0;
    while (i < name.size() && at + 1 + i < html.size() && AsciiLower(html[at + 1 + i]) == name[i]) ++i;
    if (i == name.size()) return at;
  }
  return std::string::npos;
}

// The page's markup without its scripts and styles, whose code is no text anyone reads.
std::string withoutCode(const std::string &html) {
  std::string out;
  out.reserve(html.size());
  std::size_t pos = 0;
  // The next of each found so far: looked for again only once passed, so the page is read once.
  std::size_t script = findTag(html, "script", 0);
  std::size_t style = findTag(html, "style", 0);
  // Example: "a<script>x</script>b" finds the script at 1, copies "a", finds "</script" at 10 and
  // its '>' at 18, adds a blank and resumes at 19; no further tag is found, so "b" follows and the
  // result is "a b".
  while (pos < html.size()) {
    if (script != std::string::npos && script < pos) script = findTag(html, "script", pos);
    if (style != std::string::npos && style < pos) style = findTag(html, "style", pos);
    const std::size_t start = std::min(script, style);
    if (start == std::string::npos) break;
    out.append(html, pos, start - pos);
    const std::string_view end = start == script ? "/script" : "/style";
    const std::size_t close = findTag(html, end, start + 1);
    // An opening tag with no closing tag drops everything from that tag to the end of the page.
    if (close == std::string::npos) return out;
    const std::size_t after = html.find('>', close);
    if (after == std::string::npos) return out;
    // The blank keeps words on either side of the removed block apart once the tags are stripped.
    out += ' ';
    pos = after + 1;
  }
  if (pos < html.size()) out.append(html, pos, std::string::npos);
  return out;
}

std::string toUtf8(const std::string &bytes, const char *charset) {
  // With no declared charset, or UTF-8, the bytes come back as they are; a charset Qt does not
  // know leaves them unchanged too.
  if (charset == nullptr || g_ascii_strcasecmp(charset, "utf-8") == 0 ||
      g_ascii_strcasecmp(charset, "utf8") == 0)
    return bytes;
  QStringDecoder decoder(charset);
  if (!decoder.isValid()) return bytes;
  const QString text = decoder(QByteArray::fromStdString(bytes));
  return text.toStdString();
}

}  // namespace

KeptCopies::KeptCopies(std::string folder, std::size_t maxBytes, Done done)
    : folder_(std::move(folder)), maxBytes_(maxBytes), shared_(std::make_shared<Shared>()) {
  // done is called on the worker thread with the mutex held, so it must not call take or
  // waitUntilIdle on this object, which lock that same mutex.
  shared_->done = std::move(done);
  // Copies written here are the user's alone, whatever the umask.
  KeepFilesPrivateIn(folder_);
  // The thread gets its own copies of the folder and cap and a share of shared_, never this, so it
  // can outlive the object.
  worker_ = std::thread(&KeptCopies::work, shared_, folder_, maxBytes_);
}

KeptCopies::~KeptCopies() {
  bool finished = false;
  {
    std::unique_lock lock(shared_->mutex);
    shared_->stopping = true;
    shared_->queue.clear();
    // Whatever the thread still finds reaches no one.
    shared_->done = nullptr;
    shared_->changed.notify_all();
    // wait_for releases the lock while waiting, so the worker can finish its copy and clear busy;
    // it gives false after kStopWait if the copy is still running.
    finished = shared_->changed.wait_for(lock, kStopWait, [this] { return !shared_->busy; });
  }
  // A detached worker keeps Shared alive through its own shared_ptr and returns at its next check
  // of stopping.
  if (finished)
    worker_.join();
  else
    worker_.detach();
}

std::string KeptCopies::DefaultFolder() { return UserDataFolder() + "/" + kFolderName; }

// Only lower-case letters, digits, '-' and '_' pass, at most 64 of them, so no name holds '/' or
// '.'; "a1-b" gives folder/a1-b.mht, while "../x" and "A" give an empty path.
std::string KeptCopies::PathIn(const std::string &folder, const std::string &copyName) {
  // Names are the program's own, but the database is a file that anyone could have edited.
  if (copyName.empty() || copyName.size() > 64 ||
      copyName.find_first_not_of("0123456789abcdefghijklmnopqrstuvwxyz-_") != std::string::npos)
    return {};
  return folder + "/" + copyName + ".mht";
}

bool KeptCopies::has(const std::string &copyName) const {
  const std::string path = pathOf(copyName);
  struct stat info {};
  // A refused name, a missing file and a directory of that name all count as absent.
  return !path.empty() && ::stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode);
}

void KeptCopies::take(const std::string &copyName, const std::string &url) {
  {
    std::lock_guard lock(shared_->mutex);
    shared_->queue.push_back({copyName, url});
  }
  shared_->changed.notify_all();
}

void KeptCopies::remove(const std::string &copyName) {
  const std::string path = pathOf(copyName);
  // A refused name or a copy that is not there is passed over without a word.
  if (!path.empty()) std::remove(path.c_str());
}

bool KeptCopies::waitUntilIdle(std::chrono::milliseconds most) const {
  std::unique_lock lock(shared_->mutex);
  // busy covers the job already popped from the queue but still being copied.
  return shared_->changed.wait_for(lock, most,
                                   [this] { return shared_->queue.empty() && !shared_->busy; });
}

void KeptCopies::work(std::shared_ptr<Shared> shared, std::string folder, std::size_t maxBytes) {
  std::unique_lock lock(shared->mutex);
  for (;;) {
    shared->changed.wait(lock, [&] { return shared->stopping || !shared->queue.empty(); });
    if (shared->stopping) return;
    const Job job = std::move(shared->queue.front());
    shared->queue.pop_front();
    shared->busy = true;
    lock.unlock();
    // The copy, often a download, runs unlocked so take and waitUntilIdle are not held up.
    const Outcome outcome = copy(job, folder, maxBytes);
    lock.lock();
    // Reported under the lock, so the object cannot take the receiver away meanwhile.
    if (shared->done) shared->done(outcome);
    // Cleared only after the report, so waitUntilIdle returns once the receiver has the outcome.
    shared->busy = false;
    shared->changed.notify_all();
  }
}

KeptCopies::Outcome KeptCopies::copy(const Job &job, const std::string &folder,
                                     std::size_t maxBytes) {
  Outcome outcome;
  outcome.copyName = job.copyName;
  outcome.url = job.url;
  // Checked again here, on the worker, since take queues any name unchecked.
  const std::string path = PathIn(folder, job.copyName);
  if (path.empty()) {
    outcome.problem = "The row has no usable name for a kept copy";
    return outcome;
  }
  std::string reason;
  if (!MakePrivateFolder(folder, reason)) {
    outcome.problem = "Cannot make the folder " + folder + " for kept copies: " + reason;
    return outcome;
  }
  // Written beside the copy and renamed over it once whole and within the cap, so a copy taken
  // anew never costs the one kept before.
  const std::string fresh = path + ".new";
  try {
    SaveAddressAsMht(job.url, fresh);
  } catch (const MhtError &e) {
    outcome.problem = e.what();
    qCInfo(lcFailures, "No copy kept of %s: %s", job.url.c_str(), e.what());
    return outcome;
  }
  struct stat info {};
  // A file that cannot be examined is treated like an oversized one; with the default cap of 16
  // MiB the message reads 16384 KiB.
  if (::stat(fresh.c_str(), &info) != 0 || static_cast<std::size_t>(info.st_size) > maxBytes) {
    std::remove(fresh.c_str());
    outcome.problem = "The copy of " + job.url + " is larger than the limit of " +
                      std::to_string(maxBytes / 1024) + " KiB and was not kept";
    return outcome;
  }
  ::chmod(fresh.c_str(), 0600);
  // On a failed rename the copy kept before stays as it was and the new one is deleted.
  if (std::rename(fresh.c_str(), path.c_str()) != 0) {
    std::remove(fresh.c_str());
    outcome.problem = "Cannot keep the copy as " + path;
    return outcome;
  }
  outcome.kept = true;
  outcome.keptAt = QDateTime::currentSecsSinceEpoch();
  // Title and text are read back from the archive just written; if that fails the copy still
  // counts as kept, with both empty.
  if (const std::optional<ArchivedPage> page = ReadArchivedPage(path)) {
    outcome.title = page->title;
    outcome.text = page->text;
  }
  return outcome;
}

std::optional<ArchivedPage> ReadArchivedPage(const std::string &path) {
  InitGMimeOnce();
  GError *error = nullptr;
  GPtr<GMimeStream> file(g_mime_stream_fs_open(path.c_str(), O_RDONLY, 0, &error));
  if (!file) {
    if (error) g_error_free(error);
    return std::nullopt;
  }
  GPtr<GMimeParser> parser(g_mime_parser_new_with_stream(file.get()));
  GPtr<GMimeMessage> message(g_mime_parser_construct_message(parser.get(), nullptr));
  if (!message) return std::nullopt;
  GMimeObject *part = g_mime_message_get_mime_part(message.get());
  // Descends through the first child of each multipart to the first leaf, which in an archive
  // built by BuildMhtMessage is the page itself; an empty multipart gives nullopt.
  while (part != nullptr && GMIME_IS_MULTIPART(part))
    part = g_mime_multipart_get_count(GMIME_MULTIPART(part)) > 0
               ? g_mime_multipart_get_part(GMIME_MULTIPART(part), 0)
               : nullptr;
  if (part == nullptr || !GMIME_IS_PART(part)) return std::nullopt;
  GMimeDataWrapper *content = g_mime_part_get_content(GMIME_PART(part));
  if (content == nullptr) return std::nullopt;
  GPtr<GMimeStream> decoded(g_mime_stream_mem_new());
  // Writing through the data wrapper undoes the part's transfer encoding, so html holds the page's
  // bytes as they were saved.
  if (g_mime_data_wrapper_write_to_stream(content, decoded.get()) < 0) return std::nullopt;
  const GByteArray *bytes = g_mime_stream_mem_get_byte_array(GMIME_STREAM_MEM(decoded.get()));
  const std::string html(reinterpret_cast<const char *>(bytes->data), bytes->len);
  ArchivedPage page;
  const char *subject = g_mime_message_get_subject(message.get());
  if (subject != nullptr) page.title = subject;
  // Scripts and styles are cut from the raw bytes, whose tags are ASCII; the rest is then
  // converted to UTF-8 from the part's charset parameter before the tags are stripped.
  page.text = StripHTMLTags(
      toUtf8(withoutCode(html), g_mime_object_get_content_type_parameter(part, "charset")));
  return page;
}

}  // namespace trawlix
