#pragma once

#include <atomic>
#include <cstddef>
#include <functional>
#include <memory>
#include <string>

namespace trawlix::test {

// A misbehaving search service on 127.0.0.1: it reads each HTTP request whole and then hands the
// raw socket to a script that answers however badly it likes. One thread per connection; the
// destructor cuts every connection and joins, so a script that drips bytes forever still ends.
class HostileSoapPeer {
public:
  // The script writes the answer on fd; it must return soon once `stop` is set.
  using Script = std::function<void(int fd, const std::atomic<bool> &stop)>;

  explicit HostileSoapPeer(Script script);
  ~HostileSoapPeer();
  HostileSoapPeer(const HostileSoapPeer &) = delete;
  HostileSoapPeer &operator=(const HostileSoapPeer &) = delete;

  std::string endpoint() const;  // "http://127.0.0.1:<port>/search/beta2"

  // Writes all of data unless the peer went away; false then.
  static bool sendAll(int fd, const std::string &data);
  // An HTTP/1.1 200 head for a text/xml body of `length` bytes (no length header when negative),
  // with any extra header lines (each ending in \r\n).
  static std::string head(long long length, const std::string &extra = {});

private:
  struct State;
  std::unique_ptr<State> state_;
};

// The envelope of a doGoogleSearch answer around `inner` (the parts inside <return>).
std::string SearchAnswer(const std::string &inner);
// `count` result elements whose title is `titleBytes` letters long, declared as `declared`
// elements (count when negative).
std::string ResultElements(int count, std::size_t titleBytes, long long declared = -1);
// `count` result elements whose every text field (title, URL, snippet, summary, host name,
// directory title, cached size) is `fieldBytes` long.
std::string FatResultElements(int count, std::size_t fieldBytes);

}  // namespace trawlix::test
