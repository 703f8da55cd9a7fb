/*
 * Tests SaveAddressAsMht and BuildMhtMessage, which take one page (from a loopback HTTP server, a
 * local file or the program's own search service) and write it as a multipart/related MIME archive
 * holding just that page. Parse reads the archive back with GMime into an Archive, so most checks
 * compare what a MIME reader sees rather than raw bytes. The cases cover headers and the mail-safe
 * layout, byte-exact decoding, charset choice, redirects, and failures that must leave an existing
 * archive and the folder untouched. They also cover removing temporary files, cleaning the media
 * type, parallel saves and addresses of the own service.
 */
#include "platform/archive/MhtArchive.h"
#include "platform/net/DocumentAddress.h"

#include "peers/LoopbackHttpServer.h"
#include "support/Files.h"

#include <gmime/gmime.h>
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include <sys/resource.h>

#include <QTemporaryDir>

#include <csignal>
#include <filesystem>
#include <thread>

namespace trawlix {
namespace {

using test::HttpPage;
using test::LoopbackHttpServer;

// What a reader of the archive sees, read back with GMime.
struct Archive {
  // Header values of the top message, left empty when a header is missing.
  std::string from, subject, snapshotLocation, mimeVersion;
  bool hasDate = false;
  std::string topType, rootType;  // "multipart/related" and its type="" parameter
  // Number of parts in the root multipart; only the first part is examined further.
  int parts = 0;
  std::string partType, charset, contentLocation;
  // Stays at the default if the message does not parse or the first part is not a leaf part.
  GMimeContentEncoding encoding = GMIME_CONTENT_ENCODING_DEFAULT;
  std::string body;  // decoded
};

// GMime getters return null for a missing header or parameter; this turns null into an empty
// string so comparisons still work.
std::string Text(const char *text) { return text ? text : ""; }

// Builds a message from an in-memory stream of the bytes. If parsing fails, it returns an Archive
// with all fields empty, so the later EXPECTs fail with readable values instead of crashing.
Archive Parse(const std::string &bytes) {
  g_mime_init();
  Archive a;
  GMimeStream *stream = g_mime_stream_mem_new_with_buffer(bytes.data(), bytes.size());
  GMimeParser *parser = g_mime_parser_new_with_stream(stream);
  GMimeMessage *message = g_mime_parser_construct_message(parser, nullptr);
  g_object_unref(parser);
  g_object_unref(stream);
  if (!message) return a;
  GMimeObject *top = GMIME_OBJECT(message);
  a.from = Text(g_mime_object_get_header(top, "From"));
  a.subject = Text(g_mime_message_get_subject(message));
  a.snapshotLocation = Text(g_mime_object_get_header(top, "Snapshot-Content-Location"));
  a.mimeVersion = Text(g_mime_object_get_header(top, "MIME-Version"));
  a.hasDate = g_mime_message_get_date(message) != nullptr;
  GMimeObject *root = g_mime_message_get_mime_part(message);
  if (root) {
    GMimeContentType *type = g_mime_object_get_content_type(root);
    // get_mime_type returns a newly allocated string, so it is copied and freed. get_parameter
    // returns a borrowed string, which is copied only.
    gchar *mime = g_mime_content_type_get_mime_type(type);
    a.topType = Text(mime);
    g_free(mime);
    a.rootType = Text(g_mime_content_type_get_parameter(type, "type"));
  }
  if (root && GMIME_IS_MULTIPART(root)) {
    a.parts = g_mime_multipart_get_count(GMIME_MULTIPART(root));
    GMimeObject *first = a.parts > 0 ? g_mime_multipart_get_part(GMIME_MULTIPART(root), 0) : nullptr;
    if (first && GMIME_IS_PART(first)) {
      GMimePart *part = GMIME_PART(first);
      GMimeContentType *type = g_mime_object_get_content_type(first);
      gchar *mime = g_mime_content_type_get_mime_type(type);
      a.partType = Text(mime);
      g_free(mime);
      a.charset = Text(g_mime_content_type_get_parameter(type, "charset"));
      a.contentLocation = Text(g_mime_part_get_content_location(part));
      a.encoding = g_mime_part_get_content_encoding(part);
      GMimeStream *decoded = g_mime_stream_mem_new();
      // Writing the part's data wrapper to a stream undoes the transfer encoding, so body holds
      // the original page bytes.
      g_mime_data_wrapper_write_to_stream(g_mime_part_get_content(part), decoded);
      GByteArray *data = g_mime_stream_mem_get_byte_array(GMIME_STREAM_MEM(decoded));
      // The byte array belongs to the memory stream, so it is copied before the stream is
      // released.
      a.body.assign(reinterpret_cast<const char *>(data->data), data->len);
      g_object_unref(decoded);
    }
  }
  g_object_unref(message);
  return a;
}

class MhtArchiveTest : public ::testing::Test {
protected:
  LoopbackHttpServer server;
  QTemporaryDir temp;
  std::string folder = temp.path().toStdString();
  std::string target = folder + "/page.mht";

