// The SDL2 backend: draws the stage with one SDL renderer, either into a desktop window (sized from
// the device persona to fit the desktop, letterboxed, at the window's full HiDPI pixel size) or
// into an offscreen surface of the persona's pixel size for headless runs and screenshots.
// Shapes are tessellated for SDL_RenderGeometry and batched by texture; each atlas sheet is one
// texture; texts are rendered by SDL2_ttf at the drawn pixel size and cached. The window's events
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
