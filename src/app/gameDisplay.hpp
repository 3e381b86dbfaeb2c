// Puts the game on a display: a desktop window, or an offscreen surface with --headless. It only
// opens the display and attaches its event pump and renderer to the App's stage (App owns everything
// drawn), runs the loop and writes --screenshot after the last frame.
#pragma once

#include <filesystem>
#include <vector>

#include "app/app.hpp"
#include "app/inputScript.hpp"
#include "app/options.hpp"

namespace zarnick::app {

// Starts the runtime and runs it to the end on the display the options ask for; the exit status.
// Without a display and without --headless it says so in one line and returns 1. A script's input is
// delivered with the window's, in the input phase of each frame.
int runOnDisplay(App& app, const Options& options, InputScript* script = nullptr);

}  // namespace zarnick::app
