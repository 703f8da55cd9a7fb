#include "peers/LoopbackSoapServer.h"

#include "soapGoogleSearchServiceService.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <condition_variable>
#include <fstream>
#include <map>
#include <mutex>
#include <optional>
#include <sstream>
#include <stdexcept>
#include <thread>
#include <variant>

#ifndef TRAWLIX_WSDL_PATH
#error "TRAWLIX_WSDL_PATH must name the generated service description"
#endif

namespace trawlix::test {

namespace {

// The endpoint's path, also written into the served description's address.
constexpr const char *kSearchPath = "/search/beta2";
constexpr const char *kDescriptionPath = "/GoogleSearch.wsdl";
// The fault string is this prefix followed by the key that was sent.
constexpr const char *kFaultPrefix = "Exception from service object: Invalid authorization key: ";
// Stands in for the snippet of an oversized answer until the filler is streamed in its place.
constexpr const char *kFillerMark = "@@FILLER@@";
// Slice size for every large write.
constexpr std::size_t kChunk = 64 * 1024;

// What a doGoogleSearch request gets, decided under the lock when it arrives.
struct SearchPlan {
  // Set only for the search operation, from the script at its index.
  std::optional<LoopbackSoapServer::Failure> failure;
  // Taken from rawAnswer for every operation, then replaced by a raw script at the search's index.
  std::optional<std::string> raw;
  // Already clamped to the range 0 to maxResults.
  int elements = 0;
  std::chrono::milliseconds slowDelay{0};
  std::string pageBase = "http://example.test";
};

// Every reply closes the connection, so Content-Length is its only framing; callers may announce
// more than they send.
std::string httpHead(const char *status, const char *contentType, std::size_t length) {
  std::ostringstream head;
  head << "HTTP/1.1 " << status << "\r\nServer: trawlix-loopback\r\nContent-Type: " << contentType
       << "\r\nContent-Length: " << length << "\r\nConnection: close\r\n\r\n";
  return head.str();
}

// Empty when the file cannot be opened; answerGet turns that into a 500.
std::string readFile(const char *path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return in ? text.str() : std::string();
}

// Fills a doGoogleSearch answer the way the server documents it; strings are allocated in ctx.
void fillSearchAnswer(soap *ctx, ns1__doGoogleSearchResponse &answer, const std::string &q,
                      int start, int count, const std::string &firstSnippet = {},
                      const std::string &pageBase = "http://example.test") {
  // The request's start is zero-based, the reported indexes one-based: start 10 with count 10
  // gives startIndex 11, endIndex 20 and elements numbered 10 to 19, such as "Title 10" at
  // pageBase + "/page10". With count 0, endIndex is start and the array is empty.
  auto *result = soap_new_ns1__GoogleSearchResult(ctx);
  result->documentFiltering = true;
  result->estimatedTotalResultsCount = LoopbackSoapServer::kEstimatedTotal;
  result->estimateIsExact = false;
  result->searchQuery = q;
  result->startIndex = start + 1;
  result->endIndex = start + count;
  result->searchTime = 0.01;
  result->resultElements = soap_new_ResultElementArray(ctx);
  result->resultElements->__size = count;
  result->resultElements->__ptr = count > 0 ? soap_new_ns1__ResultElement(ctx, count) : nullptr;
  for (int j = 0; j < count; ++j) {
    ns1__ResultElement &element = result->resultElements->__ptr[j];
    const std::string n = std::to_string(start + j);
    element.title = "Title " + n;
    element.URL = pageBase + "/page" + n;
    // Only the first element takes firstSnippet; sendOversized uses this to place its marker.
    element.snippet = (j == 0 && !firstSnippet.empty()) ? firstSnippet : "Snippet " + n;
    element.summary = "";
    element.cachedSize = "1k";
    element.hostName = "example.test";
  }
  result->directoryCategories = soap_new_DirectoryCategoryArray(ctx);
  result->directoryCategories->__size = 0;
  result->directoryCategories->__ptr = nullptr;
  answer.return_ = result;
}

// The envelope the skeleton would send for this answer, serialized the same way into a string.
std::string renderSearchEnvelope(const std::string &q, int start, int count,
                                 const std::string &firstSnippet = {}) {
  // A context of its own, writing into a string stream instead of a socket.
  soap *ctx = soap_new1(SOAP_C_UTFSTRING);
  std::ostringstream out;
  ctx->os = &out;
  ctx->encodingStyle = "";
  ns1__doGoogleSearchResponse answer;
  soap_default_ns1__doGoogleSearchResponse(ctx, &answer);
  fillSearchAnswer(ctx, answer, q, start, count, firstSnippet);
  // gSOAP needs this serialize pass over header and body before the put calls below write them.
  soap_serializeheader(ctx);
  soap_serialize_ns1__doGoogleSearchResponse(ctx, &answer);
  const bool ok = soap_begin_send(ctx) == SOAP_OK && soap_envelope_begin_out(ctx) == SOAP_OK &&
                  soap_putheader(ctx) == SOAP_OK && soap_body_begin_out(ctx) == SOAP_OK &&
                  soap_put_ns1__doGoogleSearchResponse(ctx, &answer, "ns1:doGoogleSearchResponse",
                                                       "") == SOAP_OK &&
                  soap_body_end_out(ctx) == SOAP_OK && soap_envelope_end_out(ctx) == SOAP_OK &&
                  soap_end_send(ctx) == SOAP_OK;
  // The context and all it allocated are freed before any throw, so a failed render leaks nothing.
  soap_destroy(ctx);
  soap_end(ctx);
  soap_free(ctx);
  if (!ok) throw std::runtime_error("cannot render a search answer");
  return out.str();
}

}  // namespace

// The generated skeleton with the scripted behaviour; runs on the server thread only.
class LoopbackSkeleton final : public GoogleSearchServiceService {
public:
  // Installs the GET, close and socket settings on the generated context.
  explicit LoopbackSkeleton(LoopbackSoapServer::State &state);