  // Used to prove that no temporary or stray file is left next to the archive.
  std::vector<std::string> filesInFolder() const {
    std::vector<std::string> names;
    for (const auto &entry : std::filesystem::directory_iterator(folder))
      names.push_back(entry.path().filename().string());
    return names;
  }

  // The text of the MhtError that saving address to path throws.
  static std::string failure(const std::string &address, const std::string &path) {
    // Returns the error text, or a placeholder when nothing is thrown, so a missing throw shows up
    // as a failed find. Exceptions of other types pass through.
    try {
      SaveAddressAsMht(address, path);
    } catch (const MhtError &e) {
      return e.what();
    }
    return "(no MhtError)";
  }
};

TEST_F(MhtArchiveTest, SavesThePageAloneAsMultipartRelated) {
  // The page names several subresources (stylesheet, script, background, image, frame, object,
  // sound), yet only the page itself may be requested. It also has a line break inside the title,
  // a CR LF line end, multi-byte UTF-8, and '%' and '=' characters. The 200-character run needs
  // soft line breaks.
  const std::string html =
      "<!DOCTYPE html>\n<html><head><title>Caf\xc3\xa9 &amp;\n Cr\xc3\xa8me</title>\n"
      "<link rel=\"stylesheet\" href=\"/style.css\"><script src=\"/app.js\"></script></head>\n"
      "<body style=\"background:url(/bg.png)\"><img src=\"/logo.png\"><iframe src=\"/frame.html\">"
      "</iframe><object data=\"/movie.swf\"></object><bgsound src=\"/tune.mid\">\r\n"
      "<p>\xe2\x82\xac 5 = five euros, 100% sure. " + std::string(200, 'x') + "</p></body></html>\n";
  server.setPage("/page.html", html);
  const std::string address = server.url("/page.html");
  // An existing archive is replaced by the save.
  test::writeBytes(target, "old archive");

  SaveAddressAsMht(address, target);

  const std::string bytes = test::readBytes(target);
  const Archive a = Parse(bytes);
  EXPECT_EQ(a.from, "<Saved by Trawlix>");
  // The entity is decoded, and the line break with its following blank in the title collapses to
  // one space: "&amp;\n Cr" gives "& Cr".
  EXPECT_EQ(a.subject, "Caf\xc3\xa9 & Cr\xc3\xa8me");
  EXPECT_TRUE(a.hasDate);
  EXPECT_EQ(a.mimeVersion, "1.0");
  EXPECT_EQ(a.snapshotLocation, address);
  EXPECT_EQ(a.topType, "multipart/related");
  EXPECT_EQ(a.rootType, "text/html");
  EXPECT_EQ(a.parts, 1);
  EXPECT_EQ(a.partType, "text/html");
  EXPECT_EQ(a.charset, "utf-8");
  EXPECT_EQ(a.encoding, GMIME_CONTENT_ENCODING_QUOTEDPRINTABLE);
  EXPECT_EQ(a.contentLocation, address);
  EXPECT_EQ(a.body, html);
  EXPECT_EQ(server.requestedPaths(), std::vector<std::string>{"/page.html"});
  EXPECT_EQ(filesInFolder(), std::vector<std::string>{"page.mht"});

  // A mail-safe file: CR LF line ends, short lines, ASCII only.
  std::size_t start = 0;
  // Each pass measures one line from start up to its LF, counting the CR. Every line must be
  // non-empty, end in CR LF, and be at most 79 bytes long.
  for (std::size_t lf; (lf = bytes.find('\n', start)) != std::string::npos; start = lf + 1) {
    const std::size_t length = lf - start;  // with its CR
    EXPECT_TRUE(length > 0 && bytes[lf - 1] == '\r') << "line at " << start;
    EXPECT_LE(length, 79u) << bytes.substr(start, length);
  }
  EXPECT_TRUE(std::all_of(bytes.begin(), bytes.end(),
                          [](char c) { return static_cast<unsigned char>(c) < 128; }));
}

// BuildMhtMessage is called directly, with no fetch. The bodies cover empty input, every mix of
// line ends including a lone CR, blanks before a line end and at the very end, lines starting with
// "From " or dots, text that looks like quoted-printable escapes, overlong lines, and each byte
// value from 0 to 255. Every body must decode back unchanged.
TEST_F(MhtArchiveTest, EveryByteOfThePageSurvives) {
  std::string allBytes;
  for (int c = 0; c < 256; ++c) allBytes.push_back(static_cast<char>(c));
  const std::string bodies[] = {
      "",
      "a",
      "a\n",
      "a\r\n",
      "one\r\ntwo\nthree\rfour\n\n\r\r\n",
      "trailing blanks \n\t\nend ",
      "end\t",
      "From the start\n.\n..dots\nFrom ",
      "a=b =3D =\n=",
      std::string(300, 'x') + "\n" + std::string(300, '=') + std::string(200, ' ') + "\n",
      allBytes + allBytes,
  };
  for (const std::string &body : bodies) {
    const Archive a = Parse(BuildMhtMessage("http://h.test/", body, "text/html"));
    EXPECT_EQ(a.body, body) << ::testing::PrintToString(body);
  }
}

// The charset in the Content-Type wins; otherwise a meta tag in either form is used; otherwise no
// charset is given. The subject is decoded with the chosen charset: ISO-8859-1 \xe9 becomes UTF-8
// "é", and windows-1252 \x93 and \x94 become curly quotes. An uppercase TITLE is still found. The
// body bytes are never re-encoded.
TEST_F(MhtArchiveTest, CharsetFromTheServerElseTheMetaTagElseNone) {
  struct Case {
    std::string contentType;
    std::string html;
    std::string charset;
    std::string subject;
  };
  const Case cases[] = {
      {"text/html; charset=ISO-8859-1", "<title>Caf\xe9</title>", "ISO-8859-1", "Caf\xc3\xa9"},
      {"text/html", "<meta charset=\"windows-1252\"><TITLE>\x93Hi\x94</TITLE>", "windows-1252",
       "\xe2\x80\x9cHi\xe2\x80\x9d"},
      {"", "<meta http-equiv=\"Content-Type\" content=\"text/html; charset=utf-8\"><title>A</title>",
       "utf-8", "A"},
      {"text/html", "<title></title><p>no declaration \xff</p>", "", ""},
  };
  for (const Case &c : cases) {
    const Archive a = Parse(BuildMhtMessage("http://h.test/", c.html, c.contentType));
    EXPECT_EQ(a.charset, c.charset) << c.html;
    EXPECT_EQ(a.subject, c.subject) << c.html;
    EXPECT_EQ(a.body, c.html);
  }
}

// After the 302, both locations name /new/, so relative links such as next.html resolve against
// the folder the page was found in.
TEST_F(MhtArchiveTest, ARedirectedPageIsLocatedWhereItWasFound) {
  server.setPage("/old", HttpPage{302, "text/html", "", {{"Location", "/new/"}}});
  server.setPage("/new/", "<a href=\"next.html\">next</a>");
  SaveAddressAsMht(server.url("/old"), target);
  const Archive a = Parse(test::readBytes(target));
  EXPECT_EQ(a.contentLocation, server.url("/new/"));
  EXPECT_EQ(a.snapshotLocation, server.url("/new/"));
  EXPECT_EQ(a.body, "<a href=\"next.html\">next</a>");
}

// The huge page is one byte over 16 MiB. After each failure the old archive must be byte-identical
// and the only file in the folder.
TEST_F(MhtArchiveTest, FailuresLeaveTheOldFileAlone) {
  server.setPage("/huge", std::string(16u * 1024u * 1024u + 1u, 'x'));
  struct Case {
    std::string address;
    std::string path;
    std::string error;
  };
  const Case cases[] = {
      {"about:blank", target,
       "Cannot make a web archive of about:blank: only http, https and file pages can be archived"},
      {"", target, "Cannot make a web archive of an empty address"},
      {"javascript:alert(1)", target, "only http, https and file pages"},
      {"file:///no/such/page.html", target, "Cannot read /no/such/page.html"},
      {"file://elsewhere.test/page.html", target, "not a file on this computer"},
      {"http://127.0.0.1:1/", target, "Couldn't connect to server"},
      {server.url("/missing"), target, "answered 404 Not Found"},
      {server.url("/huge"), target, "is larger than the limit of 16 MiB"},
      {server.url("/missing-folder"), folder + "/no/such/folder/page.mht", "no/such/folder"},
  };
  // The page must exist so the fetch succeeds and the failure comes from the missing target
  // folder.
  server.setPage("/missing-folder", "<p>fine</p>");
  test::writeBytes(target, "old archive");
  for (const Case &c : cases) {
    const std::string text = failure(c.address, c.path);
    EXPECT_NE(text.find(c.error), std::string::npos) << c.address << ": " << text;
    EXPECT_EQ(test::readBytes(target), "old archive") << c.address;
    EXPECT_EQ(filesInFolder(), std::vector<std::string>{"page.mht"}) << c.address;
  }
}

TEST_F(MhtArchiveTest, ALocalPageIsArchivedLikeAFetchedOne) {
  const std::string html = "<html><head><title>Local</title></head><p>Fran\xc3\xa7" "ais</p></html>";
  const std::string page = folder + "/my page.html";
  test::writeBytes(page, html);
  // The file is read through the decoded "%20" as a space, but Content-Location keeps the address
  // exactly as given.
  const std::string address = "file://" + folder + "/my%20page.html";
  SaveAddressAsMht(address, target);
  const Archive a = Parse(test::readBytes(target));
  EXPECT_EQ(a.subject, "Local");
  EXPECT_EQ(a.partType, "text/html");
  EXPECT_EQ(a.contentLocation, address);
  EXPECT_EQ(a.body, html);

  // The same cap as a fetch: a larger file is refused before it is read.
  const std::string huge = folder + "/huge.html";
  test::writeBytes(huge, "");
  // Extends the file to one byte over 16 MiB without writing the data, so the size check alone
  // must reject it.
  std::filesystem::resize_file(huge, 16u * 1024u * 1024u + 1u);
  EXPECT_NE(failure("file://" + huge, target).find("larger than the limit of 16 MiB"),
            std::string::npos);
}

// Puts a cap on the size of files this process writes, so that a write fails even for root.
class FileSizeCap {
public:
  // Lowers only the soft limit and ignores SIGXFSZ, so a write past the cap fails with EFBIG
  // instead of killing the process. The destructor restores both.
  explicit FileSizeCap(rlim_t bytes) {
    ::getrlimit(RLIMIT_FSIZE, &saved_);
    previous_ = std::signal(SIGXFSZ, SIG_IGN);
    rlimit cap = saved_;
    cap.rlim_cur = bytes;
    ::setrlimit(RLIMIT_FSIZE, &cap);
  }
  ~FileSizeCap() {
    ::setrlimit(RLIMIT_FSIZE, &saved_);
    std::signal(SIGXFSZ, previous_);
  }

private:
  rlimit saved_{};
  void (*previous_)(int) = nullptr;
};

// The 100000-byte page cannot be written under the 4096-byte cap. The error must name the target
// and give the system's reason, and neither a partial archive nor a temporary file may remain. The
// block lifts the cap before the checks run.
TEST_F(MhtArchiveTest, AFailedWriteLeavesNeitherHalfAFileNorATemporaryOne) {
  server.setPage("/page.html", std::string(100000, 'p'));
  test::writeBytes(target, "old archive");
  std::string text;
  {
    FileSizeCap cap(4096);
    text = failure(server.url("/page.html"), target);
  }
  EXPECT_NE(text.find(target), std::string::npos) << text;
  EXPECT_NE(text.find(std::strerror(EFBIG)), std::string::npos) << text;  // the system's reason
  EXPECT_EQ(test::readBytes(target), "old archive");
  EXPECT_EQ(filesInFolder(), std::vector<std::string>{"page.mht"});
}

// A temporary of ours with no lock counts as abandoned and is removed. One held under flock by
// another descriptor counts as in use and stays, and the user's backup is never touched. The lock
// is held until the save returns.
TEST_F(MhtArchiveTest, AbandonedTemporariesOfOursGoOthersStay) {
  server.setPage("/page.html", "<p>new</p>");
  // Left by a writer killed before its rename; one another writer holds right now; the user's.
  const std::string abandoned = target + ".trawlix-tmp.Abc123";
  const std::string inUse = target + ".trawlix-tmp.Xyz789";
  const std::string users = target + ".backup";
  for (const std::string &path : {abandoned, inUse, users}) test::writeBytes(path, "x");
  const int held = ::open(inUse.c_str(), O_RDONLY);
  ASSERT_EQ(::flock(held, LOCK_EX), 0);
  SaveAddressAsMht(server.url("/page.html"), target);
  ::close(held);
  std::vector<std::string> names = filesInFolder();
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, (std::vector<std::string>{"page.mht", "page.mht.backup",
                                                       "page.mht.trawlix-tmp.Xyz789"}));
}

// Blanks and quote characters are removed from the type, and anything from a CR LF on is dropped.
// A missing major type still gives text/html. The type is lowercased and a quoted charset is
// unquoted, while a charset is cut at a stray quote: "ut\"f-8" gives "ut". The root's type
// parameter matches the part type in every case.
TEST_F(MhtArchiveTest, OnlyAWellFormedMediaTypeReachesTheArchive) {
  struct Case {
    std::string contentType;
    std::string type;
    std::string charset;
  };
  const Case cases[] = {
      {"te xt/ht\"ml; charset=utf-8", "text/html", "utf-8"},
      {"text/html\r\nX-Injected: 1", "text/html", ""},
      {"/html", "text/html", ""},
      {"Application/XHTML+XML; charset=\"iso-8859-1\"", "application/xhtml+xml", "iso-8859-1"},
      {"text/plain; charset=ut\"f-8", "text/plain", "ut"},
  };
  for (const Case &c : cases) {
    const Archive a = Parse(BuildMhtMessage("http://h.test/", "<p>x</p>", c.contentType));
    EXPECT_EQ(a.partType, c.type) << c.contentType;
    EXPECT_EQ(a.rootType, c.type) << c.contentType;
    EXPECT_EQ(a.charset, c.charset) << c.contentType;
  }
}

// Four threads save different pages to different files at once, and each archive must hold its own
// page's title.
TEST_F(MhtArchiveTest, SavesFromSeveralThreadsAtOnce) {
  for (int i = 0; i < 4; ++i)
    server.setPage("/p" + std::to_string(i), "<title>Page " + std::to_string(i) + "</title>");
  std::vector<std::thread> threads;
  for (int i = 0; i < 4; ++i)
    threads.emplace_back([this, i] {
      SaveAddressAsMht(server.url("/p" + std::to_string(i)),
                       folder + "/p" + std::to_string(i) + ".mht");
    });
  for (std::thread &t : threads) t.join();
  for (int i = 0; i < 4; ++i)
    EXPECT_EQ(Parse(test::readBytes(folder + "/p" + std::to_string(i) + ".mht")).subject,
              "Page " + std::to_string(i));
}

// A document of the user's own search service, shown by its port-free address, is archived from
// wherever the service answers now, with the user's proof; the archive keeps the address shown.
TEST_F(MhtArchiveTest, ADocumentOfTheOwnServiceIsArchivedByTheAddressThePaneShowed) {
  // The shown address carries no host or port; the save maps it to /doc on the configured service
  // and sends a proof header taken from the secret file. The service is cleared right after, so
  // the second save below sees none.
  const std::string shown = "trawlix-doc:?u=file%3A%2F%2F%2Fusr%2Fshare%2Fdoc%2Fx%2FNEWS.gz";
  const std::string secretFile = temp.filePath(QStringLiteral("searchd.secret")).toStdString();
  test::writeBytes(secretFile, "0123456789abcdef0123456789abcdef");
  server.setPage("/doc?u=file%3A%2F%2F%2Fusr%2Fshare%2Fdoc%2Fx%2FNEWS.gz",
                 HttpPage{200, "text/plain; charset=utf-8", "NEWS of x\n", {}});
  SetOwnDocumentService(OwnSearchService{"127.0.0.1", server.port(), secretFile});
  SaveAddressAsMht(shown, target);
  SetOwnDocumentService(std::nullopt);
  const Archive a = Parse(test::readBytes(target));
  EXPECT_EQ(a.contentLocation, shown);
  EXPECT_EQ(a.body, "NEWS of x\n");
  const std::vector<std::string> sent = server.requestHeaders("/doc");
  EXPECT_TRUE(std::any_of(sent.begin(), sent.end(), [](const std::string &line) {
    return line.rfind("X-Trawlix-Proof: ", 0) == 0;
  }));

  // Without the service, the archive cannot be made and the old file stays.
  try {
    // With no service set, the save throws this exact message, and the archive from the first save
    // stays as it was.
    SaveAddressAsMht(shown, target);
    ADD_FAILURE() << "archived without the service";
  } catch (const MhtError &e) {
    EXPECT_STREQ(e.what(), ("Cannot make a web archive of " + shown +
                            ": it comes from Trawlix's local search service, which is not "
                            "running now").c_str());
  }
  EXPECT_EQ(Parse(test::readBytes(target)).body, "NEWS of x\n");
}

}  // namespace
}  // namespace trawlix
