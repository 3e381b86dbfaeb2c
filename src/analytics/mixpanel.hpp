// The batched analytics HTTP client. Events go to the service's track endpoint and profile edits to
// its engage endpoint, either one at a time at once (a GET whose one "data" parameter is the base64
// of the record's JSON) or from two saved queues in batches of at most 50 (a POST whose body is
// "data=" and the base64 of a JSON array). Whatever fails to arrive waits in its queue for the next
// flush (start, resume, the sampling layer's timers, a profile batch).
//
// The queues keep the order records were made in: a failed batch goes back to where its records
// stood, never behind newer ones, so a newer profile value is never overwritten by an older one
// coming back. A new "$set" is folded into an earlier queued "$set" only when no queued edit in
// between touches the same properties. The event queue is capped (the oldest events are dropped
// first, with a log line); profile edits are never dropped, since they carry purchases.
//
// The queues are saved in "mixpanel.txt" on suspend and exit and whenever a flush takes records
// out; nothing is written per event.
#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "analytics/formatters.hpp"
#include "core/buildSettings.hpp"
#include "core/device.hpp"
#include "core/info.hpp"
#include "core/plimLib.hpp"
#include "platform/clock.hpp"
#include "platform/eventBus.hpp"
#include "platform/http.hpp"
#include "platform/record.hpp"
#include "platform/scope.hpp"

namespace zarnick::core {
class Storage;
}

namespace zarnick::analytics {

struct MixpanelServices {
  platform::EventBus& bus;
  platform::HttpClient& http;
  const platform::Clock& clock;
  core::Storage& storage;
  const core::Logger& log;
};

class Mixpanel {
 public:
  static constexpr std::size_t kBatchSize = 50;
  static constexpr std::size_t kDefaultMaxQueuedEvents = 1000;
  static constexpr const char* kFile = "mixpanel.txt";

  explicit Mixpanel(MixpanelServices services);

  // Parameters: `token`, `distinct_id`, `suppress` (drop new events and edits), `logPrefix`,
  // `baseURL` (the service's address; https, or http only with `allowPlainHttp`), `connectTimeoutMs`
  // and `timeoutMs` (each request's limits; the HTTP client's defaults when absent) and
  // `maxQueuedEvents`. Loads the queues, listens to suspend, exit and resume, and flushes both.
  void initialize(const Record& params);
  void setParams(const Record& params, bool reset = false);
  [[nodiscard]] const Record& params() const { return params_; }

  // properties may be nothing. queue: wait for the next flush instead of sending now.
  void logEvent(std::string_view name, Record properties, bool queue);
  // op is one of "set", "set_once", "add", "append", "union", "unset", "delete"; anything else is
  // ignored. For "unset" the params name the properties (a list of names, or a record's keys).
  void editProfile(std::string_view op, const Record& params, bool queue);
  // Queues every edit in order, then flushes the profile queue unless keepQueued.
  void editProfileBatch(const std::vector<ProfileEdit>& edits, bool keepQueued);
  void flushEventQueue();
  void flushProfileEditQueue();
  // Writes both queues; false when the file could not be written.
  bool save();

  // Copies of the queues, oldest first, as saved.
  [[nodiscard]] Record eventQueue() const;
  [[nodiscard]] Record profileEditQueue() const;
  [[nodiscard]] std::size_t inFlight() const { return inFlight_; }
  // The full address of an endpoint ("/track/"); nothing while the base address is refused.
  [[nodiscard]] std::optional<std::string> endpoint(std::string_view path) const;

  [[nodiscard]] static bool isKnownOp(std::string_view op);

 private:
  struct Queued {
    std::uint64_t seq;
    Record record;
  };
  using Queue = std::deque<Queued>;
  enum class Kind { Event, Profile };

  [[nodiscard]] std::int64_t stamp();
  [[nodiscard]] Record engageRecord(std::string_view op, const Record& params) const;
  void addProfileRecord(Queued item);
  void putBack(Kind kind, std::vector<Queued> records);
  void enforceEventCap();
  void sendSingle(Kind kind, Queued item);
  void flush(Kind kind);
  void send(Kind kind, const std::string& method, const std::string& url, std::string body,
            std::vector<Queued> records);
  void load();
  void logDrops();
  [[nodiscard]] core::LogPrefix prefix() const {
    return core::Logger::prefixOf(record::get(params_, "logPrefix"));
  }
  [[nodiscard]] Queue& queueOf(Kind kind) { return kind == Kind::Event ? events_ : profileEdits_; }

  MixpanelServices s_;
  Record params_ = Record::object();
  Queue events_;
  Queue profileEdits_;
  std::uint64_t nextSeq_ = 1;
  std::int64_t lastEventTime_ = 0;
  std::size_t inFlight_ = 0;
  std::size_t droppedEvents_ = 0;  // since the last log line about it
  platform::Subscription systemEvents_;
  // The requests in flight: their answers are dropped once the client is gone. Last member.
  platform::Scope scope_;
};

// The start-up parameters of the client for a build on a device: the build's token, the install's
// identity ("dummy_1" on the simulator), `suppress` on the simulator outside development builds, the
// base address from the build settings ("mixpanelURL"), plain http allowed only in development
// builds, and the build's log prefix.
[[nodiscard]] Record mixpanelStartParams(const core::BuildInfo& info, const core::DeviceInfo& device,
                                         const std::optional<std::string>& bestID);

}  // namespace zarnick::analytics
