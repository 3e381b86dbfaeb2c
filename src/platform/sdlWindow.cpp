/*
 * Puts the stage on a desktop window or an in-memory surface and feeds the window's events back as
 * stage input. Two factories build a Display in stages, SDL target first, then the SDL renderer,
 * then the Renderer and its viewport; when a stage fails, the destructor releases what was made so
 * far. Each pass of a windowed loop reads the queue in pumpEvents, draws through present and may
 * rest in waitForEvent. The scale and origin that updateViewport computes serve both directions,
 * drawing through the Renderer and mouse positions through windowToContent, so a resize has to
 * refresh them before later input is mapped.
 */
#include "platform/sdlWindow.hpp"

#include <SDL.h>
#include <SDL_image.h>

#include <algorithm>
#include <optional>
#include <string>

#include "platform/files.hpp"

namespace zarnick::platform {

// The screen is copied, but the log is kept by reference and must outlive the Display.
Display::Display(const Screen& screen, const Log& log) : screen_(screen), log_(log) {}

// Teardown runs opposite to creation. The Renderer works on an SDL renderer it does not own, so it
// goes while that one still exists; the SDL renderer goes before the surface or window it draws
// into, and the video subsystem goes last. Each step is checked because a factory that fails
// halfway destroys a partly built Display.
Display::~Display() {
  renderer_.reset();
  if (textInput_) {
    SDL_StopTextInput();
  }
  if (sdlRenderer_) {
    SDL_DestroyRenderer(sdlRenderer_);
  }
  if (surface_) {
    SDL_FreeSurface(surface_);
  }
  if (window_) {
    SDL_DestroyWindow(window_);
  }
  if (videoInit_) {
    SDL_QuitSubSystem(SDL_INIT_VIDEO);
  }
}

std::unique_ptr<Display> Display::openHeadless(const Screen& screen, const Log& log) {
  std::unique_ptr<Display> display(new Display(screen, log));
  display->surface_ = SDL_CreateRGBSurfaceWithFormat(
      0, std::max(1, screen.pixelWidth), std::max(1, screen.pixelHeight), 32, SDL_PIXELFORMAT_ARGB8888);
  if (!display->surface_) {
    log.write(std::string("ERROR: offscreen surface: ") + SDL_GetError());
    return nullptr;
  }
  // The software renderer draws straight into the surface's memory, which is where pixel() later
  // reads, so the surface has to outlive it.
  display->sdlRenderer_ = SDL_CreateSoftwareRenderer(display->surface_);
  if (!display->sdlRenderer_) {
    log.write(std::string("ERROR: offscreen renderer: ") + SDL_GetError());
    return nullptr;
  }
  display->renderer_ = std::make_unique<Renderer>(display->sdlRenderer_, log);
  display->updateViewport();
  return display;
}

std::unique_ptr<Display> Display::openWindow(const Screen& screen, const std::string& title, const Log& log,
                                             std::string& error) {
  if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) {
    error = SDL_GetError();
    return nullptr;
  }
  // SDL falls back to its offscreen driver when no desktop answers; a window there is seen by nobody,
  // so it counts as no display unless that driver was asked for by name.
  const std::string driver = SDL_GetCurrentVideoDriver() ? SDL_GetCurrentVideoDriver() : "";
  const char* asked = SDL_getenv("SDL_VIDEODRIVER");
  if ((driver == "offscreen" || driver == "dummy") && (!asked || driver != asked)) {
    // No Display exists yet to undo the initialisation, so it is undone here. Past this check
    // videoInit_ hands that duty to the destructor.
    SDL_QuitSubSystem(SDL_INIT_VIDEO);
    error = "no desktop display found";
    return nullptr;
  }
  std::unique_ptr<Display> display(new Display(screen, log));
  display->videoInit_ = true;
  // Fit the persona into 90% of the desktop's usable area, keeping its shape.
  SDL_Rect usable{0, 0, screen.pixelWidth, screen.pixelHeight};
  SDL_GetDisplayUsableBounds(0, &usable);
  // The cap of 1.0 means a persona is shrunk but never enlarged. A 1000x2000 persona on a usable
  // area of 1920x1000 gives 1.728 across and 0.45 down, so the window becomes 450x900. The
  // rectangle starts at the persona's own size, so if the query leaves it untouched the fit is
  // 0.9.
  const double fit = std::min({1.0, 0.9 * usable.w / std::max(1, screen.pixelWidth),
                               0.9 * usable.h / std::max(1, screen.pixelHeight)});
  // SDL reads this hint when a texture is created, so it is set before the Renderer can make one.
  SDL_SetHint(SDL_HINT_RENDER_SCALE_QUALITY, "linear");
  display->window_ =
      SDL_CreateWindow(title.c_str(), SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED,
                       static_cast<int>(screen.pixelWidth * fit), static_cast<int>(screen.pixelHeight * fit),
                       SDL_WINDOW_ALLOW_HIGHDPI | SDL_WINDOW_RESIZABLE);
  if (!display->window_) {
    error = SDL_GetError();
    return nullptr;
  }
  display->sdlRenderer_ = SDL_CreateRenderer(display->window_, -1, SDL_RENDERER_ACCELERATED);
  if (!display->sdlRenderer_) {
    display->sdlRenderer_ = SDL_CreateRenderer(display->window_, -1, SDL_RENDERER_SOFTWARE);
  }
  if (!display->sdlRenderer_) {
    error = SDL_GetError();
    return nullptr;
  }
  display->renderer_ = std::make_unique<Renderer>(display->sdlRenderer_, log);
  display->updateViewport();
  return display;
}

