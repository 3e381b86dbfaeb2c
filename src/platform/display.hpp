// The retained display graph: groups of shapes, texts and atlas images, centre-referenced like a
// phone 2D engine. Parents own their children; everything else (tweens, timers, listeners) holds a
// std::weak_ptr or the object's lifetime token, so nothing acts on an object once it is removed.
//
// Invariants:
//   - insertion order is z-order: a group draws and hit-tests its children first to last, the last
//     on top;
//   - an object has at most one parent; inserting it elsewhere moves it;
//   - removeSelf() detaches the object, marks its whole subtree removed and ends their lifetime
//     tokens at once; the memory itself is released later by the stage's per-frame step (objects
//     removed while a dispatch walks the graph are never freed under it). Hold a DisplayHandle, not
//     a weak_ptr, to an object you do not own: its get() is null from the removal on;
//   - a pool group (setPool) recycles objects: moving an object into or out of it ends the object's
//     lifetime token and starts a new one, so what the last borrower started on it stops.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include "platform/atlas.hpp"
#include "platform/fonts.hpp"
#include "platform/geometry.hpp"
#include "platform/owner.hpp"
#include "platform/record.hpp"

namespace zarnick::platform {

class Group;
class Stage;
class DisplayObject;
using ObjectPtr = std::shared_ptr<DisplayObject>;

// An axis-aligned box; `empty` for a group without children.
struct Bounds {
  double xMin = 0, yMin = 0, xMax = 0, yMax = 0;
  bool empty = true;
  [[nodiscard]] double width() const { return empty ? 0 : xMax - xMin; }
  [[nodiscard]] double height() const { return empty ? 0 : yMax - yMin; }
  [[nodiscard]] bool contains(Point p) const {
    return !empty && p.x >= xMin && p.x <= xMax && p.y >= yMin && p.y <= yMax;
  }
  void add(Point p);
  void add(const Bounds& other);
};

// A 2D affine map: (x, y) -> (a x + c y + tx, b x + d y + ty).
struct Affine {
  double a = 1, b = 0, c = 0, d = 1, tx = 0, ty = 0;
  [[nodiscard]] Point apply(Point p) const { return {a * p.x + c * p.y + tx, b * p.x + d * p.y + ty}; }
  [[nodiscard]] Affine then(const Affine& inner) const;  // this * inner: inner applied first
  [[nodiscard]] std::optional<Affine> inverse() const;
  // Translation, then clockwise rotation in degrees (y grows downward), then scale.
  static Affine of(double x, double y, double rotation, double xScale, double yScale);
};

enum class Kind { group, rect, roundedRect, circle, text, image, point };

enum class TouchPhase { began, moved, ended, cancelled };
[[nodiscard]] std::string_view phaseName(TouchPhase phase);

struct TouchEvent {
  TouchPhase phase = TouchPhase::began;
  double x = 0, y = 0;              // content coordinates
  double xStart = 0, yStart = 0;    // where the touch began
  std::int64_t id = 0;              // one per finger
  double timeMs = 0;                // the clock at the event
  DisplayObject* target = nullptr;  // the object whose listener is called
  Stage* stage = nullptr;
};

struct TapEvent {
  double x = 0, y = 0;
  int numTaps = 1;
  DisplayObject* target = nullptr;
  Stage* stage = nullptr;
};

// A listener returns true when it handled the event; the event then goes no further down.
using TouchListener = std::function<bool(const TouchEvent&)>;
using TapListener = std::function<bool(const TapEvent&)>;

class DisplayObject : public std::enable_shared_from_this<DisplayObject> {
 public:
  explicit DisplayObject(Kind kind);
  virtual ~DisplayObject();
  DisplayObject(const DisplayObject&) = delete;
  DisplayObject& operator=(const DisplayObject&) = delete;

  [[nodiscard]] Kind kind() const { return kind_; }

  double x = 0, y = 0;
  double xScale = 1, yScale = 1;
  double rotation = 0;  // degrees, clockwise
  double alpha = 1;
  bool isVisible = true;
  // Invisible or fully transparent objects receive touches only with this set.
  bool isHitTestable = false;
  Color fill;  // shapes and texts: their colour; images: the tint that multiplies the texture
  Color stroke{0, 0, 0, 1};
  double strokeWidth = 0;  // shapes only; 0 draws no stroke
  Record userData;

  // A numeric property by name, for tweens: x, y, xScale, yScale, rotation, alpha, strokeWidth and
  // what a kind adds (width and height of shapes, cornerRadius, radius). Null for other names.
  [[nodiscard]] virtual double* property(std::string_view name);

