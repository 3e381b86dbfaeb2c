// An owner is the weak side of a lifetime token: whatever is given one (a timer, an HTTP callback, a
// posted completion) does nothing once the token has expired. Display objects and scopes hand out
// tokens; an empty owner (default-constructed) means "owned by nobody", so it never expires.
#pragma once

#include <memory>

namespace zarnick::platform {

using Owner = std::weak_ptr<const void>;

// True for an owner made from a token (even one that has expired since), false for an empty owner.
[[nodiscard]] inline bool isOwned(const Owner& owner) {
  const Owner empty;
  return owner.owner_before(empty) || empty.owner_before(owner);
}

// True when both came from the same token; still answers after the token has expired.
[[nodiscard]] inline bool sameOwner(const Owner& a, const Owner& b) {
  return !a.owner_before(b) && !b.owner_before(a);
}

// True for an owned owner whose token has ended.
[[nodiscard]] inline bool hasEnded(const Owner& owner) {
  return isOwned(owner) && owner.expired();
}

}  // namespace zarnick::platform
