/*
 * Maintains a tree of display objects held by shared pointers, works out where they lie and passes
 * touches and taps to their listeners. Each object has a local transform; composing these up the
 * parent chain gives content coordinates, and the inverse leads back. Groups own their children,
 * while the link to the parent is a plain pointer that detach and the group's destructor must
 * clear. Removal is final: it ends the listeners and lifetime tokens of a whole subtree, and the
 * object itself may be parked in a graveyard so that running code can finish with it.
 */
#include "platform/display.hpp"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace zarnick::platform {

void Bounds::add(Point p) {
  // The first point replaces the zeros of an empty box; otherwise a lone point at (50, 50) would
  // give a box stretching back to the origin.
  if (empty) {
    *this = {p.x, p.y, p.x, p.y, false};
    return;
  }
  xMin = std::min(xMin, p.x);
  yMin = std::min(yMin, p.y);
  xMax = std::max(xMax, p.x);
  yMax = std::max(yMax, p.y);
}

void Bounds::add(const Bounds& other) {
  if (!other.empty) {
    add(Point{other.xMin, other.yMin});
    add(Point{other.xMax, other.yMax});
  }
}

// The result applies in first and this transform second, so a parent calls then with its child's
// transform.
Affine Affine::then(const Affine& in) const {
  return {a * in.a + c * in.b, b * in.a + d * in.b,        a * in.c + c * in.d,
          b * in.c + d * in.d, a * in.tx + c * in.ty + tx, b * in.tx + d * in.ty + ty};
}

std::optional<Affine> Affine::inverse() const {
  const double det = a * d - b * c;
  // An object scaled to zero on one axis has determinant 0: its points collapse onto a line and
  // cannot be mapped back.
  if (std::abs(det) < 1e-12) {
    return std::nullopt;
  }
  const double ia = d / det, ib = -b / det, ic = -c / det, id = a / det;
  return Affine{ia, ib, ic, id, -(ia * tx + ic * ty), -(ib * tx + id * ty)};
}

// Scales first, then rotates, then moves. At 90 degrees and scale 1 the point (1, 0) goes to (0,
// 1), which is downwards on screen. The shortcut for no rotation avoids the trigonometry.
Affine Affine::of(double x, double y, double rotation, double xScale, double yScale) {
  if (rotation == 0) {
    return {xScale, 0, 0, yScale, x, y};
  }
  const double r = rotation * std::numbers::pi / 180;
  const double cs = std::cos(r), sn = std::sin(r);
  // With y pointing down, this standard rotation turns clockwise on screen.
  return {cs * xScale, sn * xScale, -sn * yScale, cs * yScale, x, y};
}

std::string_view phaseName(TouchPhase phase) {
  switch (phase) {
    case TouchPhase::began:
      return "began";
    case TouchPhase::moved:
      return "moved";
    case TouchPhase::ended:
      return "ended";
    case TouchPhase::cancelled:
      return "cancelled";
  }
  return "cancelled";
}

// ---------------------------------------------------------------------------------------------------
// DisplayObject

DisplayObject::DisplayObject(Kind kind) : kind_(kind), life_(std::make_shared<char>(0)) {}

DisplayObject::~DisplayObject() = default;

// Gives a writable pointer into the object, valid only while the object lives, or null for an
// unknown name. Shape looks through its own names first and then falls back to this.
double* DisplayObject::property(std::string_view name) {
  if (name == "x") {
    return &x;
  }
  if (name == "y") {
    return &y;
  }
  if (name == "xScale") {
    return &xScale;
  }
  if (name == "yScale") {
    return &yScale;
  }
  if (name == "rotation") {
    return &rotation;
  }
  if (name == "alpha") {
    return &alpha;
  }
  if (name == "strokeWidth") {
    return &strokeWidth;
  }
  return nullptr;
}

Bounds DisplayObject::contentBounds() const {
  const Bounds local = localBounds();
  Bounds out;
  if (local.empty) {
    return out;
  }
  const Affine m = contentTransform();
  // All four corners are needed because rotation can make any of them the extreme one: a 10 by 10
  // square turned 45 degrees is about 14.1 wide.
  out.add(m.apply({local.xMin, local.yMin}));
  out.add(m.apply({local.xMax, local.yMin}));
  out.add(m.apply({local.xMin, local.yMax}));
  out.add(m.apply({local.xMax, local.yMax}));
  return out;
}

