/*
 * Shows a tweet's text in a window and, a short delay after its button is tapped, hands the text
 * to the TwitterManager. The "attempted" event goes out before the window opens, tapped or not;
 * "completed" follows the outcome and comes before the caller's listener.
 */
#include "online/twitterExperience.hpp"

#include <memory>

namespace zarnick::online {

void TwitterExperience::dispatch(const ShareRequest& request, const char* phase,
                                 std::optional<bool> isError) const {
  Record event{{"name", "twitter"},
               {"event", "tweet"},
               {"phase", phase},
               {"type", request.type},
               {"value", request.value}};
  if (isError)
    event["isError"] = *isError;
  s_.events.dispatch(event);
}

void TwitterExperience::tweet(ShareRequest request) {
  if (!s_.networking.isNetworkAvailable()) {
    s_.networking.showNoNetworkAlert();
    return;
  }
  dispatch(request, "attempted", std::nullopt);
  // Shared because the tap handler, the timer and both outcome callbacks run after this call has
  // returned and read the same request.
  auto shared = std::make_shared<ShareRequest>(std::move(request));
  ui::WindowOptions window;
  window.title = "tweet your score";
  window.message = shared->message;
  ui::WindowButtonSpec button;
  button.label = "tweet";
  button.icon = "twIcon";
  button.onTap = [this, shared] {
    scope_.after(s_.timers, kTweetDelayMs, [this, shared] {
      const auto report = [this, shared](bool posted) {
        dispatch(*shared, "completed", !posted);
        if (shared->listener)
          shared->listener(posted);
      };
      s_.twitter.tweet({shared->message, true, scope_.guard([report](const Record&) { report(true); }),
                        scope_.guard([report] { report(false); })});
    });
    return true;
  };
  window.buttons.push_back(std::move(button));
  s_.windows.showAlert(std::move(window));
}

}  // namespace zarnick::online
