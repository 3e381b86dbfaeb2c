/*
 * Opens the authorization page in the browser and takes the PIN in a game window, whose shared
 * handlers get either the PIN or a cancel. open() first calls close(), so one window is held at a
 * time, and words the prompt by whether the browser opened. The field and the window stay as
 * members, since the ok button reads the field later and close() must reach both.
 */
#include "online/desktopTwitterAuthorizer.hpp"

#include <string>

#include "platform/fonts.hpp"

namespace zarnick::online {

namespace {

constexpr double kTextWidth = 260, kFontSize = 15;

// An address has no blanks to break at: it is cut into lines that each fit the text's width, never
// inside a UTF-8 character.
std::string fittedAddress(platform::Fonts& fonts, const std::string& address) {
  std::string lines, line;
  for (std::size_t at = 0; at < address.size();) {
    std::size_t next = at + 1;
    // Bytes of the form 10xxxxxx continue a character: for C3 A9 the second byte gives 0x80 under
    // the mask and is taken along with the first.
    while (next < address.size() && (static_cast<unsigned char>(address[next]) & 0xC0U) == 0x80U)
      ++next;
    const std::string character = address.substr(at, next - at);
    // The test for an empty line lets a character wider than the limit stand alone instead of
    // adding blank lines.
    if (!line.empty() && fonts.measure("vadovezad", kFontSize, line + character).width > kTextWidth) {
      lines += line + "\n";
      line.clear();
    }
    line += character;
    at = next;
  }
  return lines + line;
}

}  // namespace

void DesktopTwitterAuthorizer::open(const std::string& authorizeUrl, TwitterAuthorization handlers) {
  close();
  const bool opened = opener_.open(authorizeUrl);

  // Laid out as the message windows are: centred on x = 140 of a 280-wide content.
  auto content = platform::newGroup();
  content->insert(platform::newBoundsPoint(140, 0));
  const std::string prompt = opened ? "Authorize the game in your browser, then type the PIN it shows."
                                    : "Open this page in your browser, then type the PIN it shows:\n" +
                                          fittedAddress(*stage_.fonts(), authorizeUrl);
  auto text = content->insert(platform::newText(
      stage_.fonts(),
      {.text = prompt, .fontSize = kFontSize, .width = kTextWidth, .align = platform::TextAlign::center}));
  text->fill = colors_.header().normal;
  text->x = 140;
  text->y = 10 + text->height() / 2;
  platform::TextFieldOptions field;
  field.width = 200;
  field.height = 30;
  field.placeholder = "PIN";
  field.maxLength = kMaxPinLength;
  field_ = content->insert(platform::newTextField(stage_, field));
  field_->x = 140;
  // With a text 40 high the field's centre is 10 + 40 + 12 + 15 = 77 and the content ends at 102.
  field_->y = 10 + text->height() + 12 + field.height / 2;
  content->insert(platform::newBoundsPoint(140, 10 + text->height() + 12 + field.height + 10));

  auto shared = std::make_shared<TwitterAuthorization>(std::move(handlers));
  ui::WindowOptions options;
  options.title = "twitter";
  options.content = content;
  ui::WindowButtonSpec ok;
  ok.label = "ok";
  ok.onTap = [this, shared] {
    const std::string pin = field_ ? field_->text() : std::string();
    if (pin.empty())
      return false;  // stays open until there is something to send
    if (shared->onPin)
      shared->onPin(pin);
    return true;
  };
  options.buttons.push_back(std::move(ok));
  options.onWillClose = [shared](const std::string& reason) {
    if (reason != "action" && shared->onCancel)
      shared->onCancel();
  };
  window_ = windows_.make(std::move(options));
  windows_.show(window_.get());
}

void DesktopTwitterAuthorizer::close() {
  // Both members are emptied before hide(), so a close() called again from a close handler finds
  // no window and does nothing.
  auto window = std::move(window_);
  field_.reset();
  if (window && !window->isClosing())
    window->hide("done");
}

}  // namespace zarnick::online
