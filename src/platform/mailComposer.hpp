// The mail program, given a prepared message the player can still change before sending, and the
// store's page where the player rates the game. On the desktop both go through the URL opener: a
// mailto: address with the fields encoded, and the game's rating page in the browser.
#pragma once

#include <string>

#include "platform/urlOpener.hpp"

namespace zarnick::platform {

struct MailDraft {
  std::string to;
  std::string subject;
  std::string body;
};

// mailto:TO?subject=...&body=..., every reserved character of each field percent-encoded (RFC 6068),
// so nothing in the subject or body can add a recipient or a header.
[[nodiscard]] std::string mailtoUrl(const MailDraft& draft);

class MailComposer {
 public:
  virtual ~MailComposer() = default;
  // False when no mail program could be handed the message.
  virtual bool compose(const MailDraft& draft) = 0;
};

class RatingScreen {
 public:
  virtual ~RatingScreen() = default;
  virtual bool open() = 0;
};

class DesktopMailComposer : public MailComposer {
 public:
  explicit DesktopMailComposer(UrlOpener& opener) : opener_(opener) {}
  bool compose(const MailDraft& draft) override { return opener_.open(mailtoUrl(draft)); }

 private:
  UrlOpener& opener_;
};

class DesktopRatingScreen : public RatingScreen {
 public:
  DesktopRatingScreen(UrlOpener& opener, std::string pageUrl)
      : opener_(opener), pageUrl_(std::move(pageUrl)) {}
  bool open() override { return opener_.open(pageUrl_); }

 private:
  UrlOpener& opener_;
  std::string pageUrl_;
};

}  // namespace zarnick::platform
