// The dare types and what makes each work: the request dialog that dares friends, whether two dares
// are the same challenge, and which of two is higher; and how a loaded app request becomes a received
// dare. Only "timeTrialScore" dares exist; a type without operations is never taken in.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "platform/record.hpp"

namespace zarnick::online {

struct DareDialogParams {
  std::string title, message;
  Record data;
};

// Whether the type has the three operations (only "timeTrialScore").
[[nodiscard]] bool hasDareOperations(const std::string& type);
// modeName: a time mode's name ("4x4") for its id ("s_4").
[[nodiscard]] std::optional<DareDialogParams> dareDialogParams(
    const std::string& type, const std::string& subject, const Record& info,
    const std::function<std::string(const std::string&)>& modeName);
[[nodiscard]] bool areDaresEquivalent(const Record& a, const Record& b);
// None when the types or the subjects differ; else -1, 0 or 1 as a's score is lower, equal or higher.
[[nodiscard]] std::optional<int> compareDares(const Record& a, const Record& b);

// A new dare record of that direction, with its flags false and issuedOn = now.
[[nodiscard]] Record newDare(const std::string& direction, const std::string& type,
                             const std::string& subject, const Record& info, const Record& party,
                             std::int64_t now);

// The received dare a loaded app request carries, or none: not a dare (another kind of request, no
// data, undecodable), or a dare the game cannot play (a type without operations, a subject outside
// `subjects`, a score that is no whole number, a sender without an id).
[[nodiscard]] std::optional<Record> dareFromRequest(const Record& request, std::int64_t now,
                                                    const std::vector<std::string>& subjects);

}  // namespace zarnick::online
