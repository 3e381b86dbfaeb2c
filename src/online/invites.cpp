/*
 * Opens the request dialog and turns its reply into coins. The recipients in the reply go to
 * countInvited, which raises a stored count per friend, saves the counts, then credits and
 * announces those still within the limit. A reply without recipients changes nothing.
 */
#include "online/invites.hpp"

#include <cmath>

#include "core/plimLib.hpp"

namespace zarnick::online {

void Invites::inviteFriends() {
  s_.facebook.showRequestDialog(
      {.title = s_.appConfig.text({"invites", "title"}, "Invite your friends to play"),
       .message = s_.appConfig.text({"invites", "message"}),
       .data = Record{{"requestType", "invite"}},
       .listener = scope_.guard([this](const Record& result) {
         std::vector<std::string> to;
         const Record& ids = record::get(record::get(result, "response"), "to");
         for (std::size_t i = 0; ids.is_array() && i < ids.size(); ++i) {
           if (ids[i].is_string())
             to.push_back(ids[i].get<std::string>());
         }
         countInvited(to);
       })});
}

void Invites::countInvited(const std::vector<std::string>& to) {
  if (to.empty())
    return;
  const core::LoadResult loaded = s_.storage.load({.filename = kFileName});
  Record counts = loaded.value.is_object() ? loaded.value : Record::object();
  const double maxPerFriend = s_.appConfig.number({"invites", "maxPerFriend"}, 2);
  std::size_t excessive = 0;
  for (const auto& id : to) {
    const std::string key = "fb" + id;
    const Record& kept = record::get(counts, key);
    // A friend without a usable count starts at 1. An id listed twice in one batch is counted
    // twice.
    const std::int64_t count = kept.is_number() ? static_cast<std::int64_t>(kept.get<double>()) + 1 : 1;
    counts[key] = count;
    // With the default limit of 2, the third invitation is the first to earn nothing; the first
    // one earns even when the limit is 0.
    if (count > 1 && static_cast<double>(count) > maxPerFriend)
      ++excessive;
  }
  // Saved before the reward is looked at, so invitations sent while it is 0 still use up the
  // limit.
  s_.storage.save({.filename = kFileName, .data = counts});

  const double reward = s_.appConfig.number({"coins", "rewards", "invite"}, 0);
  if (!(reward > 0))
    return;
  // Three friends, one of them over the limit, at 5 coins each earn (3 - 1) * 5 = 10, passed on as
  // -10 because the amount is one to consume.
  const double earned = static_cast<double>(to.size() - excessive) * reward;
  if (s_.consumeItem)
    s_.consumeItem({"coin", -earned, "earn"});
  if (s_.banner)
    s_.banner({.message = bannerText(to.size(), excessive, reward)});
}

std::string Invites::bannerText(std::size_t n, std::size_t e, double r) {
  const double earned = static_cast<double>(n - e) * r;
  const std::string amount = earned == 1 ? "a" : core::plimLib::toText(earned);
  const std::string earnedText = "you've just earned " + amount + " free " + (earned == 1 ? "coin" : "coins");
  if (e == 0)
    return earnedText;
  if (earned <= 0) {
    return n == 1 ? "you've invited that friend already - try inviting other friends"
                  : "you've invited those friends already -  try inviting other friends";
  }
  return earnedText + " (you had already invited some of the friends you picked)";
}

}  // namespace zarnick::online
