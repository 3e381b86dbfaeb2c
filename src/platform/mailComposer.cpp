#include "platform/mailComposer.hpp"

#include "platform/urlText.hpp"

namespace zarnick::platform {

std::string mailtoUrl(const MailDraft& draft) {
  // Line breaks of a mailto body are CRLF.
  std::string body;
  for (std::size_t i = 0; i < draft.body.size(); ++i) {
    if (draft.body[i] == '\n' && (i == 0 || draft.body[i - 1] != '\r'))
      body += '\r';
    body += draft.body[i];
  }
  return "mailto:" + percentEncode(draft.to, "@+") + "?subject=" + percentEncode(draft.subject) +
         "&body=" + percentEncode(body);
}

}  // namespace zarnick::platform
