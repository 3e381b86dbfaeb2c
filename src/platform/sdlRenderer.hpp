// Draws the stage with an SDL renderer: shapes are tessellated for SDL_RenderGeometry and batched by
// texture, each atlas sheet is one texture, texts are rendered by SDL2_ttf at the drawn pixel size
// and cached.
//
// A frame is recorded first (the clip changes and the batches with their vertices) and then played
// to SDL. renderIfChanged() compares the recording with the one drawn last and draws nothing when
// they match, so a stage at rest costs a walk of its graph and no drawing, whatever changed it:
// every property the drawing depends on shows in the recording.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <tuple>
#include <vector>

#include "platform/display.hpp"
#include "platform/log.hpp"
#include "platform/stage.hpp"

struct SDL_Renderer;
struct SDL_Texture;

namespace zarnick::platform {

// The last recorded frame.
struct RenderStats {
  int drawCalls = 0;
  int triangles = 0;
  int objects = 0;
  std::size_t cachedTexts = 0;
};

// Since the renderer was made.
struct RenderCounters {
  std::int64_t framesRecorded = 0;
  std::int64_t framesDrawn = 0;
  std::int64_t textTexturesMade = 0;
};

// Draws a stage with an SDL renderer it does not own.
class Renderer {
 public:
  Renderer(SDL_Renderer* renderer, const Log& log);
  ~Renderer();
  Renderer(const Renderer&) = delete;
  Renderer& operator=(const Renderer&) = delete;

  // Device pixels per content unit and where the content origin lands, in output pixels.
  void setViewport(double pixelsPerUnit, double originX, double originY);
  [[nodiscard]] double pixelsPerUnit() const { return scale_; }

  // Records the frame and draws it.
  void render(const Stage& stage, const Color& background = {0, 0, 0, 1});
  // Records the frame and draws it only when it differs from the frame drawn last, or after
  // invalidate(); true when it drew.
  bool renderIfChanged(const Stage& stage, const Color& background = {0, 0, 0, 1});
  // The target lost what was drawn (an expose, a new size): the next renderIfChanged draws.
  void invalidate() { invalid_ = true; }
  // True when the last frame drew a text in motion at a stand-in size: one more frame, once it has
  // come to rest, draws it at its own size (see drawText).
  [[nodiscard]] bool wantsFrame() const { return textsInMotion_; }

  [[nodiscard]] const RenderStats& stats() const { return stats_; }
  [[nodiscard]] const RenderCounters& counters() const { return counters_; }

 private:
  struct Batch;
  struct Recording;
  struct Sheet;
  struct TextTexture {
    SDL_Texture* texture = nullptr;
    int width = 0, height = 0;
    std::int64_t lastUsed = 0;
  };
  // The pixel size a text was drawn at in the frame it was last seen in.
  struct TextSize {
    std::weak_ptr<const void> life;  // tells a new text at a freed one's address
    int pixelSize = 0;
    std::int64_t frame = 0;
  };

  void record(const Stage& stage, const Color& background);
  void play();
  void draw(const DisplayObject& object, const Affine& parent, double alpha);
  void drawShape(const Shape& shape, const Affine& m, double alpha);
  void drawImage(const Image& image, const Affine& m, double alpha);
  void drawText(const Text& text, const Affine& m, double alpha);
  int textPixelSize(const Text& text, int exact);
  const Sheet* sheetFor(const std::shared_ptr<const Atlas>& atlas);
  const TextTexture* textTexture(const Text& text, const std::string& line, int pixelSize);
  void use(SDL_Texture* texture);
  void flush();
  void setClip(const Bounds* pixels);
  void evictTexts();

  SDL_Renderer* renderer_;
  const Log& log_;
  double scale_ = 1, originX_ = 0, originY_ = 0;
  std::unique_ptr<Batch> batch_;
  // The frame being recorded and the one drawn last.
  std::unique_ptr<Recording> recording_, drawn_;
  bool invalid_ = true;
  struct Sheet {
    std::shared_ptr<const Atlas> atlas;  // keeps the key alive
    SDL_Texture* texture = nullptr;
    int width = 0, height = 0;
    double scale = 1;
  };
  std::map<std::pair<const Atlas*, int>, Sheet> sheets_;
  std::map<std::tuple<const void*, int, std::string>, TextTexture> texts_;
  std::map<const Text*, TextSize> textSizes_;
  bool textsInMotion_ = false;
  std::vector<Bounds> clips_;
  std::int64_t frame_ = 0;
  RenderStats stats_;
  RenderCounters counters_;
};

}  // namespace zarnick::platform
