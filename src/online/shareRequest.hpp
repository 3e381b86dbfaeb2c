// What a screen asks to share: a post to the social network's feed or a tweet, with the analytics
// type and value of the occasion, and who hears how it went.
#pragma once

#include <functional>
#include <optional>
#include <string>

namespace zarnick::online {

struct ShareRequest {
  std::string description;             // the post's text (feed)
  std::optional<std::string> caption;  // default: the game's caption
  std::optional<std::string> link;     // default: the game's link
  std::string message;                 // the tweet's text
  std::string type;                    // "Progression", "Promotion", "Time Score" or "Beat Dare"
  std::string value;                   // pack and size, rank name or score
  // Called once with true (posted) or false (failed); not called when there is no network.
  std::function<void(bool)> listener;
};

}  // namespace zarnick::online
