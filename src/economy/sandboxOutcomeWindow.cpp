/*
 * Turns a tap in an alert into the sandbox store's answer to a purchase. The buttons only record
 * an outcome in a cell they share with the closing callback; that callback alone answers the
 * store, so a tap and any other way of closing end in the same place.
 */
#include "economy/sandboxOutcomeWindow.hpp"

#include <utility>
#include <vector>

namespace zarnick::economy {

void showSandboxOutcomeWindow(ui::Windows& windows, const std::string& productId,
                              platform::SandboxStore::Answer answer) {
  // The button tapped last; none when the window closed another way.
  auto chosen = std::make_shared<platform::SandboxOutcome>(platform::SandboxOutcome{.state = "cancelled"});
  const auto choose = [chosen](platform::SandboxOutcome outcome) {
    return [chosen, outcome = std::move(outcome)] {
      *chosen = outcome;
      return true;
    };
  };
  ui::WindowOptions options{
      .title = kSandboxWindowTitle,
      .buttons = {{.label = "buy", .onTap = choose({.state = "purchased"})},
                  {.label = "cancel", .onTap = choose({.state = "cancelled"})},
                  {.label = "fail",
                   .onTap = choose({.state = "failed",
                                    .errorType = "sandbox",
                                    .errorString = "The purchase failed in the sandbox store."})}},
      .onWillClose = [chosen, answer = std::move(answer)](const std::string& reason) {
        // The recorded outcome counts only when the window closes with the reason "action"; with
        // any other reason the store hears "cancelled".
        answer(reason == "action" ? *chosen : platform::SandboxOutcome{.state = "cancelled"});
      }};
  options.message = "a purchase of " + productId;
  windows.showAlert(std::move(options));
}

void askSandboxOutcomesInWindows(platform::SandboxStore& store, ui::Windows& windows) {
  // The store keeps this callback with a reference to windows, so windows must live as long as the
  // store may ask.
  store.setAsk([&windows](const std::string& productId, platform::SandboxStore::Answer answer) {
    showSandboxOutcomeWindow(windows, productId, std::move(answer));
  });
}

}  // namespace zarnick::economy