  // No copies are made; serving stays on this one context and thread.
  GoogleSearchServiceService *copy() override { return nullptr; }

  int doGetCachedPage(const std::string &key, const std::string &url,
                      ns1__doGetCachedPageResponse &r) override;
  int doSpellingSuggestion(const std::string &key, const std::string &phrase,
                           ns1__doSpellingSuggestionResponse &r) override;
  int doGoogleSearch(const std::string &key, const std::string &q, int start, int maxResults,
                     bool filter, const std::string &restrict_, bool safeSearch,
                     const std::string &lr, const std::string &ie, const std::string &oe,
                     ns1__doGoogleSearchResponse &r) override;

  // Owned by LoopbackSoapServer::State, which also owns this skeleton.
  LoopbackSoapServer::State &state;

private:
  RecordedRequest startRecord(const char *operation, const std::string &key) const;
  bool send(const std::string &bytes);
  // Ends the exchange without the skeleton sending anything more.
  int hangUp();
  int sendRaw(const std::string &xmlBody);
  int sendTruncated(const std::string &q, int start, int count);
  int sendMalformed();
  int sendOversized(const std::string &q, int start, int count);
};

// Everything the server thread and the test's thread share, under one lock.
struct LoopbackSoapServer::State {
  mutable std::mutex mutex;
  std::condition_variable wake;
  bool stopping = false;
  // Set by serve once a connection is accepted and cleared by closeSocket, both under the lock.
  SOAP_SOCKET client = SOAP_INVALID_SOCKET;  // the connection being served, for shutdown
  int port = 0;

  int elementsPerAnswer = 10;
  // Overrides elementsPerAnswer for the search with that zero-based index.
  std::map<int, int> elementsAt;
  // Keyed by search index; setFailureAt and setRawAnswerAt for the same index replace each other.
  std::map<int, std::variant<Failure, std::string>> scripts;
  // Applies to every operation, not only the search.
  std::optional<std::string> rawAnswer;
  std::chrono::milliseconds slowDelay{3000};
  std::string pageBase = "http://example.test";
  // Counts only searches, so script indexes ignore cached-page and spelling requests.
  int searches = 0;
  std::vector<RecordedRequest> recorded;

  std::unique_ptr<LoopbackSkeleton> skeleton;
  std::thread thread;

