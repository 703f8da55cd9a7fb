# trawlix_http_parse: the service's HTTP request and answer types and the reader that makes
# requests out of what a connection brings. Plain C++ (no Qt, no Xapian, of the program only the
# percent decoding that its request proofs share), so that the tests' loopback servers read
# requests with the service's own code; the tests include this file themselves when the service
# is not built.
add_library(trawlix_http_parse STATIC
  ${CMAKE_CURRENT_LIST_DIR}/Http.cpp ${CMAKE_CURRENT_LIST_DIR}/Http.h)
target_include_directories(trawlix_http_parse PUBLIC ${PROJECT_SOURCE_DIR}/tools)
target_link_libraries(trawlix_http_parse PRIVATE trawlix_options trawlix_shared_headers)
set_target_properties(trawlix_http_parse PROPERTIES AUTOMOC OFF)
