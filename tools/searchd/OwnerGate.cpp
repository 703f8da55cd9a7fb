/*
 * Lets a request through only when its time and nonce headers are well formed, its time lies
 * within the slack of now, and its proof matches a MAC computed under the owner's secret over
 * method, path, query, time and nonce. Only a request that passes all of these takes the lock and
 * records its nonce, so requests without a valid proof never fill the nonce table. Old nonces are
 * swept under that lock before each new one is recorded.
 */
#include "searchd/OwnerGate.h"

#include "platform/wire/RequestProof.h"
#include "platform/wire/VisitedPagesWire.h"

#include <algorithm>
#include <cctype>

namespace trawlix::searchd {

namespace {

bool allDigits(const std::string &text, std::size_t most) {
  return !text.empty() && text.size() <= most &&
         std::all_of(text.begin(), text.end(), [](unsigned char c) { return std::isdigit(c); });
}

bool isNonce(const std::string &text) {
  return text.size() == 2 * kProofNonceBytes &&
         text.find_first_not_of("0123456789abcdef") == std::string::npos;
}

}  // namespace

bool OwnerGate::admits(const HttpRequest &request, std::int64_t now) {
  const std::string time = request.header("x-trawlix-time");
  const std::string nonce = request.header("x-trawlix-nonce");
  // At most 18 digits keeps std::stoll from overflowing, since any 18-digit number is below 2^63.
  if (!allDigits(time, 18) || !isNonce(nonce)) return false;
  const std::int64_t sent = std::stoll(time);
  if (sent < now - kProofTimeSlackSeconds || sent > now + kProofTimeSlackSeconds) return false;
  if (!SameMac(request.header("x-trawlix-proof"),
               RequestProofMac(secret_, request.method, request.path, request.query, time, nonce)))
    return false;
  std::lock_guard lock(mutex_);
  forgetExpired(now);
  // When the table is still full after the sweep, the request is refused rather than an unexpired
  // nonce being dropped.
  if (seen_.size() >= kMaxRemembered) return false;
  // A proof seen before is a copy of one already answered.
  return seen_.emplace(nonce, sent).second;
}

void OwnerGate::forgetExpired(std::int64_t now) {
  // Once a second at most: a sweep is linear in the nonces kept.
  if (now == lastSweep_ && seen_.size() < kMaxRemembered) return;
  lastSweep_ = now;
  std::erase_if(seen_, [now](const auto &entry) {
    return entry.second < now - kProofTimeSlackSeconds;
  });
}

HttpResponse NotTheOwner() {
  return HttpResponse::Text(403, "this service answers its owner's program only\n");
}

}  // namespace trawlix::searchd
