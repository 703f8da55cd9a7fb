// searchd_query: one doGoogleSearch call, as a process of its own, for the search service
// benchmark: the generated gSOAP proxy and nothing else, so that the process costs what Xapian's
// quest costs to start. Prints the number of results, the service's estimate of the total and the
// time the service says the search took; exit status 1 on any failure.
//
//   searchd_query ENDPOINT KEY QUERY

#include "soapGoogleSearchServiceProxy.h"

#include <cstdio>

int main(int argc, char **argv) {
  if (argc != 4) {
    std::fprintf(stderr, "usage: searchd_query ENDPOINT KEY QUERY\n");
    return 2;
  }
  GoogleSearchServiceProxy proxy(SOAP_C_UTFSTRING);
  ns1__doGoogleSearchResponse answer;
  answer.return_ = nullptr;
  if (proxy.doGoogleSearch(argv[1], "urn:GoogleSearchAction", argv[2], argv[3], 0, 10, true, "",
                           false, "", "", "", answer) != SOAP_OK ||
      !answer.return_) {
    proxy.soap_stream_fault(std::cerr);
    return 1;
  }
  const ResultElementArray *elements = answer.return_->resultElements;
  std::printf("%d results of %d in %.6f s\n", elements ? elements->__size : 0,
              answer.return_->estimatedTotalResultsCount, answer.return_->searchTime);
  return 0;
}