// Needs renderer_ to exist already. The output size is in pixels, which on a HiDPI desktop exceeds
// the window size. With a 1000x2000 persona, scale 2 and a 900x900 output, the fit is 0.45, a
// content unit is 0.9 pixels and the left bar is (900 - 450) / 2 = 225 pixels; the screen offset,
// in content units, is then taken off. Headless the fit is 1.
void Display::updateViewport() {
  int outW = screen_.pixelWidth, outH = screen_.pixelHeight;
  if (window_) {
    SDL_GetRendererOutputSize(sdlRenderer_, &outW, &outH);
  }
  // Letterboxed: the persona's screen scaled uniformly into the output and centred.
  const double fit = std::min(static_cast<double>(outW) / std::max(1, screen_.pixelWidth),
                              static_cast<double>(outH) / std::max(1, screen_.pixelHeight));
  pixelsPerUnit_ = screen_.scale * fit;
  originX_ = (outW - screen_.pixelWidth * fit) / 2 - screen_.xOffset * pixelsPerUnit_;
  originY_ = (outH - screen_.pixelHeight * fit) / 2 - screen_.yOffset * pixelsPerUnit_;
  renderer_->setViewport(pixelsPerUnit_, originX_, originY_);
}

bool Display::present(Stage& stage) {
  const bool drawn = renderer_->renderIfChanged(stage);
  // Headless the result simply stays in the surface. With a window, presenting is skipped when
  // nothing was drawn, so the picture already shown stays up.
  if (drawn && window_) {
    SDL_RenderPresent(sdlRenderer_);
  }
  // Asked even when nothing was drawn, because text that has come to rest still needs one more
  // frame to appear at its own size.
  if (renderer_->wantsFrame()) {
    stage.runtime().requestFrame();
  }
  return drawn;
}

// Headless, a negative timeout counts as zero; cast to an unsigned value it would become a sleep
// of weeks.
bool Display::waitForEvent(int timeoutMs) {
  if (!window_) {
    // Nothing comes. The wait itself is the rest: a headless run's clock may be a manual one that
    // only moves when the loop moves it.
    SDL_Delay(static_cast<Uint32>(std::max(0, timeoutMs)));
    return false;
  }
  return SDL_WaitEventTimeout(nullptr, timeoutMs) == 1;
}

namespace {

// The PNG bytes of a surface, encoded in memory so that writing them can be checked to the end (the
// image library's own file writer reports success on a full disk).
std::optional<std::string> encodePng(SDL_Surface* surface) {
  std::string bytes;
  SDL_RWops* sink = SDL_AllocRW();
  if (!sink) {
    return std::nullopt;
  }
  // The sink holds a bare pointer to this local string, so it must not be used after the function
  // returns.
  sink->hidden.unknown.data1 = &bytes;
  sink->size = [](SDL_RWops* rw) -> Sint64 {
    return static_cast<Sint64>(static_cast<std::string*>(rw->hidden.unknown.data1)->size());
  };
  sink->seek = [](SDL_RWops* rw, Sint64, int whence) -> Sint64 {
    // Only appending is supported; the encoder asks where it is, never to move.
    return whence == RW_SEEK_END || whence == RW_SEEK_CUR
               ? static_cast<Sint64>(static_cast<std::string*>(rw->hidden.unknown.data1)->size())
               : -1;
  };
  sink->read = [](SDL_RWops*, void*, size_t, size_t) -> size_t { return 0; };
  // The result counts items, not bytes, as SDL expects. Appending with an explicit length keeps
  // the zero bytes that PNG data contains.
  sink->write = [](SDL_RWops* rw, const void* data, size_t size, size_t count) -> size_t {
    static_cast<std::string*>(rw->hidden.unknown.data1)->append(static_cast<const char*>(data), size * count);
    return count;
  };
  // Frees only the stream structure; the string belongs to encodePng.
  sink->close = [](SDL_RWops* rw) -> int {
    SDL_FreeRW(rw);
    return 0;
  };
  // The final 1 hands the sink over to the image library, which closes it.
  if (IMG_SavePNG_RW(surface, sink, 1) != 0) {
    return std::nullopt;
  }
  return bytes;
}

}  // namespace

