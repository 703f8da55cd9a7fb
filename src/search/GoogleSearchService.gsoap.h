// The search service's interface, the single source from which soapcpp2 generates the client
// proxy, the server skeleton and the service description. Class, member and parameter names are
// the XML names on the wire, letter for letter and in order; they are case-sensitive.
//
// Wire form: SOAP 1.1, RPC style, SOAP encoding, every operation with the action
// "urn:GoogleSearchAction". Members of a ns1__ class are unqualified elements of an
// xsi:type="ns1:X" struct; the two array classes carry no prefix so that soapcpp2 treats them as
// SOAP-encoded arrays with their arrayType attribute.

//gsoap ns1 service name: GoogleSearchService
//gsoap ns1 service type: GoogleSearchPort
//gsoap ns1 service portName: GoogleSearchPort
//gsoap ns1 service binding: GoogleSearchBinding
//gsoap ns1 service port: http://127.0.0.1:47613/search/beta2
//gsoap ns1 service namespace: urn:GoogleSearch
//gsoap ns1 service style: rpc
//gsoap ns1 service encoding: encoded
//gsoap ns1 service method-action: doGetCachedPage "urn:GoogleSearchAction"
//gsoap ns1 service method-action: doSpellingSuggestion "urn:GoogleSearchAction"
//gsoap ns1 service method-action: doGoogleSearch "urn:GoogleSearchAction"

#include <string>

class ns1__DirectoryCategory {
public:
  std::string fullViewableName;
  std::string specialEncoding;
};

class ns1__ResultElement {
public:
  std::string summary;
  std::string URL;
  std::string snippet;
  std::string title;
  std::string cachedSize;
  bool relatedInformationPresent;
  std::string hostName;
  ns1__DirectoryCategory *directoryCategory;
  std::string directoryTitle;
};

class ResultElementArray {
public:
  ns1__ResultElement *__ptr;
  int __size;
};

class DirectoryCategoryArray {
public:
  ns1__DirectoryCategory *__ptr;
  int __size;
};

class ns1__GoogleSearchResult {
public:
  bool documentFiltering;
  std::string searchComments;
  int estimatedTotalResultsCount;
  bool estimateIsExact;
  ResultElementArray *resultElements;
  std::string searchQuery;
  int startIndex;
  int endIndex;
  std::string searchTips;
  DirectoryCategoryArray *directoryCategories;
  double searchTime;
};

class xsd__base64Binary {
public:
  unsigned char *__ptr;
  int __size;
};

// Each answer wraps its value in a response struct whose member "return_" is the element
// <return> on the wire (the trailing underscore is dropped).
struct ns1__doGetCachedPageResponse { xsd__base64Binary return_; };
struct ns1__doSpellingSuggestionResponse { std::string return_; };
struct ns1__doGoogleSearchResponse { ns1__GoogleSearchResult *return_; };

int ns1__doGetCachedPage(std::string key, std::string url,
                         struct ns1__doGetCachedPageResponse &r);
int ns1__doSpellingSuggestion(std::string key, std::string phrase,
                              struct ns1__doSpellingSuggestionResponse &r);
// "restrict" is a keyword to soapcpp2; the trailing underscore keeps the wire name "restrict".
int ns1__doGoogleSearch(std::string key, std::string q, int start, int maxResults, bool filter,
                        std::string restrict_, bool safeSearch, std::string lr, std::string ie,
                        std::string oe, struct ns1__doGoogleSearchResponse &r);