Affine DisplayObject::contentTransform() const {
  Affine m = localTransform();
  for (const Group* p = parent_; p; p = p->parent_) {
    // Each ancestor wraps around what has been built so far, from the nearest parent outwards.
    m = p->localTransform().then(m);
  }
  return m;
}

std::optional<Point> DisplayObject::contentToLocal(Point p) const {
  const auto inv = contentTransform().inverse();
  if (!inv) {
    return std::nullopt;
  }
  return inv->apply(p);
}

// Runs parent before children, except for onRemoved, which comes after the whole subtree is
// marked. onRemoving still sees the listeners and the lifetime token. The children stay in the
// group's list, so the subtree keeps its shape while it is parked.
void DisplayObject::markRemoved() {
  onRemoving();
  removed_ = true;
  life_.reset();
  listeners_.clear();
  if (kind_ == Kind::group) {
    for (const auto& child : static_cast<Group*>(this)->children_) {
      child->markRemoved();
    }
  }
  onRemoved();
}

void DisplayObject::renewLifetime() {
  if (removed_) {
    return;
  }
  // Replacing the token expires weak references to the old one, although the object itself lives
  // on.
  life_ = std::make_shared<char>(0);
  if (kind_ == Kind::group) {
    for (const auto& child : static_cast<Group*>(this)->children_) {
      child->renewLifetime();
    }
  }
}

void DisplayObject::removeSelf() {
  if (removed_) {
    return;
  }
  // The graveyard is looked up before detach, which clears parent_ and with it the way up.
  std::vector<ObjectPtr>* graveyard = parent_ ? parent_->findGraveyard() : nullptr;
  // self keeps the object alive through markRemoved, since the parent may have held the last
  // reference. An object without a parent is left to whoever owns it.
  ObjectPtr self = parent_ ? parent_->detach(this) : ObjectPtr();
  markRemoved();
  // Keep the subtree alive until the stage's end of frame: a dispatch may be standing on it.
  if (self && graveyard) {
    graveyard->push_back(std::move(self));
  }
}

void DisplayObject::toFront() {
  if (parent_) {
    Group* p = parent_;
    // p is a copy because detach clears parent_. The two arguments may be evaluated in either
    // order: a count taken before the detach is one too high, and insertAt clamps it.
    p->insertAt(p->numChildren(), p->detach(this));
  }
}

void DisplayObject::toBack() {
  if (parent_) {
    Group* p = parent_;
    p->insertAt(0, p->detach(this));
  }
}

std::uint64_t DisplayObject::addTouchListener(TouchListener listener) {
  const auto id = nextListenerId_++;
  // A removed object still hands out an id, but nothing is registered under it.
  if (!removed_) {
    listeners_.push_back(std::make_shared<Listener>(Listener{id, std::move(listener), nullptr}));
  }
  return id;
}

std::uint64_t DisplayObject::addTapListener(TapListener listener) {
  const auto id = nextListenerId_++;
  if (!removed_) {
    listeners_.push_back(std::make_shared<Listener>(Listener{id, nullptr, std::move(listener)}));
  }
  return id;
}

void DisplayObject::removeListener(std::uint64_t id) {
  for (auto& l : listeners_) {
    if (l->id == id) {
      // A dispatch in progress may hold this listener in its snapshot, so erasing it from the list
      // is not enough; the flag stops it there too.
      l->active = false;
    }
  }
  std::erase_if(listeners_, [id](const auto& l) { return l->id == id; });
}

bool DisplayObject::hasTouchListeners() const {
  return std::any_of(listeners_.begin(), listeners_.end(), [](const auto& l) { return l->touch != nullptr; });
}

bool DisplayObject::hasTapListeners() const {
  return std::any_of(listeners_.begin(), listeners_.end(), [](const auto& l) { return l->tap != nullptr; });
}

bool DisplayObject::hitsLocal(Point local) const {
  return localBounds().contains(local);
}

// Offers the event to the listeners in the order they were added until one returns true. The
// snapshot shares the Listener objects, so it sees their active flags change, while listeners
// added during the dispatch wait for the next event.
bool DisplayObject::dispatchTouch(TouchEvent event) {
  event.target = this;
  const auto snapshot = listeners_;  // listeners may add or remove listeners
  for (const auto& l : snapshot) {
    // An earlier listener may have removed this object, in which case the rest must not run.
    if (removed_) {
      return false;
    }
    if (l->active && l->touch && l->touch(event)) {
      return true;
    }
  }
  return false;
}

