// The reward of one ad moment (an energy refill for a watched ad, a claimed bonus): paid by the
// first result that earns it and never again, whatever results follow (a rewarded ad's "adRewarded"
// and then its dismissal, a fallback's failure and then its dismissal) and even when the payment
// itself leads to another result, as closing the window of the moment may.
#pragma once

#include <functional>
#include <utility>

namespace zarnick::economy {

class AdReward {
 public:
  explicit AdReward(std::function<void()> pay) : pay_(std::move(pay)) {}

  // Pays unless paid already; true when this call paid.
  bool pay() {
    if (paid_) {
      return false;
    }
    paid_ = true;  // before paying: a result heard during the payment pays nothing
    std::function<void()> pay = std::move(pay_);
    pay_ = nullptr;
    if (pay) {
      pay();
    }
    return true;
  }
  [[nodiscard]] bool isPaid() const { return paid_; }

 private:
  std::function<void()> pay_;
  bool paid_ = false;
};

}  // namespace zarnick::economy
