#include "search/GoogleSearchPort.h"

#include "platform/OwnServiceProof.h"
#include "text/AsciiCase.h"
#include "text/Utf8Repair.h"
#include "platform/ServiceHosts.h"
#include "soapGoogleSearchServiceProxy.h"

#include <QXmlStreamReader>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <mutex>

namespace trawlix {

namespace {

constexpr const char *kAction = "urn:GoogleSearchAction";

using Clock = std::chrono::steady_clock;

// Holds a call to its whole-exchange limit. gSOAP checks its own transfer time-out only after a
// read returns, so a peer dripping one byte just inside each read's time-out could hold a call
// for a whole read time-out past the limit; here every read waits at most for what is left.
struct ExchangeClock {
  size_t (*read)(soap *, char *, size_t) = nullptr;  // gSOAP's own reader
  int receiveTimeoutSeconds = 0;
  int transferTimeoutSeconds = 0;
  Clock::time_point deadline;
  bool expired = false;
  // The bytes of a character that the last piece of the answer ended inside.
  std::string unfinished;
  // The answer's HTTP header as far as it has come, until its blank line.
  std::string header;
  bool headerDone = false;
  // Its body comes as it is: neither compressed nor in chunks, so its bytes are the text's.
  bool plainBody = false;
};

// gSOAP decodes UTF-8 leniently: an overlong "C0 AF" would become "/", a cut-short sequence
// would swallow the byte after it. Each piece of an answer whose body comes as it is (the local
// service's and most services' answers) is therefore checked as it is read, before it is parsed,
// and each maximal ill-formed part (the Unicode standard's unit of replacement) is overwritten in
// place by SUB followed by FS for each further byte: control characters that no answer carries
// as text, which gSOAP passes through and which become one U+FFFD each once the strings are out
// (a SUB the service sent itself, the substitute character, becomes one too).
// gSOAP hands over the pieces as they arrive, before it undoes chunks or compression, so such
// bodies are left to gSOAP's own reading.
constexpr char kBadStart = '\x1A';
constexpr char kBadMore = '\x1C';

int markIllFormedUtf8(soap *ctx, const char *piece, size_t length) {
  auto *clock = static_cast<ExchangeClock *>(ctx->user);
  char *bytes = const_cast<char *>(piece);  // gSOAP's own buffer, about to be parsed
  std::size_t at = 0;
  if (!clock->headerDone) {
    constexpr std::size_t kMostHeader = 64 * 1024;
    const std::size_t had = clock->header.size();
    clock->header.append(piece, std::min(length, kMostHeader - std::min(had, kMostHeader)));
    const std::size_t end = clock->header.find("\r\n\r\n");
    if (end == std::string::npos) return SOAP_OK;
    clock->headerDone = true;
    const std::string header = AsciiLowered(clock->header.substr(0, end));
    clock->plainBody = header.find("\ncontent-encoding:") == std::string::npos &&
                       header.find("\ntransfer-encoding:") == std::string::npos;
    at = end + 4 - std::min(had, end + 4);
  }
  if (!clock->plainBody) return SOAP_OK;
  if (!clock->unfinished.empty()) {
    // Finish the character the last piece ended in; what was already passed on stays as it is.
    std::string joined = clock->unfinished;
    joined.append(piece, std::min<std::size_t>(length, 3));
    const int size = Utf8CharacterAt(joined, 0);
    const std::size_t had = clock->unfinished.size();
    clock->unfinished.clear();
    if (size > 0) at += static_cast<std::size_t>(size) - had;
  }
  const std::string_view text(piece, length);
  while (at < length) {
    const int size = Utf8CharacterAt(text, at);
    if (size > 0) {
      at += static_cast<std::size_t>(size);
      continue;
    }
    const auto bad = static_cast<std::size_t>(-size);
    if (at + bad >= length && bad < 4 && static_cast<unsigned char>(bytes[at]) >= 0xC2 &&
        static_cast<unsigned char>(bytes[at]) <= 0xF4) {
      // Cut by the end of this piece, not (yet) ill-formed: the next piece decides.
      clock->unfinished.assign(bytes + at, length - at);
      break;
    }
    bytes[at] = kBadStart;
    for (std::size_t k = 1; k < bad; ++k) bytes[at + k] = kBadMore;
    at += bad;
  }
  return SOAP_OK;
}

// A string of an answer with every marked ill-formed part as one U+FFFD.
std::string withReplacements(const std::string &text) {
  if (text.find(kBadStart) == std::string::npos) return text;
  std::string out;
  out.reserve(text.size() + 8);
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == kBadStart) {
      out.append(kReplacementCharacter);
      while (i + 1 < text.size() && text[i + 1] == kBadMore) ++i;
    } else {
      out.push_back(text[i]);
    }
  }
  return out;
}

