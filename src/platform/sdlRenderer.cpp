/*
 * Turns the stage's display tree into a recorded list of clip changes and triangle batches, then
 * plays that list to SDL. record walks the tree, and the draw methods append vertices to the
 * current batch until a new texture or clip makes flush move it into the recording. Because a
 * frame is plain data before anything is drawn, renderIfChanged can compare it with the last one
 * played and skip the SDL calls. Sheet and text textures are made on first use and cached; unused
 * text textures are evicted now and then. Positions are worked out in output pixels while
 * recording, so a viewport change shows from the next record on.
 */
#include "platform/sdlRenderer.hpp"

#include <SDL.h>
#include <SDL_image.h>
#include <SDL_ttf.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <numbers>

namespace zarnick::platform {

namespace {

constexpr std::int64_t kTextKeepFrames = 120;  // a text texture unused this long is freed

// The pixel size a text in motion is rendered at: the rung at or above its own size on a ladder of
// half octaves (4, 6, 8, 11, 16, 23, 32, 45, 64...), drawn scaled down to the size it covers.
int motionPixelSize(int exact) {
  // For an exact size of 20 the ladder climbs 4, 6, 8, 11, 16, 23 and stops at 23. The unrounded
  // rung is what gets multiplied, so rounding errors don't build up. Sizes below 4 give 4.
  double rung = 4;
  while (std::lround(rung) < exact) {
    rung *= std::numbers::sqrt2;
  }
  return static_cast<int>(std::lround(rung));
}

bool sameLife(const std::weak_ptr<const void>& a, const std::weak_ptr<const void>& b) {
  // Compares control blocks rather than objects, which also works once both have expired. An
  // object created later at the same address has another control block, so it is not taken for the
  // old one.
  return !a.owner_before(b) && !b.owner_before(a);
}

SDL_Color toSdl(const Color& c, double alpha) {
  // The object's alpha scales only the alpha byte; red, green and blue are not premultiplied. An
  // opaque colour at alpha 0.5 gets 127.5, rounded to 128.
  auto byte = [](double v) { return static_cast<Uint8>(std::lround(std::clamp(v, 0.0, 1.0) * 255)); };
  return SDL_Color{byte(c.r), byte(c.g), byte(c.b), byte(c.a * alpha)};
}

// How finely a curve of radius r (content units) is cut when drawn at pixelScale.
int segmentsFor(Kind kind, double r, double pixelScale) {
  if (kind == Kind::circle) {
    // A circle of radius 20 at 2 pixels per unit gets 20 * 2 * 0.75 = 30 segments. One of radius 5
    // at scale 1 would get 3 and is raised to 12.
    return std::clamp(static_cast<int>(r * pixelScale * 0.75), 12, 96);
  }
  // This count is for one corner, not the whole outline: radius 10 at scale 2 gives 10 segments,
  // so 11 points a corner and 44 in all.
  return std::clamp(static_cast<int>(r * pixelScale * 0.5), 2, 24);
}

// The outline of a shape in its own coordinates, clockwise from the top. Rounded rectangles give
// 4 * (segments + 1) points whatever their radius (0 too), so outlines of one shape pair up.
void outline(Kind kind, double w, double h, double r, int segments, std::vector<Point>& out) {
  out.clear();
  if (kind == Kind::circle) {
    for (int i = 0; i < segments; ++i) {
      const double a = 2 * std::numbers::pi * i / segments;
      out.push_back({r * std::cos(a), r * std::sin(a)});
    }
    return;
  }
  if (kind == Kind::rect) {
    out = {{-w / 2, -h / 2}, {w / 2, -h / 2}, {w / 2, h / 2}, {-w / 2, h / 2}};
    return;
  }
  // A radius above half the shorter side would make the corner arcs overlap, so 30 on a 40 by 100
  // shape becomes 20.
  r = std::clamp(r, 0.0, std::min(w, h) / 2);
  const Point centres[4] = {
      {w / 2 - r, -h / 2 + r}, {w / 2 - r, h / 2 - r}, {-w / 2 + r, h / 2 - r}, {-w / 2 + r, -h / 2 + r}};
  for (int corner = 0; corner < 4; ++corner) {
    const double start = -std::numbers::pi / 2 + corner * std::numbers::pi / 2;
    // Both ends of the arc are included; the straight sides are simply the gaps between one
    // corner's last point and the next corner's first.
    for (int i = 0; i <= segments; ++i) {
      const double a = start + (std::numbers::pi / 2) * i / segments;
      out.push_back({centres[corner].x + r * std::cos(a), centres[corner].y + r * std::sin(a)});
    }
  }
}

}  // namespace

struct Renderer::Batch {
  SDL_Texture* texture = nullptr;
  std::vector<SDL_Vertex> vertices;
  std::vector<int> indices;
  // Scratch outlines for drawShape, kept here so their memory is reused from shape to shape.
  std::vector<Point> ring, inner;
};

// A frame as the SDL calls that draw it: a clear, then clip changes and batches in order.
struct Renderer::Recording {
  struct Step {
    bool setsClip = false;  // a clip change (clipped or not), else one batch
    bool clipped = false;
    SDL_Rect clip{0, 0, 0, 0};
    SDL_Texture* texture = nullptr;
    // Offsets rather than pointers, because the vertex and index vectors may move while the frame
    // is still being recorded.
    int firstVertex = 0, vertexCount = 0, firstIndex = 0, indexCount = 0;

