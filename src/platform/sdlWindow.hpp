// The desktop window, or an offscreen surface for headless runs and screenshots, with the renderer
// that draws into it. A window is sized from the device persona to fit the desktop, letterboxed, at
// its full HiDPI pixel size; its events become stage touches (the mouse is the one finger), the
// back key, text input and the application's suspend, resume and exit.
#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>

#include "platform/display.hpp"
#include "platform/log.hpp"
#include "platform/runtime.hpp"
#include "platform/screen.hpp"
#include "platform/sdlRenderer.hpp"
#include "platform/stage.hpp"

struct SDL_Renderer;
struct SDL_Window;
struct SDL_Surface;

namespace zarnick::platform {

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

  // Draws and shows the frame when it differs from the one shown (or the window lost it); asks the
  // stage's runtime for another frame while the renderer wants one. True when it drew.
  bool present(Stage& stage);
  // The frame drawn afresh at the screen's pixel size, saved as PNG.
  bool saveScreenshot(const Stage& stage, const std::filesystem::path& file);
  // The drawn pixel at (x, y) as 0xRRGGBBAA; headless only (0 otherwise).
  [[nodiscard]] std::uint32_t pixel(int x, int y) const;

  // Reads the window's events into the stage and the runtime; meant as the runtime's input source.
  // A touch in progress is cancelled when the window is minimised or loses the focus.
  void pumpEvents(Stage& stage, Runtime& runtime);
  // Waits up to timeoutMs for a window event without taking it; true when one is waiting. Meant as
  // the runtime's idle wait. Headless, nothing comes: it sleeps out the timeout and returns false.
  bool waitForEvent(int timeoutMs);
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
  Point lastTouch_;  // content point of the finger while the button is down
  bool minimised_ = false;
  bool closed_ = false;
  bool textInput_ = false;
  bool videoInit_ = false;
};

}  // namespace zarnick::platform
