#include "economy/economyGallery.hpp"

#include <utility>

namespace zarnick::economy {

namespace {

void collectTexts(const platform::DisplayObject& object, std::string& into) {
  if (!object.isVisible)
    return;
  if (const auto* text = dynamic_cast<const platform::Text*>(&object)) {
    if (!text->text().empty())
      into += (into.empty() ? "" : " ") + text->text();
  }
  if (const auto* group = dynamic_cast<const platform::Group*>(&object)) {
    for (const auto& child : group->children())
      collectTexts(*child, into);
  }
}

}  // namespace

std::string shownText(const platform::DisplayObject& object) {
  std::string text;
  collectTexts(object, text);
  return text;
}

void EconomyGalleryScene::create(platform::Group& view, const Record&) {
  // No back route: the back key leaves the app from here, as from the other galleries.
  kit_.storyboard.returnRoute() = {};
  const core::ScreenGeometry& g = kit_.geometry;
  auto bkg = view.insert(platform::newRect(g.W, g.H));
  bkg->x = g.C.x;
  bkg->y = g.C.y;
  bkg->fill = kit_.colors.bkg();
  auto title = view.insert(kit_.graphicText.make(
      {.text = "the economy's buttons", .fontSize = 18, .fillColor = kit_.colors.header().normal}));
  title->x = g.C.x;
  title->y = g.UL.y + 90;
  // The buttons sit in a row across the top, as on the screens that show them.
  shown_.clear();
  const double gap = g.W / static_cast<double>(makers_.size() + 1);
  for (std::size_t i = 0; i < makers_.size(); ++i) {
    GalleryButton button = makers_[i].make();
    if (!button.widget)
      continue;
    view.insert(button.widget);
    button.widget->x = g.UL.x + gap * static_cast<double>(i + 1);
    button.widget->y = g.UL.y + 40;
    shown_.push_back({makers_[i].name, std::move(button), {}});
  }
}

void EconomyGalleryScene::willEnter(const Record& params) {
  visit().after(kit_.stage.runtime().timers(), 1, [this, params] { enter(params); });
}

void EconomyGalleryScene::enter(const Record&) {
  isActive = true;
  platform::Runtime& runtime = kit_.stage.runtime();
  platform::Log& log = runtime.log();
  visit().onEach(runtime.bus(), "window", [&log](const Record& e) {
    log.write("economyGallery: window " + e.value("event", "") +
              (e.contains("reason") ? " " + e.value("reason", "") : ""));
  });
  visit().onEach(runtime.bus(), "iap", [&log](const Record& e) {
    if (e.value("event", "") == "transaction")
      log.write("economyGallery: iap " + e.value("type", "") + " " + e.value("productID", ""));
  });
  visit().add(runtime.onFrame([this](const platform::FrameEvent&) { logChanges(); }));
  logChanges();
}

void EconomyGalleryScene::logChanges() {
  for (Shown& s : shown_) {
    const std::string now = shownText(*s.button.widget);
    if (now != s.last) {
      s.last = now;
      kit_.stage.runtime().log().write("economyGallery: " + s.name + " button shows " + now);
    }
  }
}

void EconomyGalleryScene::destroy(const Record&) {
  for (Shown& s : shown_) {
    if (s.button.cleanup)
      s.button.cleanup();
  }
  shown_.clear();
}

}  // namespace zarnick::economy