size_t boundedRead(soap *ctx, char *buffer, size_t length) {
  auto *clock = static_cast<ExchangeClock *>(ctx->user);
  if (clock->transferTimeoutSeconds <= 0) return clock->read(ctx, buffer, length);  // unbounded
  const auto left =
      std::chrono::duration_cast<std::chrono::microseconds>(clock->deadline - Clock::now());
  if (left.count() <= 0) {
    clock->expired = true;
    return 0;
  }
  const long long perRead = 1000000LL * clock->receiveTimeoutSeconds;
  // A negative time-out counts microseconds.
  ctx->recv_timeout = perRead > 0 && perRead <= left.count()
                          ? clock->receiveTimeoutSeconds
                          : -static_cast<int>(std::max<long long>(1, left.count()));
  const size_t got = clock->read(ctx, buffer, length);
  if (got == 0 && Clock::now() >= clock->deadline) clock->expired = true;
  return got;
}

// Starts the clock of one exchange on ctx.
void startExchange(soap *ctx, ExchangeClock &clock) {
  if (ctx->frecv != boundedRead) {
    clock.read = ctx->frecv;
    ctx->frecv = boundedRead;
    ctx->user = &clock;
  }
  clock.expired = false;
  clock.unfinished.clear();
  clock.header.clear();
  clock.headerDone = false;
  clock.plainBody = false;
  clock.deadline = Clock::now() + std::chrono::seconds(clock.transferTimeoutSeconds);
  ctx->fpreparerecv = markIllFormedUtf8;
}

// TLS for https addresses: the peer's chain must lead to one of the system's certificate
// authorities and name the host connected to.
void requireVerifiedTls(soap *ctx, const std::string &address) {
  if (address.rfind("https:", 0) != 0) return;
  static std::once_flag once;
  std::call_once(once, [] {
    soap_ssl_init();
    // TLS writes go through write(), which raises SIGPIPE when the peer has gone (a refused
    // certificate closes the connection); that must fail the call, not end the program.
    std::signal(SIGPIPE, SIG_IGN);
  });
  if (soap_ssl_client_context(ctx, SOAP_SSL_DEFAULT, nullptr, nullptr, nullptr, nullptr,
                              nullptr) != SOAP_OK)
    throw SoapError("The system's certificate authorities cannot be loaded for a secure "
                    "connection.");
}

// Applies the transport's bounds to a gSOAP context. UTF-8 in and out, or any text outside
// Latin-1 is mangled on the way.
void configure(soap *ctx, const SoapTransport &transport) {
  soap_set_imode(ctx, SOAP_C_UTFSTRING);
  // Requests share no data between elements, so they go out as plain trees: no multi-reference
  // analysis pass over the pointer table for every call. Answers may still use href/multiRef.
  soap_set_omode(ctx, SOAP_C_UTFSTRING | SOAP_XML_TREE);
  ctx->connect_timeout = transport.connectTimeoutSeconds;
  ctx->recv_timeout = transport.receiveTimeoutSeconds;
  // A request is well under a socket buffer, so sending never waits on the peer; the whole
  // exchange is bounded by the transfer time-out all the same. Without a send time-out gSOAP
  // spares a poll before every write.
  ctx->send_timeout = 0;
  ctx->transfer_timeout = transport.transferTimeoutSeconds;
  ctx->recv_maxlength = transport.maxAnswerBytes;
  ctx->maxlength = static_cast<long>(transport.maxFieldBytes);
  ctx->maxoccurs = transport.maxArrayElements;
  // The kernel's own socket buffer sizes serve; setting them costs two calls per connection.
  ctx->sndbuf = 0;
  ctx->rcvbuf = 0;
}

