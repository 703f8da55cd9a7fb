#include "search/GoogleSearchPort.h"

#include "platform/net/HttpConnection.h"
#include "platform/net/OwnServiceProof.h"
#include "platform/net/ServiceHosts.h"
#include "text/Utf8Repair.h"
#include "soapGoogleSearchServiceProxy.h"

#include <QXmlStreamReader>

#include <algorithm>
#include <sstream>

namespace trawlix {

namespace {

constexpr const char *kAction = "urn:GoogleSearchAction";

// gSOAP writes and reads envelopes only; libcurl carries them. The answer reaches gSOAP whole,
// its chunks joined and its compression undone, so that its text can be checked first: gSOAP
// decodes UTF-8 leniently (an overlong "C0 AF" would become "/", a cut-short sequence would
// swallow the byte after it), and each ill-formed part of an answer becomes one U+FFFD before
// gSOAP sees it, however the answer arrived.
constexpr soap_mode kInMode = SOAP_C_UTFSTRING | SOAP_ENC_PLAIN;
// Requests share no data between elements, so they go out as plain trees: no multi-reference
// analysis pass over the pointer table for every call. Answers may still use href/multiRef.
constexpr soap_mode kOutMode = SOAP_C_UTFSTRING | SOAP_ENC_PLAIN | SOAP_XML_TREE;

// Stands in for gSOAP's own connecting: the envelope goes to a string, not a socket.
int writeToStream(soap *, const char *, const char *, int) { return SOAP_OK; }

// Applies the transport's bounds on what an answer may hold to a gSOAP context.
void configure(soap *ctx, const SoapTransport &transport) {
  soap_set_imode(ctx, kInMode);
  soap_set_omode(ctx, kOutMode);
  ctx->fconnect = writeToStream;
  ctx->maxlength = static_cast<long>(transport.maxFieldBytes);
  ctx->maxoccurs = transport.maxArrayElements;
}

ExchangeLimits limitsOf(const SoapTransport &transport, std::size_t maxAnswerBytes) {
  ExchangeLimits limits;
  limits.connectTimeoutSeconds = transport.connectTimeoutSeconds;
  limits.receiveTimeoutSeconds = transport.receiveTimeoutSeconds;
  limits.transferTimeoutSeconds = transport.transferTimeoutSeconds;
  limits.maxAnswerBytes = std::min(maxAnswerBytes, transport.maxAnswerBytes);
  return limits;
}

SoapError withCause(std::string message, std::string cause) {
  SoapError error(std::move(message));
  error.setCause(std::move(cause));
  return error;
}

// The failure of an exchange that gave no answer, for a person.
SoapError errorOf(const ExchangeFailure &failure, const std::string &what) {
  using Kind = ExchangeFailure::Kind;
  const std::string seconds = std::to_string(failure.seconds);
  switch (failure.kind) {
  case Kind::Expired:
    return withCause("The " + what + " did not complete its answer within " + seconds +
                         " seconds.",
                     "time-out after " + seconds + " s");
  case Kind::Stalled:
    return withCause("The " + what + "'s answer made no progress for " + seconds + " seconds.",
                     "time-out after " + seconds + " s");
  case Kind::Connect:
    return withCause("The " + what + " cannot be reached: " + failure.cause + ".", failure.cause);
  case Kind::TooLarge:
    return withCause("The " + what + "'s answer is larger than it may be.",
                     "answer too large");
  case Kind::Untrusted:
    return withCause("The secure connection to the " + what + " was refused: its certificate is "
                     "not trusted or does not name the host.\n" + failure.cause,
                     failure.cause);
  case Kind::Other:
    break;
  }
  return withCause("The " + what + "'s answer could not be read: " + failure.cause + ".",
                   failure.cause);
}

SoapError httpStatusError(long status, const std::string &what) {
  return withCause("The " + what + " answered HTTP status " + std::to_string(status) + ".",
                   "HTTP status " + std::to_string(status));
}

// The failure gSOAP met reading an answer: the service's fault, or an answer that is not one.
SoapError errorOf(soap *ctx, long status) {
  const bool fault =
      ctx->error == SOAP_FAULT || ctx->error == SOAP_SVR_FAULT || ctx->error == SOAP_CLI_FAULT;
  // SOAP 1.1 sends faults with 500; any other failing status with a body that is no fault is the
  // HTTP layer's refusal (a proxy's or server's error page).
  if (!fault && status != 200) return httpStatusError(status, "search service");
  const char *faultCode = nullptr;
  const char *faultString = nullptr;
  if (fault) {
    const char **code = soap_faultcode(ctx);
    faultCode = code ? *code : nullptr;
    faultString = soap_fault_string(ctx);
  }
  char buffer[1024];
  soap_sprint_fault(ctx, buffer, sizeof buffer);
  std::string message = buffer;
  while (!message.empty() && (message.back() == '\n' || message.back() == '\r'))
    message.pop_back();
  const char *text = soap_fault_string(ctx);
  const char *detail = soap_fault_detail(ctx);
  std::string cause = text ? text : "";
  if (!fault && detail && *detail) cause += std::string(": ") + detail;
  if (cause.empty()) cause = message;
  SoapError error(message, faultCode ? faultCode : "", faultString ? faultString : "");
  error.setCause(std::move(cause));
  return error;
}

// An answer's text with each ill-formed UTF-8 part as one U+FFFD.
std::string repaired(std::string body) {
  return IsValidUtf8(body) ? body : RepairUtf8(body);
}

void copyCategory(const ns1__DirectoryCategory &from, DirectoryCategory &to) {
  to.fullViewableName = (from.fullViewableName);
  to.specialEncoding = (from.specialEncoding);
}

void copyElement(const ns1__ResultElement &from, ResultElement &to) {
  to.summary = (from.summary);
  to.URL = (from.URL);
  to.snippet = (from.snippet);
  to.title = (from.title);
  to.cachedSize = (from.cachedSize);
  to.relatedInformationPresent = from.relatedInformationPresent;
  to.hostName = (from.hostName);
  if (from.directoryCategory) {
    to.directoryCategory = std::make_unique<DirectoryCategory>();
    copyCategory(*from.directoryCategory, *to.directoryCategory);
  }
  to.directoryTitle = (from.directoryTitle);
}

// The port over a gSOAP proxy and one kept connection; one thread at a time.
class SoapGoogleSearchPort final : public GoogleSearchPort {
public:
  SoapGoogleSearchPort(std::string endpoint, std::shared_ptr<SoapTransport> transport)
      : endpoint_(std::move(endpoint)), transport_(std::move(transport)),
        proxy_(kInMode, kOutMode) {
    configure(proxy_.soap, *transport_);
  }

