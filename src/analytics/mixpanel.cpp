/*
 * Queues, sends and saves analytics events and profile edits, each kind in a lane of its own with
 * waiting records, records in flight and a number of open requests. Each record takes a rising
 * sequence number, which keeps the order through failed sends and in the saved file. A flush marks
 * the lane and cuts batches up to the limit; each response then sends the next ones or puts its
 * records back and stops the flush. Initialization has to come before anything is logged, because
 * loading the file empties both lanes first.
 */
#include "analytics/mixpanel.hpp"

#include <algorithm>
#include <cmath>
#include <utility>

#include "core/storage.hpp"
#include "platform/analyticsLibrary.hpp"
#include "platform/digest.hpp"

namespace zarnick::analytics {

namespace {

constexpr std::string_view kOps[] = {"set", "set_once", "add", "append", "union", "unset", "delete"};

const Record& defaults() {
  static const Record value{{"suppress", false},
                            {"allowPlainHttp", false},
                            {"maxQueuedEvents", Mixpanel::kDefaultMaxQueuedEvents},
                            {"maxQueuedProfileEdits", Mixpanel::kDefaultMaxQueuedProfileEdits}};
  return value;
}

bool startsWith(std::string_view text, std::string_view start) {
  return text.substr(0, start.size()) == start;
}

// The single operation key of an engage record ("$set", ...), or nothing.
const Record* operationOf(const Record& engage, std::string* op = nullptr) {
  // Records built here have exactly three keys, so the one that is neither token nor id is the
  // operation. Records read from the file may have none and give nullptr.
  for (auto it = engage.begin(); it != engage.end(); ++it) {
    if (it.key() != "$token" && it.key() != "$distinct_id") {
      if (op) {
        *op = it.key();
      }
      return &*it;
    }
  }
  return nullptr;
}

// Handles both shapes of an operation's value: an object for most, a list of names for "$unset".
// The list ["Coins"] and the keys of {"Coins": 5} give true.
bool namesAny(const Record& value, const Record& keys) {
  for (auto it = keys.begin(); it != keys.end(); ++it) {
    if (value.is_object()
            ? value.contains(it.key())
            : value.is_array() && std::find(value.begin(), value.end(), Record(it.key())) != value.end()) {
      return true;
    }
  }
  return false;
}

// A 2xx status is not enough: the body has to begin with '1'. A body of "0" or an empty one counts
// as a failure, and the records are then put back.
bool succeeded(const platform::HttpResponse& response) {
  return !response.isError && response.status >= 200 && response.status < 300 && !response.body.empty() &&
         response.body[0] == '1';
}

}  // namespace

// Eight random bytes: the insert ids of two runs never meet.
Mixpanel::Mixpanel(MixpanelServices services)
    : s_(services), insertPrefix_(platform::toHex(platform::secureRandomBytes(8))) {}

bool Mixpanel::isKnownOp(std::string_view op) {
  return std::find(std::begin(kOps), std::end(kOps), op) != std::end(kOps);
}

void Mixpanel::setParams(const Record& params, bool reset) {
  params_ = core::plimLib::setTable(params, reset ? defaults() : params_);
  // A refused address is only reported; the parameters are taken all the same. Until a usable
  // address is set, records wait in the queues.
  if (!endpoint("/track/")) {
    s_.log.log(prefix(),
               "refused the service address \"" + record::text(params_, "baseURL") + "\": it must be https");
  }
}

void Mixpanel::initialize(const Record& params) {
  setParams(params, true);
  // Has to come before the flushes below, so that records from the last run go out first.
  load();
  systemEvents_ = s_.bus.onEach("system", [this](const Record& event) {
    const std::string type = record::text(event, "type");
    if (type == "applicationSuspend" || type == "applicationExit") {
      // The process may be ended without further notice after either event, so the queues are
      // written now.
      save();
    } else if (type == "applicationResume") {
      flushEventQueue();
      flushProfileEditQueue();
    }
  });
  lastEventTime_ = s_.clock.epochWholeSeconds();
  flushEventQueue();
  flushProfileEditQueue();
}

std::optional<std::string> Mixpanel::endpoint(std::string_view path) const {
  std::string base = record::text(params_, "baseURL");
  const bool secure = startsWith(base, "https://");
  const bool plain = startsWith(base, "http://") && record::truthy(params_, "allowPlainHttp");
  if (!secure && !plain) {
    return std::nullopt;
  }
  // The path brings its own slash: a base ending in "//" joined with "/track/" gets a single one
  // between them.
  while (!base.empty() && base.back() == '/') {
    base.pop_back();
  }
  return base + std::string(path);
}

std::int64_t Mixpanel::stamp() {
  // Five seconds behind the clock while events are sparse, one second apart in a burst: the times
  // the service sees always increase, even when a burst runs ahead of the clock.
  const std::int64_t now = s_.clock.epochWholeSeconds();
  // With the last time at 1000 and the clock at 1000, 995 <= 1000 gives 1001, and the next event
  // in the same second gets 1002. Once the clock reads 1010, 1005 is past 1002 and is taken. A
  // clock set back does not take the times back with it.
  lastEventTime_ = now - 5 <= lastEventTime_ ? lastEventTime_ + 1 : now - 5;
  return lastEventTime_;
}

void Mixpanel::logEvent(std::string_view name, Record properties, bool queue) {
  Record props = properties.is_object() ? std::move(properties) : Record::object();
  // Written after the event's own properties, so an event cannot replace the token, the id or the
  // time.
  props["token"] = record::get(params_, "token");
  props["distinct_id"] = record::get(params_, "distinct_id");
  props["time"] = stamp();
  if (const core::LogPrefix p = prefix(); p && !s_.log.silenced()) {
    s_.log.log(p, name);
    s_.log.print_r(platform::withoutSecrets(props));
  }
  // A suppressed event is still printed and still advances the time stamp, but it takes no
  // sequence number and is not queued.
  if (record::truthy(params_, "suppress")) {
    return;
  }
  const std::uint64_t seq = nextSeq_++;
  // Stored in the record itself, so a retry, even one from the saved file in a later run, carries
  // the same id and the service can recognise the duplicate.
  props["$insert_id"] = insertPrefix_ + "-" + std::to_string(seq);
  Queued item{seq, Record{{"event", std::string(name)}, {"properties", std::move(props)}}};
  if (queue) {
    events_.queued.push_back(std::move(item));
    enforceCap(Kind::Event);
    return;
  }
  // Goes out at once, ahead of any events that wait in the queue.
  sendSingle(Kind::Event, std::move(item));
}

Record Mixpanel::engageRecord(std::string_view op, const Record& params) const {
  Record value;
  if (op == "unset") {
    // The service takes the names of the properties to remove.
    value = Record::array();
    // Names may come as a list or as the keys of an object. Entries that are not text are skipped,
    // and any other kind gives an empty list.
    if (params.is_array()) {
      for (const Record& name : params) {
        if (name.is_string()) {
          value.push_back(name);
        }
      }
    } else if (params.is_object()) {
      for (auto it = params.begin(); it != params.end(); ++it) {
        value.push_back(it.key());
      }
    }
  } else {
    value = params.is_object() ? params : Record::object();
  }
  // For "set" with {"Coins": 5} the third key is "$set" with that object as its value.
  return Record{{"$token", record::get(params_, "token")},
                {"$distinct_id", record::get(params_, "distinct_id")},
                {"$" + std::string(op), std::move(value)}};
}

void Mixpanel::editProfile(std::string_view op, const Record& params, bool queue) {
  if (!isKnownOp(op) || record::truthy(params_, "suppress")) {
    return;
  }
  Queued item{nextSeq_++, engageRecord(op, params)};
  if (queue || !profileEdits_.queued.empty() || profileEdits_.requestsOut > 0) {
    // Behind the edits made before it: it goes with the flush, never past them.
    addProfileRecord(std::move(item));
    if (!queue) {
      // If the request limit is reached this sends nothing now, but it marks the lane, and the
      // response of an open request carries on.
      flushProfileEditQueue();
    }
    return;
  }
  if (const core::LogPrefix p = prefix(); p && !s_.log.silenced()) {
    s_.log.log(p, "Profile Edit");
    s_.log.print_r(platform::withoutSecrets(item.record));
  }
  sendSingle(Kind::Profile, std::move(item));
}

void Mixpanel::editProfileBatch(const std::vector<ProfileEdit>& edits, bool keepQueued) {
  if (record::truthy(params_, "suppress")) {
    return;
  }
  for (const ProfileEdit& edit : edits) {
    // An unknown operation is skipped without a word, and the other edits of the batch still go
    // in.
    if (isKnownOp(edit.op)) {
      addProfileRecord({nextSeq_++, engageRecord(edit.op, edit.params)});
    }
  }
  if (!keepQueued) {
    flushProfileEditQueue();
  }
}

void Mixpanel::addProfileRecord(Queued item) {
  const Record& set = record::get(item.record, "$set");
  if (set.is_object()) {
    // Fold into the earliest queued "$set" that no later queued edit of the same properties (or a
    // deletion of the whole profile) stands behind; otherwise the new value would jump over it.
    Queued* target = nullptr;
    Queue& queue = profileEdits_.queued;
    // Take a queue of set {A: 1}, add {B: 1} and a new set {A: 2}: the walk from the back passes
    // the add, reaches the set and folds, leaving set {A: 2}, add {B: 1}. If the add were on A,
    // the walk would stop there with no target and the new edit would be appended.
    for (auto it = queue.rbegin(); it != queue.rend(); ++it) {
      std::string op;
      const Record* value = operationOf(it->record, &op);
      if (!value || op == "$delete") {
        break;
      }
      if (op == "$set") {
        target = &*it;
        // This "$set" already holds one of the properties. Folding into an earlier one would let
        // its older value win, so the walk ends with this one as the target.
        if (namesAny(*value, set)) {
          break;
        }
        continue;
      }
      if (namesAny(*value, set)) {
        break;
      }
    }
    if (target) {
      Record& into = target->record["$set"];
      for (auto it = set.begin(); it != set.end(); ++it) {
        into[it.key()] = *it;
      }
      // The queue has not grown, so the cap needs no check; the new record's own sequence number
      // is simply left unused.
      return;
    }
  }
  profileEdits_.queued.push_back(std::move(item));
  enforceCap(Kind::Profile);
}

void Mixpanel::putBack(Kind kind, std::vector<Queued> records) {
  Queue& queue = lane(kind).queued;
  for (Queued& item : records) {
    // Finds the place by sequence number: 3 and 4 coming back to a queue of 5 and 6 give 3, 4, 5,
    // 6. This needs the queue to be ascending, which holds because new records take rising numbers
    // and are added at the end.
    const auto at = std::upper_bound(queue.begin(), queue.end(), item.seq,
                                     [](std::uint64_t seq, const Queued& q) { return seq < q.seq; });
    queue.insert(at, std::move(item));
  }
  // Returned records are often the oldest, so in a full queue they are the first to be dropped.
  enforceCap(kind);
}

void Mixpanel::enforceCap(Kind kind) {
  const bool events = kind == Kind::Event;
  const double fallback =
      static_cast<double>(events ? kDefaultMaxQueuedEvents : kDefaultMaxQueuedProfileEdits);
  const double configured =
      record::number(params_, events ? "maxQueuedEvents" : "maxQueuedProfileEdits", fallback);
  // Clamped before the conversion, as turning a negative or huge double into an unsigned integer
  // is undefined. A configured 0 gives a cap of 1, 2.7 gives 2, and a value that is not finite
  // gives the default. The upper end is 1048576.
  const auto cap = static_cast<std::size_t>(
      std::clamp(std::isfinite(configured) ? configured : fallback, 1.0, static_cast<double>(1U << 20)));
  Lane& l = lane(kind);
  std::size_t dropped = 0;
  // Counts waiting records only; those in flight are not part of the cap.
  while (l.queued.size() > cap) {
    l.queued.pop_front();
    ++dropped;
  }
  if (dropped > 0) {
    // The first drop is said at once; later ones are summed up at the next save or flush.
    if (l.dropped == 0) {
      s_.log.log(prefix(), std::string(events ? "event queue" : "profile edit queue") + " full (" +
                               std::to_string(cap) + "): dropping the oldest " +
                               (events ? "events" : "edits"));
    }
    l.dropped += dropped;
  }
}

void Mixpanel::logDrops() {
  for (const Kind kind : {Kind::Event, Kind::Profile}) {
    Lane& l = lane(kind);
    if (l.dropped > 0) {
      s_.log.log(prefix(), "dropped " + std::to_string(l.dropped) + " queued " +
                               (kind == Kind::Event ? "events" : "profile edits") + " over the cap");
      // Back to zero, so the next overflow is again announced at once.
      l.dropped = 0;
    }
  }
}

void Mixpanel::sendSingle(Kind kind, Queued item) {
  const auto url = endpoint(kind == Kind::Event ? "/track/" : "/engage/");
  if (!url) {
    // Without a usable address the record joins the queue at its place, to go with a later flush.
    putBack(kind, {std::move(item)});
    return;
  }
  // Has to be encoded before the record is moved into the list below.
  const std::string data = core::plimLib::base64Encode(record::encode(item.record));
  std::vector<Queued> records;
  records.push_back(std::move(item));
  // Base64 text can hold '+', '/' and '=', which have a meaning of their own in a query, hence the
  // encoding here.
  send(kind, false, "GET", *url + "?data=" + core::plimLib::urlEncode(data), {}, std::move(records));
}

void Mixpanel::flushEventQueue() {
  flush(Kind::Event);
}

void Mixpanel::flushProfileEditQueue() {
  flush(Kind::Profile);
}

void Mixpanel::flush(Kind kind) {
  Lane& l = lane(kind);
  if (l.queued.empty() || !endpoint(kind == Kind::Event ? "/track/" : "/engage/")) {
    return;
  }
  // Stays set when the request limit holds records back, so that the responses go on sending
  // without another call.
  l.flushing = true;
  if (pump(kind)) {
    // What went out stays in the file until it is acknowledged; what waits is in it now too.
    save();
  }
}

bool Mixpanel::pump(Kind kind) {
  Lane& l = lane(kind);
  const auto url = endpoint(kind == Kind::Event ? "/track/" : "/engage/");
  const std::size_t limit = kind == Kind::Event ? kEventBatchesInFlight : kProfileRequestsInFlight;
  const core::LogPrefix p = prefix();
  bool sent = false;
  // The flag keeps a response from sending records that were queued while no flush was running;
  // those wait for the next one.
  while (l.flushing && url && !l.queued.empty() && l.requestsOut < limit) {
    const std::size_t n = std::min(kBatchSize, l.queued.size());
    std::vector<Queued> batch;
    Record array = Record::array();
    for (std::size_t i = 0; i < n; ++i) {
      Queued& front = l.queued.front();
      array.push_back(front.record);
      // A copy, made before the record is moved into the batch. It lets a save during the request
      // still write the record to the file.
      l.inFlight.emplace(front.seq, front.record);
      batch.push_back(std::move(front));
      l.queued.pop_front();
    }
    if (p && !s_.log.silenced()) {
      s_.log.log(p, kind == Kind::Event ? "Event Batch" : "Profile Edit Batch");
      s_.log.print_r(platform::withoutSecrets(array));
    }
    // The base64 text goes into the body as it is, without form encoding.
    send(kind, true, "POST", *url, "data=" + core::plimLib::base64Encode(record::encode(array)),
         std::move(batch));
    sent = true;
  }
  // Nothing is left to send, so the flush is over, even if its last requests are still open.
  if (l.queued.empty()) {
    l.flushing = false;
  }
  return sent;
}

void Mixpanel::send(Kind kind, bool batch, const std::string& method, const std::string& url,
                    std::string body, std::vector<Queued> records) {
  platform::HttpRequest request;
  request.method = method;
  request.url = url;
  if (method == "POST") {
    request.headers.emplace_back("Content-Type", "application/x-www-form-urlencoded");
  }
  request.body = std::move(body);
  request.connectTimeoutMs = static_cast<long>(
      record::number(params_, "connectTimeoutMs", static_cast<double>(request.connectTimeoutMs)));
  request.timeoutMs =
      static_cast<long>(record::number(params_, "timeoutMs", static_cast<double>(request.timeoutMs)));
  ++inFlight_;
  // Event singles go past the flush's limit; every profile request counts, so they stay in order.
  const bool counted = batch || kind == Kind::Profile;
  if (counted) {
    ++lane(kind).requestsOut;
  }
  scope_.send(s_.http, std::move(request),
              [this, kind, batch, counted,
               records = std::move(records)](const platform::HttpResponse& response) mutable {
                --inFlight_;
                Lane& l = lane(kind);
                // `counted` is captured so that this mirrors the increment made at sending
                // exactly.
                if (counted) {
                  --l.requestsOut;
                }
                if (batch) {
                  // Has to happen before the records are put back, or a save would write them
                  // twice, once as in flight and once as queued.
                  for (const Queued& item : records) {
                    l.inFlight.erase(item.seq);
                  }
                }
                if (!succeeded(response)) {
                  // Back where they stood; the flush stops here and the next one tries again.
                  l.flushing = false;
                  putBack(kind, std::move(records));
                  return;
                }
                // The acknowledged records leave the file, and what the flush sends next is in it.
                if (pump(kind) || batch) {
                  save();
                }
              });
}

void Mixpanel::load() {
  // Whatever the lanes held is discarded, so the queues after loading are those of the file alone.
  events_ = {};
  profileEdits_ = {};
  const Record saved = s_.storage.load({.filename = kFile}).value;
  for (const auto& [key, kind] :
       {std::pair{"eventQueue", Kind::Event}, std::pair{"profileEditQueue", Kind::Profile}}) {
    const Record& list = record::get(saved, key);
    if (!list.is_array()) {
      continue;
    }
    for (const Record& item : list) {
      if (item.is_object()) {
        // The file keeps no sequence numbers; new ones are given in file order, so the saved order
        // holds and later records come after.
        lane(kind).queued.push_back({nextSeq_++, item});
      }
    }
    // A cap lowered since the last run takes effect here and drops the oldest saved records.
    enforceCap(kind);
  }
}

bool Mixpanel::save() {
  logDrops();
  return s_.storage.save(
      {.filename = kFile,
       .data = Record{{"eventQueue", savedQueue(events_)}, {"profileEditQueue", savedQueue(profileEdits_)}}});
}

Record Mixpanel::savedQueue(const Lane& lane) {
  // In the order the records were made: those in flight stand before what was queued after them.
  Record out = Record::array();
  // A merge of two ascending sequences: 1, 2, 5 in flight and 3, 7 queued give 1, 2, 3, 5, 7. A
  // restart therefore sends them in the order they were made, whether or not a request was open.
  auto flying = lane.inFlight.begin();
  for (const Queued& q : lane.queued) {
    for (; flying != lane.inFlight.end() && flying->first < q.seq; ++flying) {
      out.push_back(flying->second);
    }
    out.push_back(q.record);
  }
  for (; flying != lane.inFlight.end(); ++flying) {
    out.push_back(flying->second);
  }
  return out;
}

// Shows only what waits; records in flight are left out, unlike in what is saved.
Record Mixpanel::eventQueue() const {
  Record out = Record::array();
  for (const Queued& q : events_.queued) {
    out.push_back(q.record);
  }
  return out;
}

Record Mixpanel::profileEditQueue() const {
  Record out = Record::array();
  for (const Queued& q : profileEdits_.queued) {
    out.push_back(q.record);
  }
  return out;
}

Record mixpanelStartParams(const core::BuildInfo& info, const core::DeviceInfo& device,
                           const std::optional<std::string>& bestID) {
  const bool development = info.buildType == "Development";
  // A simulator gets one fixed id and sends only in a development build; other builds on it are
  // suppressed. Plain HTTP is likewise allowed for development alone. On a device without a best
  // id the id is empty text, and without a log setting the prefix is false, which turns the
  // printing off.
  Record params{{"token", info.mixpanelToken},
                {"distinct_id", device.isSimulator ? "dummy_1" : bestID.value_or("")},
                {"suppress", device.isSimulator && !development},
                {"baseURL", info.mixpanelURL},
                {"allowPlainHttp", development},
                {"logPrefix", info.logs.mixpanelLog ? Record(*info.logs.mixpanelLog) : Record(false)}};
  return params;
}

}  // namespace zarnick::analytics