bool DisplayObject::dispatchTap(TapEvent event) {
  event.target = this;
  const auto snapshot = listeners_;
  for (const auto& l : snapshot) {
    if (removed_) {
      return false;
    }
    if (l->active && l->tap && l->tap(event)) {
      return true;
    }
  }
  return false;
}

// ---------------------------------------------------------------------------------------------------
// Group

Group::~Group() {
  // Children with other owners can outlive the group and would be left with a dangling parent
  // pointer.
  for (const auto& child : children_) {
    child->parent_ = nullptr;
  }
}

// Adds a child or moves it here from its present parent. Null, removed or cyclic requests are
// ignored without a report.
void Group::insertAt(std::size_t index, const ObjectPtr& child) {
  if (!child || child.get() == this || child->isRemoved() || isRemoved()) {
    return;
  }
  // A group cannot go inside its own subtree.
  for (const Group* p = this; p; p = p->parent_) {
    if (p == child.get()) {
      return;
    }
  }
  // child may refer to the very slot in the old parent's list that detach empties, so a copy of
  // the pointer is taken first.
  ObjectPtr keep = child;
  Group* from = child->parent_;
  if (from) {
    keep = from->detach(child.get());
  }
  // Clamped after the detach, because a move within one group shortens the list: moving a child to
  // index 3 of three leaves two, and 3 becomes 2, the end.
  index = std::min(index, children_.size());
  children_.insert(children_.begin() + static_cast<std::ptrdiff_t>(index), keep);
  keep->parent_ = this;
  // Recycled: whatever the last borrower started on it ends.
  if (from != this && (pool_ || (from && from->pool_))) {
    keep->renewLifetime();
  }
}

// Hands the reference to the caller without marking the child removed, so it can be inserted
// again. Returns null if it is not a direct child.
ObjectPtr Group::detach(DisplayObject* child) {
  const auto it =
      std::find_if(children_.begin(), children_.end(), [child](const auto& c) { return c.get() == child; });
  if (it == children_.end()) {
    return nullptr;
  }
  ObjectPtr out = std::move(*it);
  children_.erase(it);
  out->parent_ = nullptr;
  return out;
}

std::optional<std::size_t> Group::indexOf(const DisplayObject* child) const {
  for (std::size_t i = 0; i < children_.size(); ++i) {
    if (children_[i].get() == child) {
      return i;
    }
  }
  return std::nullopt;
}

// The search starts at this group itself, and the nearest graveyard on the way up wins.
std::vector<ObjectPtr>* Group::findGraveyard() {
  for (Group* g = this; g; g = g->parent_) {
    if (g->graveyard_) {
      return g->graveyard_;
    }
  }
  return nullptr;
}

Bounds Group::localBounds() const {
  // A clip stands in for the children's extent, even when they reach beyond it or there are none.
  if (clip_) {
    return *clip_;
  }
  Bounds out;
  for (const auto& child : children_) {
    const Bounds b = child->localBounds();
    // Empty subgroups are skipped, so their positions do not stretch the box.
    if (b.empty) {
      continue;
    }
    const Affine m = child->localTransform();
    out.add(m.apply({b.xMin, b.yMin}));
    out.add(m.apply({b.xMax, b.yMin}));
    out.add(m.apply({b.xMin, b.yMax}));
    out.add(m.apply({b.xMax, b.yMax}));
  }
  return out;
}

// ---------------------------------------------------------------------------------------------------
// Shapes, texts, images

Shape::Shape(Kind kind, double width, double height, double cornerRadius)
    : DisplayObject(kind), w_(width), h_(height), radius_(cornerRadius) {}

// A circle offers only its radius here; asking it for width falls through to the base class and
// gives null.
double* Shape::property(std::string_view name) {
  if (kind() == Kind::circle) {
    if (name == "radius") {
      return &radius_;
    }
  } else {
    if (name == "width") {
      return &w_;
    }
    if (name == "height") {
      return &h_;
    }
    if (name == "cornerRadius" && kind() == Kind::roundedRect) {
      return &radius_;
    }
  }
  return DisplayObject::property(name);
}

void Shape::setSize(double width, double height) {
  if (kind() == Kind::circle) {
    // The circle is fitted inside the box: 40 by 30 gives radius 15.
    radius_ = std::min(width, height) / 2;
  } else {
    w_ = width;
    h_ = height;
  }
}

Bounds Shape::localBounds() const {
  if (kind() == Kind::circle) {
    return {-radius_, -radius_, radius_, radius_, false};
  }
  // The origin is the centre, so a 100 by 40 rectangle runs from -50 to 50 and from -20 to 20.
  return {-w_ / 2, -h_ / 2, w_ / 2, h_ / 2, false};
}

