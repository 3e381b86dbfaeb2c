// The stage: a scene layer below an overlay layer (windows, banners, elements carried across a
// scene reload), touch and tap dispatch, touch focus, keyboard focus for text fields, and the
// conversions between screen pixels and content coordinates.
//
// Dispatch: the objects under the touch are listed topmost first, a group right after its hit
// children (so a group hears what its children let through). The event goes to each in turn until a
// listener returns true. An object whose visibility or alpha hides it (or hides a parent) takes part
// only when it is `isHitTestable`. Once an object takes the focus of a touch, every later event of
// that touch goes to it alone. A tap follows an "ended" that never strayed beyond kTapSlop from
// where it began.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string_view>
#include <vector>

#include "platform/display.hpp"
#include "platform/fonts.hpp"
#include "platform/runtime.hpp"
#include "platform/screen.hpp"

namespace zarnick::platform {

// What a focused text field implements to hear the keyboard.
class KeyboardTarget {
 public:
  virtual ~KeyboardTarget() = default;
  virtual void keyboardText(std::string_view utf8) = 0;
  // "deleteBackward" or "submit".
  virtual void keyboardKey(std::string_view key) = 0;
  virtual void keyboardFocusChanged(bool focused) = 0;
};

class Stage {
 public:
  static constexpr double kTapSlop = 10;  // content units

  Stage(Runtime& runtime, Screen screen, std::shared_ptr<Fonts> fonts);
  ~Stage();
  Stage(const Stage&) = delete;
  Stage& operator=(const Stage&) = delete;

  Runtime& runtime() { return runtime_; }
  [[nodiscard]] const Screen& screen() const { return screen_; }
  [[nodiscard]] const std::shared_ptr<Fonts>& fonts() const { return fonts_; }

  Group& root() { return *root_; }
  Group& sceneLayer() { return *scene_; }
  Group& overlayLayer() { return *overlay_; }
  [[nodiscard]] const Group& root() const { return *root_; }

  // A touch in content coordinates, dispatched now. The window backend posts its touches through the
  // runtime's input phase with postTouch.
  void injectTouch(TouchPhase phase, double x, double y, std::int64_t id = 0);
  void postTouch(TouchPhase phase, double x, double y, std::int64_t id = 0);

  // Gives a touch's later events to `object` (null releases the focus).
  void setFocus(DisplayObject* object, std::int64_t touchId = 0);
  [[nodiscard]] DisplayObject* focus(std::int64_t touchId = 0) const;

  // The objects under a content point, in dispatch order.
  [[nodiscard]] std::vector<ObjectPtr> hitTest(double x, double y) const;

  // The text field the keyboard types into; the object must be a KeyboardTarget (null clears).
  void setKeyboardFocus(DisplayObject* object);
  [[nodiscard]] DisplayObject* keyboardFocus() const;
  void injectText(std::string_view utf8);
  void injectKey(std::string_view key);

  [[nodiscard]] Point screenToContent(Point pixel) const;
  [[nodiscard]] Point contentToScreen(Point content) const;

  // Frees what was removed since the last call; the stage calls it once a frame.
  void collectGarbage();
  [[nodiscard]] std::size_t pendingFrees() const { return graveyard_.size(); }

 private:
  struct TouchState {
    double xStart = 0, yStart = 0;
    bool strayed = false;
    std::weak_ptr<DisplayObject> focus;
  };

  Runtime& runtime_;
  Screen screen_;
  std::shared_ptr<Fonts> fonts_;
  std::vector<ObjectPtr> graveyard_;
  std::shared_ptr<Group> root_, scene_, overlay_;
  std::map<std::int64_t, TouchState> touches_;
  std::weak_ptr<DisplayObject> keyboard_;
  Subscription frame_;
};

}  // namespace zarnick::platform
