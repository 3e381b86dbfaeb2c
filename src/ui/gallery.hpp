// The developer gallery: one scrolling page that shows every kind of display object and widget the
// engine draws, so a screenshot tells at a glance whether drawing works on a device persona. The
// game shows it until its real scenes exist. Other pages of developer art (atlas frames, colour
// schemes) add their own sections with addSection and addRow.
#pragma once

#include <memory>
#include <string>

#include "platform/atlas.hpp"
#include "platform/display.hpp"
#include "platform/stage.hpp"
#include "platform/widgets.hpp"

namespace zarnick::ui {

class Gallery {
 public:
  // Builds the page into `parent` (the stage's scene layer when null). Without an atlas, the image
  // examples say so.
  Gallery(platform::Stage& stage, std::shared_ptr<const platform::Atlas> atlas,
          platform::Group* parent = nullptr);

  // A section heading under everything so far.
  void addSection(const std::string& title);
  // A row `height` high under everything so far; lay it out from x 0 (page's left margin) to width(),
  // y from 0 down.
  std::shared_ptr<platform::Group> addRow(double height);
  [[nodiscard]] double width() const { return width_; }
  platform::ScrollView& page() { return *page_; }

 private:
  void buildShapes();
  void buildTexts();
  void buildImages();
  void buildWidgets();
  void buildScrollView();

  platform::Stage& stage_;
  std::shared_ptr<const platform::Atlas> atlas_;
  std::shared_ptr<platform::ScrollView> page_;
  double width_ = 0;
  double nextY_ = 0;
};

}  // namespace zarnick::ui
