#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace trawlix {

// Makes this process non-dumpable: no core file and no debugger of another user's rights sees
// the secrets it holds. Call before reading one.
void KeepSecretsOutOfCoreDumps();

// Overwrites every byte a string owns, then empties it.
void WipeString(std::string &text);

// A secret held in libsodium's guarded memory: locked out of swap, fenced by guard pages and
// wiped when freed.
class GuardedSecret {
public:
  GuardedSecret() = default;
  explicit GuardedSecret(std::string_view text);
  ~GuardedSecret();
  GuardedSecret(GuardedSecret &&other) noexcept;
  GuardedSecret &operator=(GuardedSecret &&other) noexcept;
  GuardedSecret(const GuardedSecret &) = delete;
  GuardedSecret &operator=(const GuardedSecret &) = delete;

  std::string_view view() const { return {data_ ? data_ : "", size_}; }

private:
  char *data_ = nullptr;
  std::size_t size_ = 0;
};

}  // namespace trawlix
