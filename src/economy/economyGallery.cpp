/*
 * Shows the balance bar on an otherwise bare screen and writes to the log what its buttons
 * display. build collects the bar's widgets, and entered subscribes to window and transaction
 * events and compares the texts on every frame. The comparison reads the text from the display
 * tree, so it records what is drawn and not what the store holds.
 */
#include "economy/economyGallery.hpp"

#include <utility>

namespace zarnick::economy {

namespace {

// A hidden object ends the walk for its whole subtree. Visible texts "5" and "2:30" in one group
// give "5 2:30".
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

// No back route: the back key leaves the app from here, as from the other galleries.
ui::ScreenValues galleryValues() {
  ui::ScreenValues values;
  values.balanceBar = true;
  return values;
}

}  // namespace

std::string shownText(const platform::DisplayObject& object) {
  std::string text;
  collectTexts(object, text);
  return text;
}

EconomyGalleryScene::EconomyGalleryScene(Frame frame) : ui::Screen(std::move(frame), galleryValues()) {}

void EconomyGalleryScene::build(platform::Group& view, const Record&) {
  const core::ScreenGeometry& g = geometry();
  auto title = view.insert(kit().graphicText.make(
      {.text = "the economy's buttons", .fontSize = 18, .fillColor = kit().colors.header().normal}));
  title->x = g.C.x;
  title->y = g.UL.y + 90;
  // A rebuild starts with fresh entries whose last text is empty, so the current texts are logged
  // again.
  shown_.clear();
  if (const ui::BalanceBar* bar = balanceBar()) {
    shown_.push_back({"coin", bar->coinButton(), {}});
    shown_.push_back({"energy", bar->energyButton(), {}});
  }
}

void EconomyGalleryScene::entered(const Record&) {
  platform::Runtime& runtime = kit().stage.runtime();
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
  // Logs the starting texts at once, without waiting for the next frame.
  logChanges();
}

void EconomyGalleryScene::logChanges() {
  for (Shown& s : shown_) {
    const platform::DisplayObject* widget = s.widget.get();
    // A widget that is gone reads as empty text, so its loss is logged once and then stays quiet.
    const std::string now = widget != nullptr ? shownText(*widget) : std::string();
    if (now != s.last) {
      s.last = now;
      kit().stage.runtime().log().write("economyGallery: " + s.name + " button shows " + now);
    }
  }
}

}  // namespace zarnick::economy
