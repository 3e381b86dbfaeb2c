/*
 * Lets the player edit the screen name in a popup and reports its display and closing on the event
 * bus. showDialog() prepares the window, but the text field is created only once the window has
 * shown, then read and removed as it starts to close. The callbacks share one Visit, which carries
 * the field and the edited flag between them, and they capture this object, which must therefore
 * outlive the window.
 */
#include "online/usernameExperience.hpp"

#include <utility>

#include "core/plimLib.hpp"

namespace zarnick::online {

// With a limit of 16 bytes, fifteen ASCII letters and a two-byte "é" make 17: byte 16 is a
// continuation byte, so the cut moves back to 15 and drops the character whole.
std::string UsernameExperience::cutToLimit(const std::string& text) {
  if (text.size() <= kMaxBytes) {
    return text;
  }
  std::size_t end = kMaxBytes;
  // Back to the first byte of the character the cut would split.
  while (end > 0 && (static_cast<unsigned char>(text[end]) & 0xC0U) == 0x80U) {
    --end;
  }
  return text.substr(0, end);
}

void UsernameExperience::dispatch(const char* event, const Record& params) const {
  Record record{{"name", "ui"}, {"event", event}, {"type", "popup"}, {"element", kElement}};
  if (!params.is_null()) {
    record["params"] = params;
  }
  s_.bus.dispatch(record);
}

std::shared_ptr<ui::WindowObject> UsernameExperience::showDialog(UsernameDialogOptions options) {
  struct Visit {
    std::optional<std::string> shownName;
    std::shared_ptr<platform::TextField> field;
    bool edited = false;
  };
  auto visit = std::make_shared<Visit>();
  const core::ScreenGeometry& g = s_.geometry;
  const double x = g.C.x;
  // A third of the way from the centre to the top: centre 240 and top 0 give 160.
  const double y = g.C.y - (g.C.y - g.UL.y) / 3;
  auto content = platform::newGroup();
  // The invisible rectangle holds room in the window for the field, which lives in the stage's
  // overlay layer and so has to be removed separately.
  content->insert(platform::newRect(300, 50))->isVisible = false;

  ui::WindowOptions window;
  window.title = options.title;
  window.content = content;
  window.defaultButtonLabel = "ok";
  window.x = x;
  window.y = y;
  window.onDidShow = [this, visit, x, y] {
    const Record profile = s_.profile.get();
    if (record::has(profile, "screenName")) {
      visit->shownName = record::text(profile, "screenName");
    }
    platform::TextFieldOptions field{.width = 280,
                                     .height = 50,
                                     .fontSize = s_.isTablet ? 32.0 : 16.0,
                                     .text = cutToLimit(visit->shownName.value_or("")),
                                     .textColor = s_.colors.header().normal,
                                     .backgroundColor = {0, 0, 0, 0},
                                     .borderColor = {0, 0, 0, 0}};
    // Cut back as the player types: a paste of 20 letters keeps its first 16.
    field.onEdit = [visit](const std::string& phase, const std::string& text) {
      if (phase == "editing" && visit->field && text.size() > kMaxBytes) {
        visit->field->setText(cutToLimit(text));
      }
    };
    visit->field = s_.stage.overlayLayer().insert(platform::newTextField(s_.stage, std::move(field)));
    visit->field->x = x;
    visit->field->y = y;
    s_.stage.setKeyboardFocus(visit->field.get());
  };
  window.onWillClose = [this, visit](const std::string& reason) {
    if (visit->field) {
      if (reason == "action") {
        const std::string name = core::plimLib::trim(std::string_view(visit->field->text()));
        s_.profile.set(Record{{"screenName", name}});
        // Compared with the full profile name, not the cut text: confirming a 20-letter name
        // shortened to 16 counts as edited, as does any confirmation when no name was stored.
        visit->edited = !visit->shownName || name != *visit->shownName;
      }
      if (s_.stage.keyboardFocus() == visit->field.get()) {
        s_.stage.setKeyboardFocus(nullptr);
      }
      visit->field->removeSelf();
      // Also breaks the cycle in which the visit owns the field and the field's onEdit holds the
      // visit.
      visit->field.reset();
    }
  };
  window.onDidClose = [this, visit, onComplete = std::move(options.onComplete)](const std::string&) {
    dispatch("close", Record{{"Edited", visit->edited}});
    if (onComplete) {
      onComplete();
    }
  };
  std::shared_ptr<ui::WindowObject> shown = s_.windows.make(std::move(window));
  s_.windows.show(shown.get());
  dispatch("display");
  return shown;
}

}  // namespace zarnick::online
