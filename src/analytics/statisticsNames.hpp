// The statistics name of an application event: what the game's own usage record counts, and what
// many rules of the game later test (the time-mode unlock, first-run routing, nudges, offers, the ad
// policy, rating prompts). Parts are joined by one blank; texts from the event are used as they stand.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "platform/record.hpp"

namespace zarnick::analytics {

// The name for an event of the class `cls` ("ui", "gameplay", ...); nothing when the class has no
// statistics name or the event lacks a field its rule needs.
[[nodiscard]] std::optional<std::string> statisticsName(std::string_view cls, const Record& event);

// "Gameplay" and the present ones of mode, topic, event and (withDetails) details.
[[nodiscard]] std::string gameplayName(const Record& event, bool withDetails);
// The "ui" name; nothing for "close" and for events without element or type.
[[nodiscard]] std::optional<std::string> uiName(const Record& event, bool withDetails);

// A field as name text: texts as they are, numbers as the game prints them; nothing otherwise.
[[nodiscard]] std::optional<std::string> nameText(const Record& event, std::string_view key);

}  // namespace zarnick::analytics