// Uses a renderer of its own because textures belong to the SDL renderer that made them, and so
// the on-screen recording stays untouched. The viewport has no letterbox fit, so the picture has
// the persona's full pixel size however small the window is.
bool Display::saveScreenshot(const Stage& stage, const std::filesystem::path& file) {
  SDL_Surface* surface = SDL_CreateRGBSurfaceWithFormat(
      0, std::max(1, screen_.pixelWidth), std::max(1, screen_.pixelHeight), 32, SDL_PIXELFORMAT_ARGB8888);
  if (!surface) {
    log_.write(std::string("ERROR: screenshot surface: ") + SDL_GetError());
    return false;
  }
  bool ok = false;
  if (SDL_Renderer* soft = SDL_CreateSoftwareRenderer(surface)) {
    {
      // The inner block ends this Renderer's life before its SDL renderer is destroyed below.
      Renderer offscreen(soft, log_);
      offscreen.setViewport(screen_.scale, -screen_.xOffset * screen_.scale,
                            -screen_.yOffset * screen_.scale);
      offscreen.render(stage);
      // Carries out the drawing commands still queued, so the surface is complete before it is
      // encoded.
      SDL_RenderPresent(soft);
    }
    SDL_DestroyRenderer(soft);
    std::string error;
    const auto png = encodePng(surface);
    // Without PNG bytes the write is not attempted, and the log then takes its reason from the
    // image library instead of from the file writer.
    ok = png && Files::writePath(file, *png, error);
    if (!ok) {
      log_.write("ERROR: screenshot not written to " + file.string() + ": " + (png ? error : IMG_GetError()));
    }
  }
  SDL_FreeSurface(surface);
  return ok;
}

std::uint32_t Display::pixel(int x, int y) const {
  if (!surface_ || x < 0 || y < 0 || x >= surface_->w || y >= surface_->h) {
    return 0;
  }
  // SDL batches drawing commands; without the flush the surface could still lack the last ones.
  SDL_RenderFlush(sdlRenderer_);
  const auto* row =
      static_cast<const std::uint8_t*>(surface_->pixels) + static_cast<std::ptrdiff_t>(y) * surface_->pitch;
  const Uint32 value = reinterpret_cast<const Uint32*>(row)[x];
  Uint8 r = 0, g = 0, b = 0, a = 0;
  SDL_GetRGBA(value, surface_->format, &r, &g, &b, &a);
  // Red 0x12, green 0x34, blue 0x56 and alpha 0xFF pack to 0x123456FF. Widening before the shift
  // keeps a high red value out of the sign bit of an int.
  return (static_cast<std::uint32_t>(r) << 24) | (static_cast<std::uint32_t>(g) << 16) |
         (static_cast<std::uint32_t>(b) << 8) | a;
}

// Undoes the viewport in two steps, window units to output pixels, then pixels to content. With a
// 450-wide window over 900 pixels, x = 100 is pixel 200; at origin 20 and 2 pixels per unit that
// is content x = 90. Points in the letterbox bars are not clamped and fall outside the persona's
// screen.
Point Display::windowToContent(int wx, int wy) const {
  int winW = 1, winH = 1, outW = 1, outH = 1;
  SDL_GetWindowSize(window_, &winW, &winH);
  SDL_GetRendererOutputSize(sdlRenderer_, &outW, &outH);
  const double px = wx * static_cast<double>(outW) / std::max(1, winW);
  const double py = wy * static_cast<double>(outH) / std::max(1, winH);
  return {(px - originX_) / pixelsPerUnit_, (py - originY_) / pixelsPerUnit_};
}

