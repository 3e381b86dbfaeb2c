#include "platform/mailComposer.hpp"

#include <array>
#include <cctype>

namespace zarnick::platform {

namespace {

std::string encodeField(std::string_view text, std::string_view alsoKept = {}) {
  static constexpr std::array<char, 16> kHex = {'0', '1', '2', '3', '4', '5', '6', '7',
                                                '8', '9', 'A', 'B', 'C', 'D', 'E', 'F'};
  std::string out;
  for (const char ch : text) {
    const auto c = static_cast<unsigned char>(ch);
    if (std::isalnum(c) != 0 || c == '-' || c == '.' || c == '_' || c == '~' ||
        alsoKept.find(ch) != std::string_view::npos) {
      out += ch;
    } else {
      out += '%';
      out += kHex.at(c >> 4U);
      out += kHex.at(c & 0x0FU);
    }
  }
  return out;
}

}  // namespace

std::string mailtoUrl(const MailDraft& draft) {
  // Line breaks of a mailto body are CRLF.
  std::string body;
  for (std::size_t i = 0; i < draft.body.size(); ++i) {
    if (draft.body[i] == '\n' && (i == 0 || draft.body[i - 1] != '\r'))
      body += '\r';
    body += draft.body[i];
  }
  return "mailto:" + encodeField(draft.to, "@+") + "?subject=" + encodeField(draft.subject) +
         "&body=" + encodeField(body);
}

}  // namespace zarnick::platform