  // Size before this object's own scale and rotation: a shape's size, a text's box, an image's frame
  // size, a group's children's extent (invisible children included).
  [[nodiscard]] double width() const { return localBounds().width(); }
  [[nodiscard]] double height() const { return localBounds().height(); }
  // The extent in this object's own coordinates.
  [[nodiscard]] virtual Bounds localBounds() const = 0;
  // The axis-aligned extent in content coordinates.
  [[nodiscard]] Bounds contentBounds() const;

  // This object's own transform (position, rotation, scale) and the one from its coordinates to
  // content coordinates through every parent.
  [[nodiscard]] Affine localTransform() const { return Affine::of(x, y, rotation, xScale, yScale); }
  [[nodiscard]] Affine contentTransform() const;
  [[nodiscard]] Point localToContent(Point p) const { return contentTransform().apply(p); }
  // Null when a scale of 0 makes the transform singular.
  [[nodiscard]] std::optional<Point> contentToLocal(Point p) const;

  [[nodiscard]] Group* parent() const { return parent_; }
  void removeSelf();
  [[nodiscard]] bool isRemoved() const { return removed_; }
  // Expires when the object is removed or recycled; the `owner` to give Timers for the object's
  // timers.
  [[nodiscard]] Owner lifetime() const { return life_; }
  // Ends the lifetime token of this object and its subtree and starts new ones (objects taken from
  // or given back to a pool); does nothing to a removed object.
  void renewLifetime();
  void toFront();
  void toBack();

  // Touch and tap listeners, called topmost object first (see Stage).
  std::uint64_t addTouchListener(TouchListener listener);
  std::uint64_t addTapListener(TapListener listener);
  void removeListener(std::uint64_t id);
  [[nodiscard]] bool hasTouchListeners() const;
  [[nodiscard]] bool hasTapListeners() const;

  // Whether a content point lies on this object's own shape (groups: never; see Stage::hitTest).
  [[nodiscard]] virtual bool hitsLocal(Point local) const;

  // For the stage's dispatch: runs the listeners of one kind in order until one handles the event.
  bool dispatchTouch(TouchEvent event);
  bool dispatchTap(TapEvent event);

 protected:
  // Called once when the object is about to be removed (itself or with a parent), before anything of
  // its subtree is marked: an object that borrowed children from a pool gives them back here, so
  // they are never removed with it.
  virtual void onRemoving() {}
  // Called once when the object is removed (itself or with a parent): widgets drop the callbacks
  // their options hold here, so a callback that captures an ancestor cannot keep it alive.
  virtual void onRemoved() {}

 private:
  friend class Group;
  void markRemoved();

  struct Listener {
    std::uint64_t id;
    TouchListener touch;
    TapListener tap;
    bool active = true;
  };

  Kind kind_;
  Group* parent_ = nullptr;
  bool removed_ = false;
  std::shared_ptr<void> life_;
  std::vector<std::shared_ptr<Listener>> listeners_;
  std::uint64_t nextListenerId_ = 1;  // ids are unique per object
};

class Group : public DisplayObject {
 public:
  Group() : DisplayObject(Kind::group) {}
  ~Group() override;

  // Appends (on top) or inserts at a position (0 = bottom; clamped). Moves an object from its former
  // parent. Returns the object for chaining.
  template <class T>
  std::shared_ptr<T> insert(std::shared_ptr<T> child) {
    insertAt(numChildren(), child);
    return child;
  }
  template <class T>
  std::shared_ptr<T> insert(std::size_t index, std::shared_ptr<T> child) {
    insertAt(index, child);
    return child;
  }
  void insertAt(std::size_t index, const ObjectPtr& child);

  [[nodiscard]] std::size_t numChildren() const { return children_.size(); }
  [[nodiscard]] const ObjectPtr& child(std::size_t index) const { return children_.at(index); }
  [[nodiscard]] const std::vector<ObjectPtr>& children() const { return children_; }
  [[nodiscard]] std::optional<std::size_t> indexOf(const DisplayObject* child) const;

  [[nodiscard]] Bounds localBounds() const override;

  // A clip rectangle in this group's coordinates: children draw and take touches only inside it,
  // and it is the group's extent. Scroll views use it.
  void setClip(std::optional<Bounds> clip) { clip_ = clip; }
  [[nodiscard]] const std::optional<Bounds>& clip() const { return clip_; }

  // Where removed objects wait to be freed; set on the stage's layers only.
  void setGraveyard(std::vector<ObjectPtr>* graveyard) { graveyard_ = graveyard; }

  // A pool group (usually hidden) holds recycled objects: an object inserted into it, or moved from
  // it into another group, gets a new lifetime token (see renewLifetime).
  void setPool(bool pool) { pool_ = pool; }
  [[nodiscard]] bool isPool() const { return pool_; }

 private:
  friend class DisplayObject;
  ObjectPtr detach(DisplayObject* child);
  std::vector<ObjectPtr>* findGraveyard();

