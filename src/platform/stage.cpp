/*
 * Keeps the display tree and turns touches, taps and keys into calls on its objects. A touch
 * enters through injectTouch, which keeps one state per touch id from "began" to the end, asks
 * hitTest for the objects under the point and offers them the event in that order, unless a
 * focused object takes it alone. Taps are worked out from the same state once the touch has ended.
 * Touch focus and keyboard focus are weak references, checked for removal at each use. Removed
 * objects wait in the graveyard until the per-frame callback frees them.
 */
#include "platform/stage.hpp"

#include <cmath>

namespace zarnick::platform {

namespace {

// Asked of each object on the way down, so a hidden group takes its whole subtree out of hit
// testing. A hidden but hit-testable group lets the walk continue, and each child is then judged
// by its own flags.
bool takesPart(const DisplayObject& o) {
  return (o.isVisible && o.alpha > 0) || o.isHitTestable;
}

// Carries the combined transform down the tree and brings the point back through its inverse, so
// each object is tested in its own local coordinates.
void collectHits(const ObjectPtr& object, const Affine& parent, Point p, std::vector<ObjectPtr>& out) {
  if (!takesPart(*object)) {
    return;
  }
  const Affine m = parent.then(object->localTransform());
  if (object->kind() == Kind::group) {
    const auto& group = static_cast<const Group&>(*object);
    if (group.clip()) {
      // The clip is in the group's local space. A point outside it rules out the children too,
      // even those that reach beyond the clip, and so does a transform without an inverse, such as
      // a zero scale.
      const auto inv = m.inverse();
      if (!inv || !group.clip()->contains(inv->apply(p))) {
        return;
      }
    }
    const std::size_t before = out.size();
    const auto& children = group.children();
    // Later children lie on top, so they are visited first.
    for (auto it = children.rbegin(); it != children.rend(); ++it) {
      collectHits(*it, m, p, out);
    }
    // A group has no area of its own here: it counts as hit only when a descendant added something
    // to the list.
    if (out.size() > before) {
      out.push_back(object);
    }
    return;
  }
  const auto inv = m.inverse();
  if (inv && object->hitsLocal(inv->apply(p))) {
    out.push_back(object);
  }
}

}  // namespace

Stage::Stage(Runtime& runtime, Screen screen, std::shared_ptr<Fonts> fonts)
    : runtime_(runtime), screen_(std::move(screen)), fonts_(std::move(fonts)) {
  root_ = newGroup();
  root_->setGraveyard(&graveyard_);
  // The scene goes in before the overlay, so the reverse walk in collectHits reaches the overlay
  // first.
  scene_ = root_->insert(newGroup());
  overlay_ = root_->insert(newGroup());
  frame_ = runtime_.onFrame([this](const FrameEvent&) { collectGarbage(); });
}

Stage::~Stage() {
  // The frame callback captures this, so it is dropped first; then the tree lets go of its pointer
  // to graveyard_ before that vector is destroyed.
  frame_.reset();
  root_->setGraveyard(nullptr);
}

void Stage::collectGarbage() {
  // Freeing may run destructors that remove more objects; take the list first.
  while (!graveyard_.empty()) {
    auto batch = std::move(graveyard_);
    // A moved-from vector has no promised content, so it is emptied explicitly. Destroying the
    // batch may fill graveyard_ again, and the loop runs until it stays empty.
    graveyard_.clear();
    batch.clear();
  }
}

void Stage::postTouch(TouchPhase phase, double x, double y, std::int64_t id) {
  // The closure captures this, so the stage must still exist when the input phase runs it.
  runtime_.postInput([this, phase, x, y, id] { injectTouch(phase, x, y, id); });
}

std::vector<ObjectPtr> Stage::hitTest(double x, double y) const {
  std::vector<ObjectPtr> out;
  collectHits(root_, Affine{}, {x, y}, out);
  // The root can only be the last entry, since a group is added after its children. The root and
  // the two layers are left out, so touch and tap listeners put on them are not called by
  // dispatch.
  if (!out.empty() && out.back() == root_) {
    out.pop_back();
  }
  std::erase_if(out, [this](const ObjectPtr& o) { return o == scene_ || o == overlay_; });
  return out;
}

void Stage::injectTouch(TouchPhase phase, double x, double y, std::int64_t id) {
  if (phase == TouchPhase::began) {
    // A second "began" with the same id starts over: the old start point, stray flag and focus are
    // lost.
    touches_[id] = TouchState{x, y, false, {}};
  }
  auto state = touches_.find(id);
  if (state == touches_.end()) {
    return;  // moved or ended without a began: nothing to continue
  }
  TouchState& touch = state->second;
  // Straying is permanent for the touch, even if the finger comes back. From (100, 100), a move to
  // (106, 108) is exactly 10 away and still a tap; (107, 108) is about 10.6 away and is not.
  if (std::hypot(x - touch.xStart, y - touch.yStart) > kTapSlop) {
    touch.strayed = true;
  }
  // The event copies the start point because listeners may inject touches and erase or replace
  // this state. The reference `touch` must not be used once they have run.
  const TouchEvent event{phase,   x,   y, touch.xStart, touch.yStart, id, runtime_.clock().nowMs(),
                         nullptr, this};

  // A tap goes to what was under the finger when it lifted, before the "ended" listeners ran: a
  // button that closes its dialog on release still takes the tap, rather than what lay beneath.
  std::vector<std::pair<ObjectPtr, bool>> tapTargets;
  if (phase == TouchPhase::ended && !touch.strayed) {
    for (auto& object : hitTest(x, y)) {
      const bool listens = object->hasTapListeners();
      tapTargets.emplace_back(std::move(object), listens);
    }
  }

  // The locked pointer keeps the object alive through its own dispatch. If it has been removed
  // from the tree, the touch goes back to ordinary hit dispatch.
  auto focused = touch.focus.lock();
  if (focused && focused->isRemoved()) {
    focused.reset();
    touch.focus.reset();
  }
  if (focused) {
    // The listener's answer is ignored: a focused object's event goes no further, even when it
    // returns false.
    runtime_.guard().run("touch", [&] { focused->dispatchTouch(event); });
  } else {
    // The list holds the objects alive while listeners run, whatever they remove.
    for (const auto& object : hitTest(x, y)) {
      if (object->isRemoved() || !object->hasTouchListeners()) {
        continue;
      }
      bool handled = false;
      runtime_.guard().run("touch", [&] { handled = object->dispatchTouch(event); });
      if (handled) {
        break;
      }
    }
  }

  if (phase == TouchPhase::ended || phase == TouchPhase::cancelled) {
    // The state may have been replaced by a listener that injected a new touch of the same id.
    state = touches_.find(id);
    const bool tap = phase == TouchPhase::ended && state != touches_.end() && !state->second.strayed;
    if (state != touches_.end()) {
      // The state goes before the tap is sent, so a tap listener that calls setFocus for this id
      // changes nothing.
      touches_.erase(state);
    }
    if (tap) {
      const TapEvent tapEvent{x, y, 1, nullptr, this};
      for (const auto& target : tapTargets) {
        const ObjectPtr& object = target.first;
        // Whether the object listened was noted before the "ended" listeners ran. A removed object
        // that had listened ends the tap, while a removed one that had not is passed over.
        if (object->isRemoved() && target.second) {
          break;  // the tap was its, and it is gone
        }
        if (object->isRemoved() || !object->hasTapListeners()) {
          continue;
        }
        bool handled = false;
        runtime_.guard().run("tap", [&] { handled = object->dispatchTap(tapEvent); });
        if (handled) {
          break;
        }
      }
    }
  }
}

void Stage::setFocus(DisplayObject* object, std::int64_t touchId) {
  auto it = touches_.find(touchId);
  if (it == touches_.end()) {
    return;
  }
  if (object && !object->isRemoved()) {
    it->second.focus = object->weak_from_this();
  } else {
    it->second.focus.reset();
  }
}

DisplayObject* Stage::focus(std::int64_t touchId) const {
  const auto it = touches_.find(touchId);
  if (it == touches_.end()) {
    return nullptr;
  }
  auto locked = it->second.focus.lock();
  // The temporary lock ends here, so the returned pointer is good only while something else keeps
  // the object alive.
  return locked && !locked->isRemoved() ? locked.get() : nullptr;
}

void Stage::setKeyboardFocus(DisplayObject* object) {
  auto* target = dynamic_cast<KeyboardTarget*>(object);
  auto old = keyboard_.lock();
  if (old.get() == object) {
    return;
  }
  // The old field is cleared before it is told, so keyboardFocus() gives null during its callback.
  // An object that is not a KeyboardTarget leaves the keyboard with nobody.
  keyboard_.reset();
  if (auto* oldTarget = dynamic_cast<KeyboardTarget*>(old.get()); oldTarget && !old->isRemoved()) {
    oldTarget->keyboardFocusChanged(false);
  }
  if (target && !object->isRemoved()) {
    keyboard_ = object->weak_from_this();
    target->keyboardFocusChanged(true);
  }
}

DisplayObject* Stage::keyboardFocus() const {
  auto locked = keyboard_.lock();
  return locked && !locked->isRemoved() ? locked.get() : nullptr;
}

void Stage::injectText(std::string_view utf8) {
  if (auto* target = dynamic_cast<KeyboardTarget*>(keyboardFocus())) {
    runtime_.guard().run("keyboard", [&] { target->keyboardText(utf8); });
  }
}

void Stage::injectKey(std::string_view key) {
  if (auto* target = dynamic_cast<KeyboardTarget*>(keyboardFocus())) {
    runtime_.guard().run("keyboard", [&] { target->keyboardKey(key); });
  }
}

// With scale 2 and xOffset -10, pixel 100 becomes 100 / 2 - 10 = 40, and contentToScreen gives (40
// + 10) * 2 = 100 back.
Point Stage::screenToContent(Point pixel) const {
  return {pixel.x / screen_.scale + screen_.xOffset, pixel.y / screen_.scale + screen_.yOffset};
}

Point Stage::contentToScreen(Point content) const {
  return {(content.x - screen_.xOffset) * screen_.scale, (content.y - screen_.yOffset) * screen_.scale};
}

}  // namespace zarnick::platform
