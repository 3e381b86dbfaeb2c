/*
 * Passes ad requests from the contracts interface to the policy and translates the reports on
 * their way back. Each displayAd with a listener gets its own small shared state, which tells
 * whether the call is still running and how many reports are queued; from it the wrapped listener
 * chooses between direct delivery and a post to the runtime. A report whose owner has ended is
 * dropped on either path.
 */
#include "ads/adFace.hpp"

#include <memory>
#include <utility>

namespace zarnick::ads {

namespace {

contracts::AdStatus contractStatus(AdStatus status) {
  switch (status) {
    case AdStatus::Attempted:
      return contracts::AdStatus::attempted;
    case AdStatus::Aborted:
      return contracts::AdStatus::aborted;
    case AdStatus::Loaded:
      return contracts::AdStatus::loaded;
    case AdStatus::Displayed:
      return contracts::AdStatus::displayed;
    case AdStatus::Clicked:
      return contracts::AdStatus::clicked;
    case AdStatus::Dismissed:
      return contracts::AdStatus::dismissed;
    case AdStatus::Rewarded:
      return contracts::AdStatus::rewarded;
    case AdStatus::Failed:
      return contracts::AdStatus::failed;
    case AdStatus::Closed:
      return contracts::AdStatus::closed;
    case AdStatus::Error:
    // The contract has no processing status, so it is reported as an error.
    case AdStatus::Processing:
      break;
  }
  return contracts::AdStatus::error;
}

}  // namespace

contracts::AdResult AdFace::toContract(const AdResult& result) {
  return {.status = contractStatus(result.status), .adType = result.adType, .reason = result.reason};
}

void AdFace::displayAd(const std::string& adType, contracts::AdDisplayOptions options,
                       platform::Owner owner) {
  AdOptions request;
  request.x = options.x;
  request.y = options.y;
  // With no one to report to, nothing needs holding back.
  if (!options.listener) {
    policy_.displayAd(adType, std::move(request));
    return;
  }
  // While the call runs, and while reports held from it wait, reports go to a later frame in order.
  struct Held {
    bool inCall = true;
    int waiting = 0;
  };
  // Shared by the listener and the posted reports, which outlive this call.
  auto held = std::make_shared<Held>();
  request.listener = [this, held, owner, listener = std::move(options.listener)](const AdResult& result) {
    contracts::AdResult report = toContract(result);
    // The count matters as well as the call: if two reports are queued when a third arrives after
    // the call, direct delivery would let it overtake them, so it is queued third.
    if (!held->inCall && held->waiting == 0) {
      if (!platform::hasEnded(owner)) {
        listener(report);
      }
      return;
    }
    ++held->waiting;
    runtime_.post(
        [held, owner, listener, report] {
          // Lowered even when the owner has ended; otherwise the count would never return to zero
          // and later reports would go on being queued.
          --held->waiting;
          if (!platform::hasEnded(owner)) {
            listener(report);
          }
        },
        scope_.owner());
  };
  policy_.displayAd(adType, std::move(request));
  held->inCall = false;
}

void AdFace::closeAd(const std::string& adType, double direction) {
  policy_.closeAd(adType, direction);
}

}  // namespace zarnick::ads