  std::vector<ObjectPtr> children_;
  std::optional<Bounds> clip_;
  std::vector<ObjectPtr>* graveyard_ = nullptr;
  bool pool_ = false;
};

// A handle to a display object held by something that does not own it (a tween, a delayed step):
// get() is null once the object is removed or recycled, even while its memory still waits for the
// stage's garbage pass.
template <class T = DisplayObject>
class DisplayHandle {
 public:
  DisplayHandle() = default;
  // Implicit: a handle stands in for the pointer it is made from (of T or of a kind derived from it).
  template <class U>
  requires std::is_convertible_v<U*, T*> DisplayHandle(const std::shared_ptr<U>& object)
      : object_(object), life_(object && !object->isRemoved() ? object->lifetime() : Owner()) {}

  // The object while it stands in the graph (or is not yet inserted), else null.
  [[nodiscard]] T* get() const { return lock().get(); }
  [[nodiscard]] std::shared_ptr<T> lock() const {
    if (life_.expired()) {
      return nullptr;
    }
    return object_.lock();
  }
  [[nodiscard]] explicit operator bool() const { return !life_.expired() && !object_.expired(); }
  T* operator->() const { return get(); }

 private:
  std::weak_ptr<T> object_;
  Owner life_;
};

// Rectangle, rounded rectangle and circle share one shape class; the kind says which.
class Shape : public DisplayObject {
 public:
  Shape(Kind kind, double width, double height, double cornerRadius);
  [[nodiscard]] double* property(std::string_view name) override;
  [[nodiscard]] Bounds localBounds() const override;
  [[nodiscard]] bool hitsLocal(Point local) const override;

  void setSize(double width, double height);
  [[nodiscard]] double shapeWidth() const { return w_; }
  [[nodiscard]] double shapeHeight() const { return h_; }
  [[nodiscard]] double cornerRadius() const { return radius_; }
  void setCornerRadius(double radius) { radius_ = radius; }

 private:
  double w_, h_, radius_;
};

struct TextOptions {
  std::string text;
  std::string font = "vadovezad";
  double fontSize = 15;
  double width = 0;  // > 0: wrapped to this width, lines aligned by `align`
  TextAlign align = TextAlign::left;
};

class Text : public DisplayObject {
 public:
  Text(std::shared_ptr<Fonts> fonts, TextOptions options);
  [[nodiscard]] Bounds localBounds() const override;

  [[nodiscard]] const std::string& text() const { return options_.text; }
  void setText(std::string text);
  void setFontSize(double fontSize);
  [[nodiscard]] const TextOptions& options() const { return options_; }
  [[nodiscard]] const std::vector<std::string>& lines() const { return lines_; }
  [[nodiscard]] double lineHeight() const { return lineHeight_; }
  [[nodiscard]] const std::shared_ptr<Fonts>& fonts() const { return fonts_; }

 private:
  void layout();

  std::shared_ptr<Fonts> fonts_;
  TextOptions options_;
  std::vector<std::string> lines_;
  double boxWidth_ = 0, boxHeight_ = 0, lineHeight_ = 0;
};

class Image : public DisplayObject {
 public:
  // An image of one atlas frame (by number, from 1); an unknown frame gives an empty image.
  Image(std::shared_ptr<const Atlas> atlas, int frame);
  [[nodiscard]] Bounds localBounds() const override;

  [[nodiscard]] const std::shared_ptr<const Atlas>& atlas() const { return atlas_; }
  [[nodiscard]] const AtlasFrame* frame() const { return frame_; }
  void setFrame(int frame);

 private:
  std::shared_ptr<const Atlas> atlas_;
  const AtlasFrame* frame_;
};

// An invisible point that counts in its group's extent (used to hold margins in measured groups).
class BoundsPoint : public DisplayObject {
 public:
  BoundsPoint() : DisplayObject(Kind::point) { isVisible = false; }
  [[nodiscard]] Bounds localBounds() const override { return {0, 0, 0, 0, false}; }
};

// Makers; each returns the new object, to be inserted into a group.
std::shared_ptr<Group> newGroup();
std::shared_ptr<Shape> newRect(double width, double height);
std::shared_ptr<Shape> newRoundedRect(double width, double height, double cornerRadius);
std::shared_ptr<Shape> newCircle(double radius);
std::shared_ptr<Text> newText(std::shared_ptr<Fonts> fonts, TextOptions options);
std::shared_ptr<Image> newImage(std::shared_ptr<const Atlas> atlas, int frame);
// By frame name; an unknown name gives an empty image.
std::shared_ptr<Image> newImage(std::shared_ptr<const Atlas> atlas, std::string_view frameName);
std::shared_ptr<BoundsPoint> newBoundsPoint(double x, double y);

}  // namespace zarnick::platform