bool Shape::hitsLocal(Point local) const {
  if (kind() == Kind::circle) {
    // Excludes the corners of the bounding box: at radius 10 the point (8, 8) misses, as 128 is
    // more than 100. Rounded rectangles use the plain box below, corners included.
    return local.x * local.x + local.y * local.y <= radius_ * radius_;
  }
  return localBounds().contains(local);
}

Text::Text(std::shared_ptr<Fonts> fonts, TextOptions options)
    : DisplayObject(Kind::text), fonts_(std::move(fonts)), options_(std::move(options)) {
  fill = Color{1, 1, 1, 1};
  layout();
}

void Text::setText(std::string text) {
  // An unchanged text skips the measuring and wrapping.
  if (text != options_.text) {
    options_.text = std::move(text);
    layout();
  }
}

void Text::setFontSize(double fontSize) {
  if (fontSize != options_.fontSize) {
    options_.fontSize = fontSize;
    layout();
  }
}

// Must run after each change of text or font size, since localBounds only reads the stored box.
// Without fonts there are no lines and the box is left as it was.
void Text::layout() {
  lines_.clear();
  if (!fonts_) {
    return;
  }
  lineHeight_ = fonts_->lineHeight(options_.font, options_.fontSize);
  if (options_.width > 0) {
    lines_ = fonts_->wrap(options_.font, options_.fontSize, options_.text, options_.width);
    // A wrapped text takes the full requested width even if its lines are shorter; its height is
    // lines times line height, so 3 lines of 20 give 60.
    boxWidth_ = options_.width;
    boxHeight_ = lineHeight_ * static_cast<double>(lines_.size());
  } else {
    lines_ = {options_.text};
    const auto size = fonts_->measure(options_.font, options_.fontSize, options_.text);
    boxWidth_ = size.width;
    boxHeight_ = size.height;
  }
}

Bounds Text::localBounds() const {
  return {-boxWidth_ / 2, -boxHeight_ / 2, boxWidth_ / 2, boxHeight_ / 2, false};
}

Image::Image(std::shared_ptr<const Atlas> atlas, int frame)
    : DisplayObject(Kind::image), atlas_(std::move(atlas)), frame_(atlas_ ? atlas_->frame(frame) : nullptr) {}

void Image::setFrame(int frame) {
  // frame_ points into the atlas's own table, which atlas_ keeps alive. A number out of range
  // gives null.
  frame_ = atlas_ ? atlas_->frame(frame) : nullptr;
}

Bounds Image::localBounds() const {
  // Without a frame the image has zero size but is not empty, so its position still counts in a
  // group's bounds.
  const double w = frame_ ? frame_->width : 0;
  const double h = frame_ ? frame_->height : 0;
  return {-w / 2, -h / 2, w / 2, h / 2, false};
}

std::shared_ptr<Group> newGroup() {
  return std::make_shared<Group>();
}
std::shared_ptr<Shape> newRect(double width, double height) {
  return std::make_shared<Shape>(Kind::rect, width, height, 0);
}
std::shared_ptr<Shape> newRoundedRect(double width, double height, double cornerRadius) {
  return std::make_shared<Shape>(Kind::roundedRect, width, height, cornerRadius);
}
std::shared_ptr<Shape> newCircle(double radius) {
  return std::make_shared<Shape>(Kind::circle, 0, 0, radius);
}
std::shared_ptr<Text> newText(std::shared_ptr<Fonts> fonts, TextOptions options) {
  return std::make_shared<Text>(std::move(fonts), std::move(options));
}
std::shared_ptr<Image> newImage(std::shared_ptr<const Atlas> atlas, int frame) {
  return std::make_shared<Image>(std::move(atlas), frame);
}
std::shared_ptr<Image> newImage(std::shared_ptr<const Atlas> atlas, std::string_view frameName) {
  // An unknown name becomes 0, which matches no frame because they count from 1, so the image is
  // created without one. The lookup must precede the move of atlas.
  const int index = atlas ? atlas->frameIndex(frameName).value_or(0) : 0;
  return std::make_shared<Image>(std::move(atlas), index);
}
std::shared_ptr<BoundsPoint> newBoundsPoint(double x, double y) {
  auto p = std::make_shared<BoundsPoint>();
  p->x = x;
  p->y = y;
  return p;
}

}  // namespace zarnick::platform
