/*
 * Keeps secrets out of core dumps and ordinary memory: WipeString zeroes a string's buffer, and
 * GuardedSecret copies a secret once into read-only libsodium memory that moves hand over.
 */
#include "platform/secrets/SecretMemory.h"

#include <sodium.h>
#include <sys/prctl.h>

#include <cstring>
#include <new>
#include <utility>

namespace trawlix {

void KeepSecretsOutOfCoreDumps() { prctl(PR_SET_DUMPABLE, 0, 0, 0, 0); }

void WipeString(std::string &text) {
  // The whole capacity is zeroed, not just size: bytes past the end may still hold an earlier,
  // longer text.
  if (text.capacity() > 0) sodium_memzero(text.data(), text.capacity());
  text.clear();
}

GuardedSecret::GuardedSecret(std::string_view text) : size_(text.size()) {
  if (sodium_init() < 0) throw std::bad_alloc();
  // One byte more, for the terminating NUL.
  data_ = static_cast<char *>(sodium_malloc(size_ + 1));
  if (data_ == nullptr) throw std::bad_alloc();
  std::memcpy(data_, text.data(), size_);
  data_[size_] = '\0';
  sodium_mprotect_readonly(data_);
}

GuardedSecret::~GuardedSecret() {
  if (data_) sodium_free(data_);  // wipes before it frees
}

GuardedSecret::GuardedSecret(GuardedSecret &&other) noexcept
    : data_(std::exchange(other.data_, nullptr)), size_(std::exchange(other.size_, 0)) {}

GuardedSecret &GuardedSecret::operator=(GuardedSecret &&other) noexcept {
  if (this != &other) {
    if (data_) sodium_free(data_);
    // The source is left null and empty, so its destructor frees nothing and its view() yields "".
    data_ = std::exchange(other.data_, nullptr);
    size_ = std::exchange(other.size_, 0);
  }
  return *this;
}

}  // namespace trawlix