  // Records a request and, for doGoogleSearch, decides what it gets.
  SearchPlan record(RecordedRequest request) {
    std::lock_guard lock(mutex);
    SearchPlan plan;
    const bool search = request.operation == "doGoogleSearch";
    const int maxResults = request.maxResults;
    recorded.push_back(std::move(request));
    plan.raw = rawAnswer;
    if (!search) return plan;
    const int index = searches++;
    const auto elements = elementsAt.find(index);
    // With elementsPerAnswer 10 and maxResults 5 the answer has 5 elements; a negative maxResults
    // gives 0. elementsAt[1] = 3 gives the second search 3, capped the same way.
    plan.elements = std::clamp(elements != elementsAt.end() ? elements->second : elementsPerAnswer,
                               0, std::max(0, maxResults));
    plan.slowDelay = slowDelay;
    plan.pageBase = pageBase;
    if (const auto script = scripts.find(index); script != scripts.end()) {
      if (const auto *failure = std::get_if<Failure>(&script->second)) {
        plan.failure = *failure;
      } else {
        // A raw script replaces rawAnswer for this search only.
        plan.raw = std::get<std::string>(script->second);
      }
    }
    return plan;
  }

  // Waits out a slow answer; false when the server is being destroyed meanwhile.
  bool sleep(std::chrono::milliseconds delay) {
    std::unique_lock lock(mutex);
    // The predicate is true once stopping is set, so false means stop; a zero delay returns at
    // once.
    return !wake.wait_for(lock, delay, [this] { return stopping; });
  }

  std::string description() const {
    // Read again on every GET and run on the server thread without the lock; port is set before
    // that thread starts.
    std::string wsdl = readFile(TRAWLIX_WSDL_PATH);
    const std::string attribute = "address location=\"";
    const auto at = wsdl.find(attribute);
    if (at == std::string::npos) return wsdl;
    const auto from = at + attribute.size();
    const auto to = wsdl.find('"', from);
    if (to == std::string::npos) return wsdl;
    // Only the first address attribute is rewritten; if it or its closing quote is missing, the
    // file is served unchanged.
    return wsdl.replace(from, to - from,
                        "http://127.0.0.1:" + std::to_string(port) + kSearchPath);
  }

