// The XML namespace table of the generated SOAP code. It must be defined in exactly one object of
// every program, so it lives here, in the library that holds the generated code.
#include "GoogleSearchService.nsmap"
