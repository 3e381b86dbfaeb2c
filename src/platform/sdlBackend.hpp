// The SDL2 backend: draws the stage with one SDL renderer, either into a desktop window (sized from
// the device persona to fit the desktop, letterboxed, at the window's full HiDPI pixel size) or
// into an offscreen surface of the persona's pixel size for headless runs and screenshots.
// Shapes are tessellated for SDL_RenderGeometry and batched by texture; each atlas sheet is one
// texture; texts are rendered by SDL2_ttf at the drawn pixel size and cached. Offscreen, upright
// images are blended straight into the surface's pixels (see Renderer). The window's events
// become stage touches (the mouse is the one finger), the back key, text input and the
// application's suspend, resume and exit.
#pragma once

#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <tuple>
#include <vector>

#include "platform/display.hpp"
#include "platform/log.hpp"
#include "platform/runtime.hpp"
#include "platform/screen.hpp"
#include "platform/stage.hpp"

struct SDL_Renderer;
struct SDL_Window;
struct SDL_Surface;
struct SDL_Texture;
struct SDL_Color;

namespace zarnick::platform {

struct RenderStats {
  int drawCalls = 0;
  int triangles = 0;
  int objects = 0;
  int directBlits = 0;  // images blended straight into the target surface
  std::size_t cachedTexts = 0;
};

// Draws a stage with an SDL renderer it does not own.
//
// Given the surface a software renderer draws into (`target`), the renderer blends images straight
// into the surface's pixels, reproducing what SDL's software path draws for the same quad, which
// is several times faster than SDL's generic blitters for tinted pixels:
//   - upright images (any positive scale) that SDL copies as a rectangle: its truncated source and
//     destination rectangles, its nearest-pixel sampling, its blend arithmetic; only when wholly
//     inside the clip, since SDL rescales a cut rectangle its own way;
//   - images SDL draws as two triangles (turned by anything but a half turn, or mirrored): its
//     whole-pixel corners, top-left rule and barycentric sampling, clipped as SDL clips.
// Images turned by half a turn (SDL flips those through its rotation code), images a copied
// rectangle would have cut, shapes, texts, and any renderer without a target are drawn by SDL, in
// the same order: SDL's queue is flushed before each direct blit.
class Renderer {
 public:
  Renderer(SDL_Renderer* renderer, const Log& log, SDL_Surface* target = nullptr);
  ~Renderer();
  Renderer(const Renderer&) = delete;
  Renderer& operator=(const Renderer&) = delete;

  // Device pixels per content unit and where the content origin lands, in output pixels.
  void setViewport(double pixelsPerUnit, double originX, double originY);
  [[nodiscard]] double pixelsPerUnit() const { return scale_; }

  void render(const Stage& stage, const Color& background = {0, 0, 0, 1});
  [[nodiscard]] const RenderStats& stats() const { return stats_; }

  // On by default when there is a target; off, everything goes through SDL (tests compare the two).
  void setDirectBlits(bool on) { directBlits_ = on; }
  [[nodiscard]] bool directBlits() const { return directBlits_ && target_ != nullptr; }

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
  bool blitImage(const Sheet& sheet, const float (&xy)[4][2], const float (&uv)[2][2],
                 const SDL_Color& color);
  const TextTexture* textTexture(const Text& text, const std::string& line, int pixelSize);
  void use(SDL_Texture* texture);
  void flush();
  void setClip(const Bounds* pixels);
  void evictTexts();

  SDL_Renderer* renderer_;
  const Log& log_;
  SDL_Surface* target_;
  bool directBlits_ = true;
  double scale_ = 1, originX_ = 0, originY_ = 0;
  std::unique_ptr<Batch> batch_;
  struct Sheet {
    std::shared_ptr<const Atlas> atlas;  // keeps the key alive
    SDL_Texture* texture = nullptr;
    SDL_Surface* pixels = nullptr;  // the sheet as ARGB8888, for direct blits; null without a target
    int width = 0, height = 0;
    double scale = 1;
  };
  std::map<std::pair<const Atlas*, int>, Sheet> sheets_;
  std::map<std::tuple<const void*, int, std::string>, TextTexture> texts_;
  std::vector<Bounds> clips_;
  // The pixels SDL may draw into now, in target pixels: the clip rectangle cut to the surface.
  int clipX0_ = 0, clipY0_ = 0, clipX1_ = 0, clipY1_ = 0;
  std::vector<int> blitColumns_;  // source column per destination column of a blit
  std::int64_t frame_ = 0;
  RenderStats stats_;
};

// A window or an offscreen surface with its renderer.
class Display {
 public:
  // An offscreen surface of the screen's pixel size; needs no display.
  static std::unique_ptr<Display> openHeadless(const Screen& screen, const Log& log);
  // A desktop window; null with the reason in `error` when there is no display.
  static std::unique_ptr<Display> openWindow(const Screen& screen, const std::string& title, const Log& log,
                                             std::string& error);
  ~Display();
  Display(const Display&) = delete;
  Display& operator=(const Display&) = delete;

  [[nodiscard]] bool isHeadless() const { return window_ == nullptr; }
  Renderer& renderer() { return *renderer_; }

  // Draws and shows one frame.
  void present(const Stage& stage);
  // The frame drawn afresh at the screen's pixel size, saved as PNG.
  bool saveScreenshot(const Stage& stage, const std::filesystem::path& file);
  // The drawn pixel at (x, y) as 0xRRGGBBAA; headless only (0 otherwise).
  [[nodiscard]] std::uint32_t pixel(int x, int y) const;

  // Reads the window's events into the stage and the runtime; meant as the runtime's input source.
  void pumpEvents(Stage& stage, Runtime& runtime);
  // True once the window was closed (applicationExit is then already dispatched).
  [[nodiscard]] bool closed() const { return closed_; }

 private:
  Display(const Screen& screen, const Log& log);
  void updateViewport();
  [[nodiscard]] Point windowToContent(int wx, int wy) const;

  Screen screen_;
  const Log& log_;
  SDL_Window* window_ = nullptr;
  SDL_Surface* surface_ = nullptr;
  SDL_Renderer* sdlRenderer_ = nullptr;
  std::unique_ptr<Renderer> renderer_;
  double pixelsPerUnit_ = 1, originX_ = 0, originY_ = 0;
  bool mouseDown_ = false;
  bool minimised_ = false;
  bool closed_ = false;
  bool textInput_ = false;
  bool videoInit_ = false;
};

}  // namespace zarnick::platform