  void serve();
};

namespace {

// user is set to the skeleton in its constructor.
LoopbackSkeleton &skeletonOf(soap *ctx) { return *static_cast<LoopbackSkeleton *>(ctx->user); }

// Closes sockets under the lock so that the destructor never shuts down a descriptor number that
// has been closed and handed out again.
int closeSocket(soap *ctx, SOAP_SOCKET socket) {
  auto &state = skeletonOf(ctx).state;
  std::lock_guard lock(state.mutex);
  // Cleared before the close so the destructor only ever shuts down a connection that is still
  // open.
  if (state.client == socket) state.client = SOAP_INVALID_SOCKET;
  return ::close(socket) == 0 ? SOAP_OK : SOAP_EOF;
}

// Installed as gSOAP's GET hook. The query is ignored and only the description path is served. The
// connection is closed before returning SOAP_STOP, so gSOAP sends nothing of its own; send errors
// are ignored.
int answerGet(soap *ctx) {
  auto &skeleton = skeletonOf(ctx);
  std::string path = ctx->path;
  path = path.substr(0, path.find('?'));
  std::string bytes;
  if (path == kDescriptionPath) {
    const std::string body = skeleton.state.description();
    if (body.empty()) {
      bytes = httpHead("500 Internal Server Error", "text/plain", 0);
    } else {
      bytes = httpHead("200 OK", "text/xml; charset=utf-8", body.size()) + body;
    }
  } else {
    const std::string body = "not found\n";
    bytes = httpHead("404 Not Found", "text/plain", body.size()) + body;
  }
  ctx->keep_alive = 0;
  (void)ctx->fsend(ctx, bytes.data(), bytes.size());
  soap_force_closesock(ctx);
  return SOAP_STOP;
}

}  // namespace

LoopbackSkeleton::LoopbackSkeleton(LoopbackSoapServer::State &s)
    : GoogleSearchServiceService(SOAP_C_UTFSTRING, SOAP_C_UTFSTRING), state(s) {
  soap->user = this;
  soap->fget = answerGet;
  soap->fclosesocket = closeSocket;
  soap->bind_flags = SO_REUSEADDR;
  // Writes to a client that has gone fail with an error instead of raising SIGPIPE in the test
  // process.
  soap->socket_flags = MSG_NOSIGNAL;
  soap->accept_timeout = -100000;  // 100 ms, so that the loop notices a shutdown soon
  // Positive values are seconds: 10 s for each receive and send.
  soap->recv_timeout = 10;
  soap->send_timeout = 10;
}

RecordedRequest LoopbackSkeleton::startRecord(const char *operation,
                                              const std::string &key) const {
  RecordedRequest request;
  request.operation = operation;
  request.path = soap->path;
  // The action is absent when the request had no SOAPAction header.
  request.soapAction = soap->action ? soap->action : "";
  request.key = key;
  return request;
}

bool LoopbackSkeleton::send(const std::string &bytes) {
  // Stops at the first failed slice; false tells the caller the client is no longer reading.
  for (std::size_t at = 0; at < bytes.size(); at += kChunk) {
    if (soap->fsend(soap, bytes.data() + at, std::min(kChunk, bytes.size() - at)) != SOAP_OK)
      return false;
  }
  return true;
}

int LoopbackSkeleton::hangUp() {
  // SOAP_STOP makes the serving loop end this connection without a response of its own.
  soap->keep_alive = 0;
  soap_force_closesock(soap);
  return SOAP_STOP;
}

int LoopbackSkeleton::sendRaw(const std::string &xmlBody) {
  // A failed send is ignored; the connection is closed either way.
  send(httpHead("200 OK", "text/xml; charset=utf-8", xmlBody.size()) + xmlBody);
  return hangUp();
}

int LoopbackSkeleton::sendTruncated(const std::string &q, int start, int count) {
  const std::string envelope = renderSearchEnvelope(q, start, count);
  const std::string half = envelope.substr(0, envelope.size() / 2);
  // Announces the whole envelope but sends half: a 2000-byte envelope is announced as 2000 and cut
  // after 1000.
  send(httpHead("200 OK", "text/xml; charset=utf-8", envelope.size()) + half);
  return hangUp();
}

int LoopbackSkeleton::sendMalformed() {
  // Starts like an answer, then breaks nesting and leaves an entity unterminated.
  const std::string body =
      "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
      "<SOAP-ENV:Envelope xmlns:SOAP-ENV=\"http://schemas.xmlsoap.org/soap/envelope/\" "
      "xmlns:ns1=\"urn:GoogleSearch\"><SOAP-ENV:Body><ns1:doGoogleSearchResponse>"
      "<return><resultElements><item><title>Broken &amp title</snippet></return>"
      "</SOAP-ENV:Body><html><body>Service Unavailable</body>\n";
  // The announced length is right, so only the XML is broken.
  send(httpHead("200 OK", "text/xml; charset=utf-8", body.size()) + body);
  return hangUp();
}

int LoopbackSkeleton::sendOversized(const std::string &q, int start, int count) {
  // At least one element, so the marker snippet is in the envelope.
  const std::string envelope = renderSearchEnvelope(q, start, std::max(1, count), kFillerMark);
  const auto mark = envelope.find(kFillerMark);
  const std::string before = envelope.substr(0, mark);
  const std::string after = envelope.substr(mark + std::string(kFillerMark).size());
  // The total announced equals kOversizedBytes, with at least one filler byte even if the envelope
  // alone is larger: envelope parts of 1200 bytes give kOversizedBytes − 1200 bytes of filler.
  const std::size_t filler =
      LoopbackSoapServer::kOversizedBytes - std::min(LoopbackSoapServer::kOversizedBytes - 1,
                                                     before.size() + after.size());
  if (!send(httpHead("200 OK", "text/xml; charset=utf-8", before.size() + filler + after.size()) +
            before))
    return hangUp();
  // One reusable slice of 'x' is streamed repeatedly instead of building the whole body.
  const std::string chunk(kChunk, 'x');
  for (std::size_t sent = 0; sent < filler; sent += kChunk) {
    if (soap->fsend(soap, chunk.data(), std::min(kChunk, filler - sent)) != SOAP_OK)
      return hangUp();  // the client gave up, as it should
  }
  send(after);
  return hangUp();
}

int LoopbackSkeleton::doGetCachedPage(const std::string &key, const std::string &url,
                                      ns1__doGetCachedPageResponse &r) {
  RecordedRequest request = startRecord("doGetCachedPage", key);
  request.url = url;
  const SearchPlan plan = state.record(std::move(request));
  // A raw answer takes precedence over the default cached page.
  if (plan.raw) return sendRaw(*plan.raw);
  const std::string page = "<html>cached " + url + "</html>";
  r.return_.__size = static_cast<int>(page.size());
  // The buffer belongs to the context and is freed when serve calls destroy after the connection.
  r.return_.__ptr = static_cast<unsigned char *>(soap_malloc(soap, page.size() + 1));
  std::copy(page.begin(), page.end(), r.return_.__ptr);
  return SOAP_OK;
}

int LoopbackSkeleton::doSpellingSuggestion(const std::string &key, const std::string &phrase,
                                           ns1__doSpellingSuggestionResponse &r) {
  RecordedRequest request = startRecord("doSpellingSuggestion", key);
  request.phrase = phrase;
  const SearchPlan plan = state.record(std::move(request));
  // A raw answer takes precedence over the default suggestion.
  if (plan.raw) return sendRaw(*plan.raw);
  r.return_ = "suggestion for " + phrase;
  return SOAP_OK;
}

int LoopbackSkeleton::doGoogleSearch(const std::string &key, const std::string &q, int start,
                                     int maxResults, bool filter, const std::string &restrict_,
                                     bool safeSearch, const std::string &lr,
                                     const std::string &ie, const std::string &oe,
                                     ns1__doGoogleSearchResponse &r) {
  // All parameters are recorded before any scripted behaviour, so dropped and failing searches
  // still appear in requests().
  RecordedRequest request = startRecord("doGoogleSearch", key);
  request.q = q;
  request.start = start;
  request.maxResults = maxResults;
  request.filter = filter;
  request.restrict = restrict_;
  request.safeSearch = safeSearch;
  request.lr = lr;
  request.ie = ie;
  request.oe = oe;
  const SearchPlan plan = state.record(std::move(request));

  if (plan.failure) {
    switch (*plan.failure) {
    case LoopbackSoapServer::Failure::Fault:
      // Returns SOAP_FAULT, and gSOAP sends a fault envelope; the string is copied into the
      // context to outlive this call.
      return soap_receiverfault(soap_strdup(soap, (kFaultPrefix + key).c_str()), nullptr);
    case LoopbackSoapServer::Failure::Drop:
      return hangUp();
    case LoopbackSoapServer::Failure::Slow:
      // After the wait it falls through to the raw or normal answer; if the server is being
      // destroyed it hangs up instead.
      if (!state.sleep(plan.slowDelay)) return hangUp();
      break;
    case LoopbackSoapServer::Failure::Truncated:
      return sendTruncated(q, start, plan.elements);
    case LoopbackSoapServer::Failure::Malformed:
      return sendMalformed();
    case LoopbackSoapServer::Failure::Oversized:
      return sendOversized(q, start, plan.elements);
    }
  }
  if (plan.raw) return sendRaw(*plan.raw);
  // gSOAP serializes the filled answer once this returns SOAP_OK.
  fillSearchAnswer(soap, r, q, start, plan.elements, {}, plan.pageBase);
  return SOAP_OK;
}

// Checks stopping, waits up to 100 ms for a connection, publishes it as client, then serves it
// until it ends. destroy frees everything allocated for that connection; a connection accepted
// after stopping was set is closed unserved.
void LoopbackSoapServer::State::serve() {
  LoopbackSkeleton &server = *skeleton;
  for (;;) {
    {
      std::lock_guard lock(mutex);
      if (stopping) return;
    }
    const SOAP_SOCKET socket = server.accept();
    if (!soap_valid_socket(socket)) {
      // errnum 0 is the accept time-out; anything else (out of descriptors, say) must not spin.
      if (server.soap->errnum != 0) sleep(std::chrono::milliseconds(10));
      continue;
    }
    bool live = false;
    {
      std::lock_guard lock(mutex);
      live = !stopping;
      if (live) client = socket;
    }
    // Handles requests on this connection until it closes or a handler returns SOAP_STOP.
    if (live) server.serve();
    soap_force_closesock(server.soap);
    server.destroy();
  }
}

LoopbackSoapServer::LoopbackSoapServer() : state_(std::make_unique<State>()) {
  state_->skeleton = std::make_unique<LoopbackSkeleton>(*state_);
  soap *ctx = state_->skeleton->soap;
  // Port 0 lets the kernel choose a free port, read back below; the backlog is 16.
  if (!soap_valid_socket(state_->skeleton->bind("127.0.0.1", 0, 16))) {
    char message[512];
    soap_sprint_fault(ctx, message, sizeof message);
    throw std::runtime_error(std::string("loopback SOAP server cannot bind: ") + message);
  }
  sockaddr_in address{};
  socklen_t length = sizeof address;
  if (::getsockname(ctx->master, reinterpret_cast<sockaddr *>(&address), &length) != 0)
    throw std::runtime_error("loopback SOAP server cannot read its port");
  state_->port = ntohs(address.sin_port);
  // Started last, once port is known, since description() reads it without the lock.
  state_->thread = std::thread([state = state_.get()] { state->serve(); });
}

LoopbackSoapServer::~LoopbackSoapServer() {
  {
    // Under the lock, so closeSocket cannot close the client while it is being shut down.
    std::lock_guard lock(state_->mutex);
    state_->stopping = true;
    // Wakes a blocked accept at once (Linux fails it on a shut-down listener); the accept
    // time-out is only the fallback. The listener stays open until the thread has ended.
    ::shutdown(state_->skeleton->soap->master, SHUT_RDWR);
    if (soap_valid_socket(state_->client)) ::shutdown(state_->client, SHUT_RDWR);
  }
  state_->wake.notify_all();
  state_->thread.join();
  // Only after the join, since the thread uses the skeleton; the listener is closed with it.
  state_->skeleton.reset();
}

int LoopbackSoapServer::port() const { return state_->port; }

std::string LoopbackSoapServer::baseUrl() const {
  return "http://127.0.0.1:" + std::to_string(state_->port);
}

std::string LoopbackSoapServer::endpoint() const { return baseUrl() + kSearchPath; }

// Clamped when used, so a negative count gives empty answers.
void LoopbackSoapServer::setElementsPerAnswer(int n) {
  std::lock_guard lock(state_->mutex);
  state_->elementsPerAnswer = n;
}

void LoopbackSoapServer::setElementsAt(int request, int n) {
  std::lock_guard lock(state_->mutex);
  // request is the zero-based index among searches only.
  state_->elementsAt[request] = n;
}

void LoopbackSoapServer::setFailureAt(int request, Failure failure) {
  std::lock_guard lock(state_->mutex);
  state_->scripts[request] = failure;
}

void LoopbackSoapServer::setPageBase(std::string base) {
  std::lock_guard lock(state_->mutex);
  state_->pageBase = std::move(base);
}

void LoopbackSoapServer::setSlowDelay(std::chrono::milliseconds delay) {
  std::lock_guard lock(state_->mutex);
  state_->slowDelay = delay;
}

void LoopbackSoapServer::setRawAnswerAt(int request, std::string xmlBody) {
  std::lock_guard lock(state_->mutex);
  state_->scripts[request] = std::move(xmlBody);
}

void LoopbackSoapServer::setRawAnswer(std::string xmlBody) {
  std::lock_guard lock(state_->mutex);
  // Applies to every operation, and a raw script at a search's index overrides it.
  state_->rawAnswer = std::move(xmlBody);
}

std::vector<RecordedRequest> LoopbackSoapServer::requests() const {
  std::lock_guard lock(state_->mutex);
  // A copy, safe to read while the server goes on recording.
  return state_->recorded;
}

}  // namespace trawlix::test