// The text of the failure held in a gSOAP context, and its cause in a few words: the service's
// fault string, the HTTP status, or what went wrong with the connection.
SoapError errorOf(soap *ctx, const ExchangeClock &clock) {
  if (clock.expired) {
    SoapError late("The search service did not complete its answer within " +
                   std::to_string(clock.transferTimeoutSeconds) + " seconds.");
    late.setCause("time-out after " + std::to_string(clock.transferTimeoutSeconds) + " s");
    return late;
  }
  const char *faultString = nullptr;
  const char *faultCode = nullptr;
  std::string message;
  const bool fault =
      ctx->error == SOAP_FAULT || ctx->error == SOAP_SVR_FAULT || ctx->error == SOAP_CLI_FAULT;
  if (fault) {
    const char **code = soap_faultcode(ctx);
    faultCode = code ? *code : nullptr;
    faultString = soap_fault_string(ctx);
  }
  char buffer[1024];
  soap_sprint_fault(ctx, buffer, sizeof buffer);
  message = buffer;
  while (!message.empty() && (message.back() == '\n' || message.back() == '\r'))
    message.pop_back();
  if (ctx->error == SOAP_SSL_ERROR)
    message = "The secure connection to the search service was refused: its certificate is not "
              "trusted or does not name the host.\n" + message;
  std::string cause;
  if (ctx->error >= 100 && ctx->error < 600) {
    cause = "HTTP status " + std::to_string(ctx->error);
  } else {
    const char *text = soap_fault_string(ctx);
    const char *detail = soap_fault_detail(ctx);
    cause = text ? text : "";
    if (!fault && detail && *detail) cause += std::string(": ") + detail;
  }
  if (cause.empty()) cause = message;
  SoapError error(message, faultCode ? faultCode : "", faultString ? faultString : "");
  error.setCause(std::move(cause));
  return error;
}

void copyCategory(const ns1__DirectoryCategory &from, DirectoryCategory &to) {
  to.fullViewableName = withReplacements(from.fullViewableName);
  to.specialEncoding = withReplacements(from.specialEncoding);
}

void copyElement(const ns1__ResultElement &from, ResultElement &to) {
  to.summary = withReplacements(from.summary);
  to.URL = withReplacements(from.URL);
  to.snippet = withReplacements(from.snippet);
  to.title = withReplacements(from.title);
  to.cachedSize = withReplacements(from.cachedSize);
  to.relatedInformationPresent = from.relatedInformationPresent;
  to.hostName = withReplacements(from.hostName);
  if (from.directoryCategory) {
    to.directoryCategory = std::make_unique<DirectoryCategory>();
    copyCategory(*from.directoryCategory, *to.directoryCategory);
  }
  to.directoryTitle = withReplacements(from.directoryTitle);
}

// The port over a gSOAP proxy; one context, so one thread at a time.
class SoapGoogleSearchPort final : public GoogleSearchPort {
public:
  SoapGoogleSearchPort(std::string endpoint, std::shared_ptr<SoapTransport> transport)
      : endpoint_(std::move(endpoint)), transport_(std::move(transport)),
        proxy_(SOAP_C_UTFSTRING) {
    configure(proxy_.soap, *transport_);
    clock_.receiveTimeoutSeconds = transport_->receiveTimeoutSeconds;
    clock_.transferTimeoutSeconds = transport_->transferTimeoutSeconds;
    requireVerifiedTls(proxy_.soap, endpoint_);
  }