  std::vector<unsigned char> doGetCachedPage(const std::string &key,
                                             const std::string &url) override {
    ns1__doGetCachedPageResponse answer;
    Cleanup cleanup(proxy_);
    call(0, transport_->maxAnswerBytes,  // a page is as long as the answer may be
         [&] { return proxy_.send_doGetCachedPage(endpoint_.c_str(), kAction, key, url); },
         [&] { return proxy_.recv_doGetCachedPage(answer); });
    if (!answer.return_.__ptr || answer.return_.__size <= 0) return {};
    return {answer.return_.__ptr, answer.return_.__ptr + answer.return_.__size};
  }

  std::string doSpellingSuggestion(const std::string &key, const std::string &phrase) override {
    ns1__doSpellingSuggestionResponse answer;
    Cleanup cleanup(proxy_);
    call(transport_->maxFieldBytes, transport_->maxSearchAnswerBytes,
         [&] { return proxy_.send_doSpellingSuggestion(endpoint_.c_str(), kAction, key, phrase); },
         [&] { return proxy_.recv_doSpellingSuggestion(answer); });
    return answer.return_;
  }

  std::unique_ptr<GoogleSearchResult>
  doGoogleSearch(const std::string &key, const std::string &q, int start, int maxResults,
                 bool filter, const std::string &restrict, bool safeSearch, const std::string &lr,
                 const std::string &ie, const std::string &oe) override {
    ns1__doGoogleSearchResponse answer;
    answer.return_ = nullptr;
    Cleanup cleanup(proxy_);
    call(transport_->maxFieldBytes, transport_->maxSearchAnswerBytes,
         [&] {
           return proxy_.send_doGoogleSearch(endpoint_.c_str(), kAction, key, q, start, maxResults,
                                             filter, restrict, safeSearch, lr, ie, oe);
         },
         [&] { return proxy_.recv_doGoogleSearch(answer); });
    if (!answer.return_) throw SoapError("The search service sent an answer without a result.");
    const ns1__GoogleSearchResult &wire = *answer.return_;
    auto result = std::make_unique<GoogleSearchResult>();
    result->documentFiltering = wire.documentFiltering;
    result->searchComments = wire.searchComments;
    result->estimatedTotalResultsCount = wire.estimatedTotalResultsCount;
    result->estimateIsExact = wire.estimateIsExact;
    if (wire.resultElements && wire.resultElements->__ptr) {
      result->resultElements.resize(static_cast<std::size_t>(std::max(0, wire.resultElements->__size)));
      for (std::size_t i = 0; i < result->resultElements.size(); ++i)
        copyElement(wire.resultElements->__ptr[i], result->resultElements[i]);
    }
    result->searchQuery = wire.searchQuery;
    result->startIndex = wire.startIndex;
    result->endIndex = wire.endIndex;
    result->searchTips = wire.searchTips;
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
  // One call: gSOAP writes the request envelope, the connection carries it and brings the answer,
  // gSOAP reads the answer once its text is sound. maxFieldBytes: the longest text field the
  // answer may hold (0: unbounded). Throws SoapError.
  template <typename Send, typename Receive>
  void call(std::size_t maxFieldBytes, std::size_t maxAnswerBytes, Send send, Receive receive) {
    soap *ctx = proxy_.soap;
    ctx->maxlength = static_cast<long>(maxFieldBytes);
    std::ostringstream request;
    ctx->os = &request;
    const int written = send();
    ctx->os = nullptr;
    if (written != SOAP_OK) throw errorOf(ctx, 200);

    // The user's own service answers only calls that prove they come from its user.
    std::vector<std::string> headers = OwnServiceProof("POST", endpoint_);
    headers.emplace_back("Content-Type: text/xml; charset=utf-8");
    headers.emplace_back(std::string("SOAPAction: \"") + kAction + "\"");
    headers.emplace_back("User-Agent: Trawlix/3.0");
    ExchangeAnswer answer;
    ExchangeFailure failure;
    if (!connection_.exchange("POST", endpoint_, request.str(), headers,
                              limitsOf(*transport_, maxAnswerBytes), answer, failure))
      throw errorOf(failure, "search service");

    const std::string body = repaired(std::move(answer.body));
    std::istringstream in(body);
    ctx->is = &in;
    const int read = receive();
    ctx->is = nullptr;
    if (read != SOAP_OK) throw errorOf(ctx, answer.status);
    if (answer.status != 200) throw httpStatusError(answer.status, "search service");
  }

  // Frees what gSOAP allocated for one answer once it has been copied out.
  struct Cleanup {
    explicit Cleanup(GoogleSearchServiceProxy &p) : proxy(p) {}
    ~Cleanup() { proxy.destroy(); }
    GoogleSearchServiceProxy &proxy;
  };

  std::string endpoint_;
  std::shared_ptr<SoapTransport> transport_;
  GoogleSearchServiceProxy proxy_;
  HttpConnection connection_;
};

// Reads a service description over HTTP with the transport's bounds.
std::string fetchDescription(const std::string &address, const SoapTransport &transport) {
  HttpConnection connection;
  ExchangeAnswer answer;
  ExchangeFailure failure;
  const std::vector<std::string> headers = {"User-Agent: Trawlix/3.0"};
  if (!connection.exchange("GET", address, {}, headers,
                           limitsOf(transport, transport.maxAnswerBytes), answer, failure))
    throw errorOf(failure, "service description's host");
  if (answer.status != 200) throw httpStatusError(answer.status, "service description's host");
  return answer.body;
}

}  // namespace

std::string DefaultSearchEndpoint(const ServiceHosts &hosts) {
  return HostBase(hosts.searchApi, "http") + "/search/beta2";
}

std::string DefaultServiceDescription(const ServiceHosts &hosts) {
  return HostBase(hosts.searchApi, "http") + "/GoogleSearch.wsdl";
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
  // The caller names the service; without an address there is nothing to bind to.
  if (address.empty()) throw SoapError("No address was given for the search service.");
  std::string target = address;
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
