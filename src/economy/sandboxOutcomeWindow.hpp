// Development builds play the sandbox store by hand: a purchase with no scripted outcome opens a
// window naming the product, and the person's choice there is the store's answer. "buy" sells it,
// "cancel" and "fail" report those outcomes, and closing the window any other way (its close button,
// the back key) counts as cancel.
#pragma once

#include <string>

#include "platform/sandboxStore.hpp"
#include "ui/windows.hpp"

namespace zarnick::economy {

inline constexpr const char* kSandboxWindowTitle = "sandbox store";

// Shows the outcome window for one product on top; answer is called once, as the window closes.
void showSandboxOutcomeWindow(ui::Windows& windows, const std::string& productId,
                              platform::SandboxStore::Answer answer);

// Makes every unscripted purchase of the store ask through the window.
void askSandboxOutcomesInWindows(platform::SandboxStore& store, ui::Windows& windows);

}  // namespace zarnick::economy
