// The batched analytics HTTP client. Events go to the service's track endpoint and profile edits to
// its engage endpoint, either one at a time at once (a GET whose one "data" parameter is the base64
// of the record's JSON) or from two saved queues in batches of at most 50 (a POST whose body is
// "data=" and the base64 of a JSON array). Whatever fails to arrive waits in its queue for the next
// flush (start, resume, the sampling layer's timers, a profile batch).
//
// Every event carries an insert id ("$insert_id": this run's random prefix and the event's number),
// made once, so an event sent again after an answer that came too late is counted once by the
// service. A flush keeps at most two event batches in flight, the next one going out as one is
// answered, and profile edits one request at a time: they go out in the order they were made and a
// failed one comes back to where it stood, ahead of anything newer, before anything newer is sent, so
// an older profile value never overwrites a newer one. An edit asked to go at once goes at once only
// when no profile edit waits or is in flight; otherwise it joins the queue, which is flushed. A new
// "$set" is folded into an earlier queued "$set" only when no queued edit in between touches the same
// properties. Both queues are capped (`maxQueuedEvents`, `maxQueuedProfileEdits`): the oldest records
// are dropped first, with a log line.
//
// The queues are saved in "mixpanel.txt" on suspend and exit, when a flush sends records and when a
// batch is acknowledged; a batch in flight stays in the file until the service has acknowledged it,
// so a run killed during a flush loses nothing. Nothing is written per event.
#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <map>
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
  static constexpr std::size_t kDefaultMaxQueuedProfileEdits = 1000;
  // Requests of a flush in flight at once.
  static constexpr std::size_t kEventBatchesInFlight = 2;
  static constexpr std::size_t kProfileRequestsInFlight = 1;
  static constexpr const char* kFile = "mixpanel.txt";

  explicit Mixpanel(MixpanelServices services);

  // Parameters: `token`, `distinct_id`, `suppress` (drop new events and edits), `logPrefix`,
  // `baseURL` (the service's address; https, or http only with `allowPlainHttp`), `connectTimeoutMs`
  // and `timeoutMs` (each request's limits; the HTTP client's defaults when absent),
  // `maxQueuedEvents` and `maxQueuedProfileEdits`. Loads the queues, listens to suspend, exit and
  // resume, and flushes both.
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
  // Writes both queues, with the batches in flight; false when the file could not be written.
  bool save();

  // Copies of the records waiting in the queues, oldest first (without those in flight).
  [[nodiscard]] Record eventQueue() const;
  [[nodiscard]] Record profileEditQueue() const;
  // Requests in flight, single records included.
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
  // One endpoint's records: those waiting and those sent in batches and not yet acknowledged.
  struct Lane {
    Queue queued;
    std::map<std::uint64_t, Record> inFlight;  // by seq
    std::size_t requestsOut = 0;               // requests of this lane that count against its limit
    bool flushing = false;                     // a flush is under way: the next batch goes as one is answered
    std::size_t dropped = 0;                   // over the cap, since the last log line about it
  };

  [[nodiscard]] std::int64_t stamp();
  [[nodiscard]] Record engageRecord(std::string_view op, const Record& params) const;
  void addProfileRecord(Queued item);
  void putBack(Kind kind, std::vector<Queued> records);
  void enforceCap(Kind kind);
  void sendSingle(Kind kind, Queued item);
  void flush(Kind kind);
  // Sends batches while the flush goes on, within the lane's limit; true when it sent any.
  bool pump(Kind kind);
  void send(Kind kind, bool batch, const std::string& method, const std::string& url, std::string body,
            std::vector<Queued> records);
  void load();
  void logDrops();
  [[nodiscard]] core::LogPrefix prefix() const {
    return core::Logger::prefixOf(record::get(params_, "logPrefix"));
  }
  [[nodiscard]] Lane& lane(Kind kind) { return kind == Kind::Event ? events_ : profileEdits_; }
  [[nodiscard]] static Record savedQueue(const Lane& lane);

  MixpanelServices s_;
  Record params_ = Record::object();
  Lane events_;
  Lane profileEdits_;
  std::uint64_t nextSeq_ = 1;
  std::string insertPrefix_;  // this run's, random
  std::int64_t lastEventTime_ = 0;
  std::size_t inFlight_ = 0;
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