  std::vector<unsigned char> doGetCachedPage(const std::string &key,
                                             const std::string &url) override {
    ns1__doGetCachedPageResponse answer;
    Cleanup cleanup(proxy_);
    begin(0, transport_->maxAnswerBytes);  // a page is as long as the answer may be
    if (proxy_.doGetCachedPage(endpoint_.c_str(), kAction, key, url, answer) != SOAP_OK)
      throw errorOf(proxy_.soap, clock_);
    if (!answer.return_.__ptr || answer.return_.__size <= 0) return {};
    return {answer.return_.__ptr, answer.return_.__ptr + answer.return_.__size};
  }

  std::string doSpellingSuggestion(const std::string &key, const std::string &phrase) override {
    ns1__doSpellingSuggestionResponse answer;
    Cleanup cleanup(proxy_);
    begin(transport_->maxFieldBytes, transport_->maxSearchAnswerBytes);
    if (proxy_.doSpellingSuggestion(endpoint_.c_str(), kAction, key, phrase, answer) != SOAP_OK)
      throw errorOf(proxy_.soap, clock_);
    return withReplacements(answer.return_);
  }

  std::unique_ptr<GoogleSearchResult>
  doGoogleSearch(const std::string &key, const std::string &q, int start, int maxResults,
                 bool filter, const std::string &restrict, bool safeSearch, const std::string &lr,
                 const std::string &ie, const std::string &oe) override {
    ns1__doGoogleSearchResponse answer;
    answer.return_ = nullptr;
    Cleanup cleanup(proxy_);
    begin(transport_->maxFieldBytes, transport_->maxSearchAnswerBytes);
    if (proxy_.doGoogleSearch(endpoint_.c_str(), kAction, key, q, start, maxResults, filter,
                              restrict, safeSearch, lr, ie, oe, answer) != SOAP_OK)
      throw errorOf(proxy_.soap, clock_);
    if (!answer.return_) throw SoapError("The search service sent an answer without a result.");
    const ns1__GoogleSearchResult &wire = *answer.return_;
    auto result = std::make_unique<GoogleSearchResult>();
    result->documentFiltering = wire.documentFiltering;
    result->searchComments = withReplacements(wire.searchComments);
    result->estimatedTotalResultsCount = wire.estimatedTotalResultsCount;
    result->estimateIsExact = wire.estimateIsExact;
    if (wire.resultElements && wire.resultElements->__ptr) {
      result->resultElements.resize(static_cast<std::size_t>(std::max(0, wire.resultElements->__size)));
      for (std::size_t i = 0; i < result->resultElements.size(); ++i)
        copyElement(wire.resultElements->__ptr[i], result->resultElements[i]);
    }
    result->searchQuery = withReplacements(wire.searchQuery);
    result->startIndex = wire.startIndex;
    result->endIndex = wire.endIndex;
    result->searchTips = withReplacements(wire.searchTips);
    if (wire.directoryCategories && wire.directoryCategories->__ptr) {
      result->directoryCategories.resize(
          static_cast<std::size_t>(std::max(0, wire.directoryCategories->__size)));
      for (std::size_t i = 0; i < result->directoryCategories.size(); ++i)
        copyCategory(wire.directoryCategories->__ptr[i], result->directoryCategories[i]);
    }
    result->searchTime = wire.searchTime;
    return result;
  }

  std::string endpoint() const override { return endpoint_; }

private:
  // Arms one call: its clock, the longest text field its answer may hold (0: unbounded) and the
  // longest answer.
  void begin(std::size_t maxFieldBytes, std::size_t maxAnswerBytes) {
    proxy_.soap->maxlength = static_cast<long>(maxFieldBytes);
    proxy_.soap->recv_maxlength = std::min(maxAnswerBytes, transport_->maxAnswerBytes);
    startExchange(proxy_.soap, clock_);
    // The user's own service answers only calls that prove they come from its user; gSOAP sends
    // these lines with the next call's header and then forgets them.
    proofLines_.clear();
    for (const std::string &line : OwnServiceProof("POST", endpoint_))
      proofLines_.append(proofLines_.empty() ? "" : "\r\n").append(line);
    proxy_.soap->http_extra_header = proofLines_.empty() ? nullptr : proofLines_.c_str();
  }