    friend bool operator==(const Step& a, const Step& b) {
      return a.setsClip == b.setsClip && a.clipped == b.clipped && a.clip.x == b.clip.x &&
             a.clip.y == b.clip.y && a.clip.w == b.clip.w && a.clip.h == b.clip.h && a.texture == b.texture &&
             a.firstVertex == b.firstVertex && a.vertexCount == b.vertexCount &&
             a.firstIndex == b.firstIndex && a.indexCount == b.indexCount;
    }
  };
  SDL_Color background{0, 0, 0, 0};
  std::vector<Step> steps;
  std::vector<SDL_Vertex> vertices;
  std::vector<int> indices;

  void clear() {
    steps.clear();
    vertices.clear();
    indices.clear();
  }
  // Vertices compare as bytes: a float that differs only in its sign of zero redraws, which is harmless.
  friend bool operator==(const Recording& a, const Recording& b) {
    static_assert(sizeof(SDL_Vertex) == 20, "vertices have no padding");
    return a.background.r == b.background.r && a.background.g == b.background.g &&
           a.background.b == b.background.b && a.background.a == b.background.a && a.steps == b.steps &&
           a.indices == b.indices && a.vertices.size() == b.vertices.size() &&
           (a.vertices.empty() ||
            std::memcmp(a.vertices.data(), b.vertices.data(), a.vertices.size() * sizeof(SDL_Vertex)) == 0);
  }
};

Renderer::Renderer(SDL_Renderer* renderer, const Log& log)
    : renderer_(renderer),
      log_(log),
      batch_(std::make_unique<Batch>()),
      recording_(std::make_unique<Recording>()),
      drawn_(std::make_unique<Recording>()) {
  // Geometry without a texture blends by the renderer's draw mode, so translucent shapes depend on
  // this; textures carry their own blend mode.
  SDL_SetRenderDrawBlendMode(renderer_, SDL_BLENDMODE_BLEND);
}

Renderer::~Renderer() {
  // SDL textures belong to the renderer that made them, so the SDL renderer must still exist when
  // this runs.
  for (auto& [key, sheet] : sheets_) {
    if (sheet.texture) {
      SDL_DestroyTexture(sheet.texture);
    }
  }
  for (auto& [key, text] : texts_) {
    if (text.texture) {
      SDL_DestroyTexture(text.texture);
    }
  }
}

void Renderer::setViewport(double pixelsPerUnit, double originX, double originY) {
  scale_ = pixelsPerUnit;
  originX_ = originX;
  originY_ = originY;
}

void Renderer::render(const Stage& stage, const Color& background) {
  record(stage, background);
  play();
}

bool Renderer::renderIfChanged(const Stage& stage, const Color& background) {
  record(stage, background);
  // A skipped frame is not swapped into drawn_, which goes on describing what was last played.
  if (!invalid_ && *recording_ == *drawn_) {
    return false;
  }
  play();
  return true;
}

void Renderer::record(const Stage& stage, const Color& background) {
  ++frame_;
  ++counters_.framesRecorded;
  stats_ = RenderStats{};
  textsInMotion_ = false;
  // This must come before setClip, which already appends the first step of the new frame.
  recording_->clear();
  recording_->background = toSdl(background, 1);
  clips_.clear();
  setClip(nullptr);
  draw(stage.root(), Affine{scale_, 0, 0, scale_, originX_, originY_}, 1);
  // The last batch has no texture or clip change after it to push it out.
  flush();
  // Safe for the frame about to be played: each text texture it uses was stamped with the current
  // frame_ while recording.
  if (frame_ % 60 == 0) {
    evictTexts();
  }
  stats_.cachedTexts = texts_.size();
}

void Renderer::play() {
  const Recording& r = *recording_;
  SDL_RenderSetClipRect(renderer_, nullptr);
  SDL_SetRenderDrawColor(renderer_, r.background.r, r.background.g, r.background.b, r.background.a);
  SDL_RenderClear(renderer_);
  for (const Recording::Step& step : r.steps) {
    if (step.setsClip) {
      SDL_RenderSetClipRect(renderer_, step.clipped ? &step.clip : nullptr);
    } else {
      SDL_RenderGeometry(renderer_, step.texture, r.vertices.data() + step.firstVertex, step.vertexCount,
                         r.indices.data() + step.firstIndex, step.indexCount);
    }
  }
  SDL_RenderSetClipRect(renderer_, nullptr);
  ++counters_.framesDrawn;
  invalid_ = false;
  // The frame just played becomes the one to compare with, and the older recording's buffers are
  // reused by the next record.
  std::swap(recording_, drawn_);
}

void Renderer::draw(const DisplayObject& object, const Affine& parent, double alpha) {
  if (!object.isVisible || object.alpha <= 0) {
    // An invisible or fully transparent group takes its whole subtree with it, and none of it
    // counts in stats_.objects.
    return;
  }
  const Affine m = parent.then(object.localTransform());
  const double a = alpha * std::min(1.0, object.alpha);
  ++stats_.objects;
  switch (object.kind()) {
    case Kind::group: {
      const auto& group = static_cast<const Group&>(object);
      const bool clipped = group.clip().has_value();
      if (clipped) {
        const Bounds& c = *group.clip();
        Bounds px;
        // All four corners are needed because the group may be rotated; the clip is then the
        // upright box around them, as SDL clips only to upright rectangles.
        px.add(m.apply({c.xMin, c.yMin}));
        px.add(m.apply({c.xMax, c.yMin}));
        px.add(m.apply({c.xMin, c.yMax}));
        px.add(m.apply({c.xMax, c.yMax}));
        // A nested clip can only shrink the outer one: 50 to 150 inside 0 to 100 leaves 50 to 100.
        if (!clips_.empty()) {
          const Bounds& outer = clips_.back();
          px = {std::max(px.xMin, outer.xMin), std::max(px.yMin, outer.yMin), std::min(px.xMax, outer.xMax),
                std::min(px.yMax, outer.yMax), false};
        }
        // Nothing of the group could show, so its children are skipped. Returning before the push
        // keeps pushes and pops paired.
        if (px.xMax <= px.xMin || px.yMax <= px.yMin) {
          return;
        }
        clips_.push_back(px);
        // The pointer is used only during this call; children may push more clips and move the
        // vector's storage.
        setClip(&clips_.back());
      }
      for (const auto& child : group.children()) {
        draw(*child, m, a);
      }
      if (clipped) {
        clips_.pop_back();
        setClip(clips_.empty() ? nullptr : &clips_.back());
      }
      break;
    }
    case Kind::rect:
    case Kind::roundedRect:
    case Kind::circle:
      drawShape(static_cast<const Shape&>(object), m, a);
      break;
    case Kind::image:
      drawImage(static_cast<const Image&>(object), m, a);
      break;
    case Kind::text:
      drawText(static_cast<const Text&>(object), m, a);
      break;
    case Kind::point:
      break;
  }
}

void Renderer::use(SDL_Texture* texture) {
  // Pending triangles must be flushed under their old texture before it is replaced. A null
  // texture stands for plain coloured geometry.
  if (texture != batch_->texture) {
    flush();
    batch_->texture = texture;
  }
}

void Renderer::flush() {
  if (!batch_->indices.empty()) {
    Recording& r = *recording_;
    Recording::Step step;
    step.texture = batch_->texture;
    // Indices stay relative to their own batch, because play offsets the vertex pointer by
    // firstVertex. A batch recorded after 40 vertices has firstVertex 40 and still counts its
    // indices from 0.
    step.firstVertex = static_cast<int>(r.vertices.size());
    step.vertexCount = static_cast<int>(batch_->vertices.size());
    step.firstIndex = static_cast<int>(r.indices.size());
    step.indexCount = static_cast<int>(batch_->indices.size());
    r.steps.push_back(step);
    r.vertices.insert(r.vertices.end(), batch_->vertices.begin(), batch_->vertices.end());
    r.indices.insert(r.indices.end(), batch_->indices.begin(), batch_->indices.end());
    ++stats_.drawCalls;
    stats_.triangles += static_cast<int>(batch_->indices.size() / 3);
  }
  batch_->vertices.clear();
  batch_->indices.clear();
}

void Renderer::setClip(const Bounds* pixels) {
  // What was gathered so far belongs under the old clip, so it has to be recorded ahead of the
  // change.
  flush();
  Recording::Step step;
  step.setsClip = true;
  if (pixels) {
    step.clipped = true;
    // Rounded outwards so that partly covered edge pixels stay: 10.4 to 20.2 becomes x 10 with
    // width 21 - 10 = 11.
    step.clip =
        SDL_Rect{static_cast<int>(std::floor(pixels->xMin)), static_cast<int>(std::floor(pixels->yMin)),
                 static_cast<int>(std::ceil(pixels->xMax) - std::floor(pixels->xMin)),
                 static_cast<int>(std::ceil(pixels->yMax) - std::floor(pixels->yMin))};
  }
  recording_->steps.push_back(step);
}

void Renderer::drawShape(const Shape& shape, const Affine& m, double alpha) {
  // The drawn size decides how finely curves are cut.
  const double pixelScale = std::sqrt(std::abs(m.a * m.d - m.b * m.c));
  const Kind kind = shape.kind();
  const double w = shape.shapeWidth(), h = shape.shapeHeight(), r = shape.cornerRadius();
  const double half = shape.strokeWidth > 0 && shape.stroke.a > 0 ? shape.strokeWidth / 2 : 0;
  const int segments = segmentsFor(kind, r + half, pixelScale);
  auto& ring = batch_->ring;
  use(nullptr);
  auto& v = batch_->vertices;
  auto& idx = batch_->indices;
  auto vertex = [&](Point p, SDL_Color color) {
    const Point q = m.apply(p);
    v.push_back(SDL_Vertex{{static_cast<float>(q.x), static_cast<float>(q.y)}, color, {0, 0}});
  };
  if (shape.fill.a > 0) {
    outline(kind, w, h, r, segments, ring);
    const SDL_Color color = toSdl(shape.fill, alpha);
    // Indices count from the vertices already in the batch. It is read after use, since a flush
    // there would empty the batch.
    const int base = static_cast<int>(v.size());
    vertex({0, 0}, color);
    for (const Point& p : ring) {
      vertex(p, color);
    }
    const int n = static_cast<int>(ring.size());
    for (int i = 0; i < n; ++i) {
      // A fan around the centre, with the modulo closing it. For a rectangle n is 4, and the last
      // triangle is base, base + 4, base + 1.
      idx.insert(idx.end(), {base, base + 1 + i, base + 1 + (i + 1) % n});
    }
  }
  if (half > 0) {
    // The stroke is centred on the edge: half outside, half inside.
    auto& inner = batch_->inner;
    if (kind == Kind::circle) {
      outline(kind, 0, 0, r + half, segments, ring);
      // Both outlines use the same kind and segment count, so point i of one faces point i of the
      // other. A stroke wider than the shape shrinks the inner outline to a point instead of
      // turning it inside out.
      outline(kind, 0, 0, std::max(0.0, r - half), segments, inner);
    } else {
      outline(kind, w + 2 * half, h + 2 * half, kind == Kind::rect ? 0 : r + half, segments, ring);
      outline(kind, std::max(0.0, w - 2 * half), std::max(0.0, h - 2 * half), std::max(0.0, r - half),
              segments, inner);
    }
    const SDL_Color color = toSdl(shape.stroke, alpha);
    const int base = static_cast<int>(v.size());
    const int n = static_cast<int>(ring.size());
    for (std::size_t i = 0; i < ring.size(); ++i) {
      vertex(ring[i], color);
      vertex(inner[i], color);
    }
    for (int i = 0; i < n; ++i) {
      // Outer points sit at even offsets and inner ones at odd, so each pair of neighbours forms a
      // quad of two triangles. A rectangle gives 8 vertices and 8 triangles.
      const int a0 = base + 2 * i, a1 = base + 2 * ((i + 1) % n);
      idx.insert(idx.end(), {a0, a1, a0 + 1, a1, a1 + 1, a0 + 1});
    }
  }
}

const Renderer::Sheet* Renderer::sheetFor(const std::shared_ptr<const Atlas>& atlas) {
  // The sheet is chosen by the viewport's scale, not by how large a single image is drawn.
  const AtlasSheet* sheet = atlas->sheetFor(scale_);
  if (!sheet) {
    return nullptr;
  }
  const auto key = std::make_pair(atlas.get(), sheet->scale);
  auto it = sheets_.find(key);
  if (it == sheets_.end()) {
    Sheet loaded;
    loaded.atlas = atlas;
    loaded.scale = sheet->scale;
    if (SDL_Surface* surface = IMG_Load(sheet->file.c_str())) {
      loaded.texture = SDL_CreateTextureFromSurface(renderer_, surface);
      loaded.width = surface->w;
      loaded.height = surface->h;
      SDL_FreeSurface(surface);
      if (loaded.texture) {
        SDL_SetTextureBlendMode(loaded.texture, SDL_BLENDMODE_BLEND);
      }
    }
    // The failed sheet is cached as well, so the file is not tried again and the error is logged
    // once rather than at every frame.
    if (!loaded.texture) {
      log_.write("ERROR: atlas sheet not loaded: " + sheet->file.string() + ": " + IMG_GetError());
    }
    it = sheets_.emplace(key, std::move(loaded)).first;
  }
  return &it->second;
}

void Renderer::drawImage(const Image& image, const Affine& m, double alpha) {
  const AtlasFrame* frame = image.frame();
  if (!frame || !image.atlas()) {
    return;
  }
  const Sheet* sheet = sheetFor(image.atlas());
  if (!sheet || !sheet->texture || sheet->width == 0 || sheet->height == 0) {
    return;
  }
  const int tw = sheet->width, th = sheet->height;
  const double s = sheet->scale;
  const SDL_Color color = toSdl(image.fill, alpha);
  const double w = frame->width, h = frame->height;
  // Frame coordinates are in content units, and the sheet's scale turns them into texels. With x
  // 100, width 50, scale 2 and a sheet 400 wide, u runs from 200 / 400 = 0.5 to 300 / 400 = 0.75.
  const float uv[2][2] = {
      {static_cast<float>(frame->x * s / tw), static_cast<float>(frame->y * s / th)},
      {static_cast<float>((frame->x + w) * s / tw), static_cast<float>((frame->y + h) * s / th)}};
  float xy[4][2];
  const Point corners[4] = {{-w / 2, -h / 2}, {w / 2, -h / 2}, {w / 2, h / 2}, {-w / 2, h / 2}};
  for (int i = 0; i < 4; ++i) {
    const Point q = m.apply(corners[i]);
    xy[i][0] = static_cast<float>(q.x);
    xy[i][1] = static_cast<float>(q.y);
  }
  use(sheet->texture);
  auto& v = batch_->vertices;
  const int base = static_cast<int>(v.size());
  v.push_back(SDL_Vertex{{xy[0][0], xy[0][1]}, color, {uv[0][0], uv[0][1]}});
  v.push_back(SDL_Vertex{{xy[1][0], xy[1][1]}, color, {uv[1][0], uv[0][1]}});
  v.push_back(SDL_Vertex{{xy[2][0], xy[2][1]}, color, {uv[1][0], uv[1][1]}});
  v.push_back(SDL_Vertex{{xy[3][0], xy[3][1]}, color, {uv[0][0], uv[1][1]}});
  batch_->indices.insert(batch_->indices.end(), {base, base + 1, base + 2, base, base + 2, base + 3});
}

const Renderer::TextTexture* Renderer::textTexture(const Text& text, const std::string& line, int pixelSize) {
  TTF_Font* font = text.fonts() ? text.fonts()->open(text.options().font, pixelSize) : nullptr;
  if (!font) {
    return nullptr;
  }
  auto key = std::make_tuple(static_cast<const void*>(font), pixelSize, line);
  auto it = texts_.find(key);
  if (it == texts_.end()) {
    TextTexture made;
    // Rendered in white so that the vertex colour tints it; one texture then serves a line in any
    // colour and alpha.
    if (SDL_Surface* surface = TTF_RenderUTF8_Blended(font, line.c_str(), SDL_Color{255, 255, 255, 255})) {
      made.texture = SDL_CreateTextureFromSurface(renderer_, surface);
      ++counters_.textTexturesMade;
      made.width = surface->w;
      made.height = surface->h;
      SDL_FreeSurface(surface);
      if (made.texture) {
        SDL_SetTextureBlendMode(made.texture, SDL_BLENDMODE_BLEND);
      }
    }
    it = texts_.emplace(std::move(key), made).first;
  }
  // Stamped even when rendering failed, so a failed line is not retried while it stays in use. The
  // returned pointer survives later insertions, as map nodes don't move.
  it->second.lastUsed = frame_;
  return it->second.texture ? &it->second : nullptr;
}

// A text at rest is drawn at the pixel size it covers, so it stays sharp at any content scale. A text
// whose size changed since the frame before (popping in, growing) is drawn from a texture of the
// next rung of motionPixelSize's ladder instead, scaled down, so a scaling text renders a handful of
// textures rather than one for every whole pixel size it passes. The frame after it stops, it is
// drawn at its own size again.
int Renderer::textPixelSize(const Text& text, int exact) {
  TextSize& seen = textSizes_[&text];
  const auto life = text.lifetime();
  // This has to be decided before seen is overwritten. If the size goes 20, 21, 21 over three
  // frames, the text is drawn at 20, then from the 23 rung, then at 21. A text not drawn in the
  // frame before counts as at rest.
  const bool moving =
      sameLife(seen.life, life) && seen.frame == frame_ - 1 && seen.pixelSize != exact && seen.pixelSize != 0;
  seen = TextSize{life, exact, frame_};
  if (!moving) {
    return exact;
  }
  // Tells that the coming frame may look different even if nothing on the stage changes, because
  // the text then goes back to its own size.
  textsInMotion_ = true;
  return motionPixelSize(exact);
}

void Renderer::drawText(const Text& text, const Affine& m, double alpha) {
  const double pixelScale = std::sqrt(std::abs(m.a * m.d - m.b * m.c));
  const double fontSize = text.options().fontSize;
  if (pixelScale <= 0 || fontSize <= 0) {
    return;
  }
  const int exact = std::max(1, static_cast<int>(std::lround(fontSize * pixelScale)));
  const int pixelSize = textPixelSize(text, exact);
  // Texture pixels per unit of the text's own coordinates.
  const double texelsPerUnit = pixelSize == exact ? pixelScale : pixelSize / fontSize;
  const Bounds box = text.localBounds();
  const double lineHeight = text.lineHeight();
  const SDL_Color color = toSdl(text.fill, alpha);
  const bool axisAligned = std::abs(m.b) < 1e-9 && std::abs(m.c) < 1e-9;
  const auto& lines = text.lines();
  for (std::size_t i = 0; i < lines.size(); ++i) {
    // The line is skipped, but the index i still counts it, so the lines below keep their place.
    if (lines[i].empty()) {
      continue;
    }
    const TextTexture* t = textTexture(text, lines[i], pixelSize);
    if (!t) {
      continue;
    }
    const double lw = t->width / texelsPerUnit, lh = t->height / texelsPerUnit;
    // One-line texts are centred on their origin; wrapped lines sit in the box by their alignment.
    const bool wrapped = text.options().width > 0;
    double left = box.xMin;
    if (!wrapped || text.options().align == TextAlign::center) {
      left = -lw / 2;
    } else if (text.options().align == TextAlign::right) {
      left = box.xMax - lw;
    }
    const double top = lines.size() == 1 ? -lh / 2 : box.yMin + lineHeight * static_cast<double>(i);
    Point p0 = m.apply({left, top});
    Point p2 = m.apply({left + lw, top + lh});
    Point p1 = m.apply({left + lw, top});
    Point p3 = m.apply({left, top + lh});
    // Rotated, mirrored or moving texts keep their exact corners: snapping suits only upright
    // textures drawn 1:1, and would make a scaling text jump.
    if (axisAligned && m.a > 0 && m.d > 0 && pixelSize == exact) {
      // Whole pixels: a texture drawn 1:1 on the pixel grid keeps its glyphs crisp.
      const double dx = std::round(p0.x) - p0.x, dy = std::round(p0.y) - p0.y;
      p0 = {p0.x + dx, p0.y + dy};
      // Measured from the snapped corner with the texture's own size: a left edge at 10.3 moves to
      // 10, and a texture 50 wide ends exactly at 60.
      p2 = {p0.x + t->width, p0.y + t->height};
      p1 = {p2.x, p0.y};
      p3 = {p0.x, p2.y};
    }
    use(t->texture);
    auto& v = batch_->vertices;
    const int base = static_cast<int>(v.size());
    v.push_back(SDL_Vertex{{static_cast<float>(p0.x), static_cast<float>(p0.y)}, color, {0, 0}});
    v.push_back(SDL_Vertex{{static_cast<float>(p1.x), static_cast<float>(p1.y)}, color, {1, 0}});
    v.push_back(SDL_Vertex{{static_cast<float>(p2.x), static_cast<float>(p2.y)}, color, {1, 1}});
    v.push_back(SDL_Vertex{{static_cast<float>(p3.x), static_cast<float>(p3.y)}, color, {0, 1}});
    batch_->indices.insert(batch_->indices.end(), {base, base + 1, base + 2, base, base + 2, base + 3});
  }
}

void Renderer::evictTexts() {
  // textPixelSize looks only at the frame before, so older entries are of no use, and those of
  // destroyed texts go with them.
  std::erase_if(textSizes_, [this](const auto& entry) { return entry.second.frame < frame_ - 1; });
  for (auto it = texts_.begin(); it != texts_.end();) {
    // Since record calls this every 60 frames, a texture is freed between 121 and 180 frames after
    // its last use.
    if (frame_ - it->second.lastUsed > kTextKeepFrames) {
      if (it->second.texture) {
        SDL_DestroyTexture(it->second.texture);
      }
      it = texts_.erase(it);
    } else {
      ++it;
    }
  }
}

}  // namespace zarnick::platform
