#include "screens/passThroughScenes.hpp"

#include <algorithm>
#include <array>
#include <string_view>

#include "ui/colors.hpp"

namespace zarnick::screens {

void PassThroughScene::create(platform::Group& view, const Record& params) {
  const core::ScreenGeometry& g = kit_.geometry;
  auto background = view.insert(platform::newRect(g.W, g.H));
  background->x = (g.UL.x + g.BR.x) / 2;
  background->y = (g.UL.y + g.BR.y) / 2;
  background->fill = ui::Colors(kit_.skins).bkg();
  nextName_ = record::text(params, nameKey());
  const Record& next = record::get(params, paramsKey());
  nextParams_ = next.is_object() ? next : Record::object();
  forwarded_ = false;
}

void PassThroughScene::forward() {
  if (forwarded_) {
    return;
  }
  forwarded_ = true;
  ++forwards_;
  kit_.storyboard.gotoScene(nextName_, {.nextScene = nextParams_});
}

void CutScene::enter(const Record& /*params*/) {
  kit().storyboard.noteEntered();
  // Started once the switch has scheduled the purge of the screen that led here: timers of equal due
  // times fire in creation order, so that screen is gone before the way back builds it again.
  kit().storyboard.afterSwitch(
      [this] { visit().after(kit().stage.runtime().timers(), kForwardDelayMs, [this] { forward(); }); });
}

void InterstitialScene::enter(const Record& /*params*/) {
  kit().storyboard.noteEntered();
  const Record& scenes = record::path(s_.appConfig.get("ads"), {"interstitials", "scenes"});
  const bool listed = scenes.is_array() && std::any_of(scenes.begin(), scenes.end(), [](const Record& name) {
                        return name.is_string() && name.get<std::string>() == kName;
                      });
  if (listed && s_.shouldDisplayAd && s_.shouldDisplayAd("interstitial")) {
    // Reports that come once the visit is over reach no one.
    s_.ads.displayAd("interstitial",
                     {.listener = [this](const contracts::AdResult& result) { heard(result); }},
                     visit().owner());
    return;
  }
  forward();
}

void InterstitialScene::heard(const contracts::AdResult& result) {
  if (s_.hideActivityIndicator) {
    s_.hideActivityIndicator();
  }
  using contracts::AdStatus;
  static constexpr std::array<AdStatus, 5> kClosing = {AdStatus::clicked, AdStatus::dismissed,
                                                       AdStatus::closed, AdStatus::failed, AdStatus::aborted};
  if (std::find(kClosing.begin(), kClosing.end(), result.status) != kClosing.end()) {
    // The first closing report forwards; a dismissal after a click finds the visit already moving on.
    forward();
  }
}

}  // namespace zarnick::screens
