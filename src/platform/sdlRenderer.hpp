// Draws the stage with an SDL renderer: shapes are tessellated for SDL_RenderGeometry and batched by
// texture, each atlas sheet is one texture, texts are rendered by SDL2_ttf at the drawn pixel size
// and cached.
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

struct RenderStats {
  int drawCalls = 0;
  int triangles = 0;
  int objects = 0;
  std::size_t cachedTexts = 0;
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

  void render(const Stage& stage, const Color& background = {0, 0, 0, 1});
  [[nodiscard]] const RenderStats& stats() const { return stats_; }

 private:
  struct Batch;
  struct Sheet;
  struct TextTexture {
    SDL_Texture* texture = nullptr;
    int width = 0, height = 0;
    std::int64_t lastUsed = 0;
  };

  void draw(const DisplayObject& object, const Affine& parent, double alpha);
  void drawShape(const Shape& shape, const Affine& m, double alpha);
  void drawImage(const Image& image, const Affine& m, double alpha);
  void drawText(const Text& text, const Affine& m, double alpha);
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
  struct Sheet {
    std::shared_ptr<const Atlas> atlas;  // keeps the key alive
    SDL_Texture* texture = nullptr;
    int width = 0, height = 0;
    double scale = 1;
  };
  std::map<std::pair<const Atlas*, int>, Sheet> sheets_;
  std::map<std::tuple<const void*, int, std::string>, TextTexture> texts_;
  std::vector<Bounds> clips_;
  std::int64_t frame_ = 0;
  RenderStats stats_;
};

}  // namespace zarnick::platform