void Display::pumpEvents(Stage& stage, Runtime& runtime) {
  if (!window_) {
    return;
  }
  // Text input is on exactly while a text field has the keyboard.
  const bool wantText = stage.keyboardFocus() != nullptr;
  // SDL is told only about changes. The flag is settled once per call, before the queue is read,
  // and also decides below whether editing keys count.
  if (wantText != textInput_) {
    textInput_ = wantText;
    if (wantText) {
      SDL_StartTextInput();
    } else {
      SDL_StopTextInput();
    }
  }
  // Everything queued is read. SDL_PollEvent would stop at the marker an earlier look at the queue
  // (the idle wait) left, leaving the event that woke the loop for a frame later.
  SDL_PumpEvents();
  SDL_Event e;
  while (SDL_PeepEvents(&e, 1, SDL_GETEVENT, SDL_FIRSTEVENT, SDL_LASTEVENT) == 1) {
    switch (e.type) {
      case SDL_QUIT:
        // A repeated quit event is ignored, so the exit is dispatched once.
        if (!closed_) {
          closed_ = true;
          runtime.dispatchSystem("applicationExit");
          runtime.requestExit();
        }
        break;
      case SDL_WINDOWEVENT: {
        const auto what = e.window.event;
        // This comes before the suspend below, so the touch has ended by the time the application
        // hears of it. Clearing mouseDown_ also makes a late button release do nothing. Losing the
        // focus alone cancels the touch but does not suspend.
        if ((what == SDL_WINDOWEVENT_MINIMIZED || what == SDL_WINDOWEVENT_FOCUS_LOST) && mouseDown_) {
          // The button may come up where the window never hears it: the touch ends here.
          mouseDown_ = false;
          stage.injectTouch(TouchPhase::cancelled, lastTouch_.x, lastTouch_.y);
        }
        // The flag pairs each suspend with one resume: restoring a window can bring several of the
        // events below, and only the first finds it set.
        if (what == SDL_WINDOWEVENT_MINIMIZED && !minimised_) {
          minimised_ = true;
          runtime.dispatchSystem("applicationSuspend");
        } else if ((what == SDL_WINDOWEVENT_RESTORED || what == SDL_WINDOWEVENT_SHOWN ||
                    what == SDL_WINDOWEVENT_EXPOSED) &&
                   minimised_) {
          minimised_ = false;
          runtime.dispatchSystem("applicationResume");
        }
        if (what == SDL_WINDOWEVENT_SIZE_CHANGED) {
          updateViewport();
        }
        if (what == SDL_WINDOWEVENT_SIZE_CHANGED || what == SDL_WINDOWEVENT_EXPOSED ||
            what == SDL_WINDOWEVENT_SHOWN || what == SDL_WINDOWEVENT_RESTORED) {
          renderer_->invalidate();  // the window's pixels are gone or stale
        }
        break;
      }
      case SDL_MOUSEBUTTONDOWN:
        if (e.button.button == SDL_BUTTON_LEFT && !mouseDown_) {
          mouseDown_ = true;
          lastTouch_ = windowToContent(e.button.x, e.button.y);
          stage.injectTouch(TouchPhase::began, lastTouch_.x, lastTouch_.y);
        }
        break;
      case SDL_MOUSEMOTION:
        // Hovering without the button is no touch, since a finger has no position until it lands.
        if (mouseDown_) {
          lastTouch_ = windowToContent(e.motion.x, e.motion.y);
          stage.injectTouch(TouchPhase::moved, lastTouch_.x, lastTouch_.y);
        }
        break;
      case SDL_MOUSEBUTTONUP:
        // A release counts only if its press was seen and not cancelled, so each began gets at
        // most one ended or cancelled.
        if (e.button.button == SDL_BUTTON_LEFT && mouseDown_) {
          mouseDown_ = false;
          const Point p = windowToContent(e.button.x, e.button.y);
          stage.injectTouch(TouchPhase::ended, p.x, p.y);
        }
        break;
      case SDL_KEYDOWN:
      case SDL_KEYUP: {
        const bool down = e.type == SDL_KEYDOWN;
        const SDL_Keycode key = e.key.keysym.sym;
        if (key == SDLK_ESCAPE || key == SDLK_AC_BACK) {
          // Holding the key sends repeated downs; skipping them leaves one down and one up per
          // press.
          if (!e.key.repeat) {
            runtime.dispatchKey("back", down ? "down" : "up");
          }
        } else if (down && textInput_ && key == SDLK_BACKSPACE) {
          // Repeats are let through here, so holding backspace keeps deleting.
          stage.injectKey("deleteBackward");
        } else if (down && textInput_ && (key == SDLK_RETURN || key == SDLK_KP_ENTER)) {
          stage.injectKey("submit");
        }
        break;
      }
      case SDL_TEXTINPUT:
        // SDL delivers composed UTF-8 here, possibly several characters at once, so printable keys
        // need no handling in the key cases above.
        stage.injectText(e.text.text);
        break;
      default:
        break;
    }
  }
}

}  // namespace zarnick::platform