  // Frees what gSOAP allocated for one answer once it has been copied out.
  struct Cleanup {
    explicit Cleanup(GoogleSearchServiceProxy &p) : proxy(p) {}
    ~Cleanup() { proxy.destroy(); }
    GoogleSearchServiceProxy &proxy;
  };

  std::string endpoint_;
  std::shared_ptr<SoapTransport> transport_;
  std::string proofLines_;  // the extra header lines of the call under way
  GoogleSearchServiceProxy proxy_;
  ExchangeClock clock_;
};

// Reads a service description over HTTP with the transport's bounds.
std::string fetchDescription(const std::string &address, const SoapTransport &transport) {
  soap *ctx = soap_new();
  configure(ctx, transport);
  ctx->maxlength = 0;  // the description is one document, bounded by the answer's size
  ExchangeClock clock;
  clock.receiveTimeoutSeconds = transport.receiveTimeoutSeconds;
  clock.transferTimeoutSeconds = transport.transferTimeoutSeconds;
  try {
    requireVerifiedTls(ctx, address);
  } catch (...) {
    soap_free(ctx);
    throw;
  }
  startExchange(ctx, clock);
  std::string body;
  bool ok = soap_GET(ctx, address.c_str(), nullptr) == SOAP_OK && soap_begin_recv(ctx) == SOAP_OK;
  if (ok) {
    std::size_t length = 0;
    const char *text = soap_http_get_body(ctx, &length);
    ok = text != nullptr && soap_end_recv(ctx) == SOAP_OK;
    if (ok) body.assign(text, length);
  }
  SoapError failure = ok ? SoapError("") : errorOf(ctx, clock);
  soap_closesock(ctx);
  soap_destroy(ctx);
  soap_end(ctx);
  soap_free(ctx);
  if (!ok) throw failure;
  return body;
}

}  // namespace

std::string DefaultSearchEndpoint() {
  return HostBase(CurrentHosts().searchApi, "http") + "/search/beta2";
}

std::string DefaultServiceDescription() {
  return HostBase(CurrentHosts().searchApi, "http") + "/GoogleSearch.wsdl";
}

std::string FindServiceAddress(const std::string &wsdl, const std::string &service,
                               const std::string &port) {
  QXmlStreamReader xml(QByteArray::fromRawData(wsdl.data(), static_cast<qsizetype>(wsdl.size())));
  const QString wantedService = QString::fromStdString(service);
  const QString wantedPort = QString::fromStdString(port);
  bool inService = false;
  bool inPort = false;
  while (!xml.atEnd()) {
    const auto token = xml.readNext();
    if (token == QXmlStreamReader::StartElement) {
      const auto name = xml.name();
      const auto nameAttribute = xml.attributes().value(QLatin1String("name"));
      if (name == QLatin1String("service")) {
        inService = nameAttribute == wantedService;
      } else if (inService && name == QLatin1String("port")) {
        inPort = nameAttribute == wantedPort;
      } else if (inPort && name == QLatin1String("address")) {
        return xml.attributes().value(QLatin1String("location")).toString().toStdString();
      }
    } else if (token == QXmlStreamReader::EndElement) {
      if (xml.name() == QLatin1String("service")) inService = false;
      if (xml.name() == QLatin1String("port")) inPort = false;
    }
  }
  return {};
}

std::shared_ptr<GoogleSearchPort> MakeGoogleSearchPort(bool useWSDL, const std::string &address,
                                                       std::shared_ptr<SoapTransport> transport) {
  std::string target = address;
  if (target.empty()) target = useWSDL ? DefaultServiceDescription() : DefaultSearchEndpoint();
  if (!transport) transport = std::make_shared<SoapTransport>();
  if (useWSDL) {
    const std::string description = fetchDescription(target, *transport);
    target = FindServiceAddress(description, "GoogleSearchService", "GoogleSearchPort");
    if (target.empty())
      throw SoapError("The service description names no port GoogleSearchPort of service "
                      "GoogleSearchService.");
  }
  return std::make_shared<SoapGoogleSearchPort>(std::move(target), std::move(transport));
}

}  // namespace trawlix
