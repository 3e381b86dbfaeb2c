#include "analytics/mixpanel.hpp"

#include <algorithm>
#include <utility>

#include "core/storage.hpp"
#include "platform/analyticsLibrary.hpp"

namespace zarnick::analytics {

namespace {

constexpr std::string_view kOps[] = {"set", "set_once", "add", "append", "union", "unset", "delete"};

const Record& defaults() {
  static const Record value{
      {"suppress", false}, {"allowPlainHttp", false}, {"maxQueuedEvents", Mixpanel::kDefaultMaxQueuedEvents}};
  return value;
}

bool startsWith(std::string_view text, std::string_view start) {
  return text.substr(0, start.size()) == start;
}

// The single operation key of an engage record ("$set", ...), or nothing.
const Record* operationOf(const Record& engage, std::string* op = nullptr) {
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

bool succeeded(const platform::HttpResponse& response) {
  return !response.isError && response.status >= 200 && response.status < 300 && !response.body.empty() &&
         response.body[0] == '1';
}

}  // namespace

Mixpanel::Mixpanel(MixpanelServices services) : s_(services) {}

bool Mixpanel::isKnownOp(std::string_view op) {
  return std::find(std::begin(kOps), std::end(kOps), op) != std::end(kOps);
}

void Mixpanel::setParams(const Record& params, bool reset) {
  params_ = core::plimLib::setTable(params, reset ? defaults() : params_);
  if (!endpoint("/track/")) {
    s_.log.log(prefix(),
               "refused the service address \"" + record::text(params_, "baseURL") + "\": it must be https");
  }
}

void Mixpanel::initialize(const Record& params) {
  setParams(params, true);
  load();
  systemEvents_ = s_.bus.onEach("system", [this](const Record& event) {
    const std::string type = record::text(event, "type");
    if (type == "applicationSuspend" || type == "applicationExit") {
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
  while (!base.empty() && base.back() == '/') {
    base.pop_back();
  }
  return base + std::string(path);
}

std::int64_t Mixpanel::stamp() {
  // Five seconds behind the clock while events are sparse, one second apart in a burst: the times
  // the service sees always increase, even when a burst runs ahead of the clock.
  const std::int64_t now = s_.clock.epochWholeSeconds();
  lastEventTime_ = now - 5 <= lastEventTime_ ? lastEventTime_ + 1 : now - 5;
  return lastEventTime_;
}

void Mixpanel::logEvent(std::string_view name, Record properties, bool queue) {
  Record props = properties.is_object() ? std::move(properties) : Record::object();
  props["token"] = record::get(params_, "token");
  props["distinct_id"] = record::get(params_, "distinct_id");
  props["time"] = stamp();
  if (const core::LogPrefix p = prefix(); p && !s_.log.silenced()) {
    s_.log.log(p, name);
    s_.log.print_r(platform::withoutSecrets(props));
  }
  if (record::truthy(params_, "suppress")) {
    return;
  }
  Queued item{nextSeq_++, Record{{"event", std::string(name)}, {"properties", std::move(props)}}};
  if (queue) {
    events_.push_back(std::move(item));
    enforceEventCap();
    return;
  }
  sendSingle(Kind::Event, std::move(item));
}

Record Mixpanel::engageRecord(std::string_view op, const Record& params) const {
  Record value;
  if (op == "unset") {
    // The service takes the names of the properties to remove.
    value = Record::array();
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
  return Record{{"$token", record::get(params_, "token")},
                {"$distinct_id", record::get(params_, "distinct_id")},
                {"$" + std::string(op), std::move(value)}};
}

void Mixpanel::editProfile(std::string_view op, const Record& params, bool queue) {
  if (!isKnownOp(op) || record::truthy(params_, "suppress")) {
    return;
  }
  Queued item{nextSeq_++, engageRecord(op, params)};
  if (queue) {
    addProfileRecord(std::move(item));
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
    for (auto it = profileEdits_.rbegin(); it != profileEdits_.rend(); ++it) {
      std::string op;
      const Record* value = operationOf(it->record, &op);
      if (!value || op == "$delete") {
        break;
      }
      if (op == "$set") {
        target = &*it;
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
      return;
    }
  }
  profileEdits_.push_back(std::move(item));
}

void Mixpanel::putBack(Kind kind, std::vector<Queued> records) {
  Queue& queue = queueOf(kind);
  for (Queued& item : records) {
    const auto at = std::upper_bound(queue.begin(), queue.end(), item.seq,
                                     [](std::uint64_t seq, const Queued& q) { return seq < q.seq; });
    queue.insert(at, std::move(item));
  }
  if (kind == Kind::Event) {
    enforceEventCap();
  }
}

void Mixpanel::enforceEventCap() {
  const auto cap = static_cast<std::size_t>(
      std::max(1.0, record::number(params_, "maxQueuedEvents", kDefaultMaxQueuedEvents)));
  std::size_t dropped = 0;
  while (events_.size() > cap) {
    events_.pop_front();
    ++dropped;
  }
  if (dropped > 0) {
    // The first drop is said at once; later ones are summed up at the next save or flush.
    if (droppedEvents_ == 0) {
      s_.log.log(prefix(), "event queue full (" + std::to_string(cap) + "): dropping the oldest events");
    }
    droppedEvents_ += dropped;
  }
}

void Mixpanel::logDrops() {
  if (droppedEvents_ > 0) {
    s_.log.log(prefix(), "dropped " + std::to_string(droppedEvents_) + " queued events over the cap");
    droppedEvents_ = 0;
  }
}

void Mixpanel::sendSingle(Kind kind, Queued item) {
  const auto url = endpoint(kind == Kind::Event ? "/track/" : "/engage/");
  if (!url) {
    putBack(kind, {std::move(item)});
    return;
  }
  const std::string data = core::plimLib::base64Encode(record::encode(item.record));
  std::vector<Queued> records;
  records.push_back(std::move(item));
  send(kind, "GET", *url + "?data=" + core::plimLib::urlEncode(data), {}, std::move(records));
}

void Mixpanel::flushEventQueue() {
  flush(Kind::Event);
}

void Mixpanel::flushProfileEditQueue() {
  flush(Kind::Profile);
}

void Mixpanel::flush(Kind kind) {
  Queue& queue = queueOf(kind);
  const auto url = endpoint(kind == Kind::Event ? "/track/" : "/engage/");
  if (queue.empty() || !url) {
    return;
  }
  Queue taken;
  taken.swap(queue);
  // Records in flight are no longer in the file.
  save();
  const core::LogPrefix p = prefix();
  while (!taken.empty()) {
    const std::size_t n = std::min(kBatchSize, taken.size());
    std::vector<Queued> batch;
    Record array = Record::array();
    for (std::size_t i = 0; i < n; ++i) {
      array.push_back(taken.front().record);
      batch.push_back(std::move(taken.front()));
      taken.pop_front();
    }
    if (p && !s_.log.silenced()) {
      s_.log.log(p, kind == Kind::Event ? "Event Batch" : "Profile Edit Batch");
      s_.log.print_r(platform::withoutSecrets(array));
    }
    // The base64 text goes into the body as it is, without form encoding.
    send(kind, "POST", *url, "data=" + core::plimLib::base64Encode(record::encode(array)), std::move(batch));
  }
}

void Mixpanel::send(Kind kind, const std::string& method, const std::string& url, std::string body,
                    std::vector<Queued> records) {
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
  scope_.send(s_.http, std::move(request),
              [this, kind, records = std::move(records)](const platform::HttpResponse& response) mutable {
                --inFlight_;
                if (!succeeded(response)) {
                  putBack(kind, std::move(records));
                }
              });
}

void Mixpanel::load() {
  events_.clear();
  profileEdits_.clear();
  const Record saved = s_.storage.load({.filename = kFile}).value;
  for (const auto& [key, kind] :
       {std::pair{"eventQueue", Kind::Event}, std::pair{"profileEditQueue", Kind::Profile}}) {
    const Record& list = record::get(saved, key);
    if (!list.is_array()) {
      continue;
    }
    for (const Record& item : list) {
      if (item.is_object()) {
        queueOf(kind).push_back({nextSeq_++, item});
      }
    }
  }
  enforceEventCap();
}

bool Mixpanel::save() {
  logDrops();
  return s_.storage.save(
      {.filename = kFile,
       .data = Record{{"eventQueue", eventQueue()}, {"profileEditQueue", profileEditQueue()}}});
}

Record Mixpanel::eventQueue() const {
  Record out = Record::array();
  for (const Queued& q : events_) {
    out.push_back(q.record);
  }
  return out;
}

Record Mixpanel::profileEditQueue() const {
  Record out = Record::array();
  for (const Queued& q : profileEdits_) {
    out.push_back(q.record);
  }
  return out;
}

Record mixpanelStartParams(const core::BuildInfo& info, const core::DeviceInfo& device,
                           const std::optional<std::string>& bestID) {
  const bool development = info.buildType == "Development";
  Record params{{"token", info.mixpanelToken},
                {"distinct_id", device.isSimulator ? "dummy_1" : bestID.value_or("")},
                {"suppress", device.isSimulator && !development},
                {"baseURL", info.mixpanelURL},
                {"allowPlainHttp", development},
                {"logPrefix", info.logs.mixpanelLog ? Record(*info.logs.mixpanelLog) : Record(false)}};
  return params;
}

}  // namespace zarnick::analytics
