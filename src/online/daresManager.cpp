/*
 * Keeps the list of sent and received dares, on disk and in memory. Records from the request
 * dialog, from loaded app requests and from sync all enter through merge, which decides for each
 * whether it is added, replaces a stored one or is dropped, and then announces the results.
 * Queries hand out shared refs to the stored records, and markDares changes records through them.
 * Changes to flags and merges pass through noteChange, which saves once enough have gathered and
 * tells listeners.
 */
#include "online/daresManager.hpp"

#include <algorithm>
#include <cmath>

#include "online/dareMethods.hpp"

namespace zarnick::online {

namespace {

// Only a boolean true counts; a flag that is missing or of another kind reads as false.
bool flag(const Record& d, const char* key) {
  const Record& v = record::get(d, key);
  return v.is_boolean() && v.get<bool>();
}
bool isLive(const Record& d) {
  return !flag(d, "hasDareBeenDeleted") && !flag(d, "hasBeenBeaten");
}
std::string partyId(const Record& d) {
  return record::text(record::get(d, "party"), "id");
}
// The score is left out on purpose: the key finds the dare that a new one competes with. Direction
// is part of it, so a dare sent to a friend and one received from the same friend do not replace
// each other.
bool sameKey(const Record& a, const Record& b) {
  return record::text(a, "direction") == record::text(b, "direction") && partyId(a) == partyId(b) &&
         record::text(a, "type") == record::text(b, "type") &&
         record::get(a, "subject") == record::get(b, "subject");
}
bool equivalent(const Record& a, const Record& b) {
  return sameKey(a, b) && areDaresEquivalent(a, b);
}
// A missing time reads as 0, the start of the epoch, so expire treats such a record as long out of
// date.
double timeOf(const Record& d, const char* key) {
  const Record& v = record::get(d, key);
  return v.is_number() ? v.get<double>() : 0;
}

// Starting from an array makes an empty list come out as a list rather than as null.
Record listOf(const std::vector<Record>& dares) {
  Record out = Record::array();
  for (const auto& d : dares)
    out.push_back(d);
  return out;
}

}  // namespace

Record DareMergeResults::toRecord() const {
  return Record{{"allDaresIssued", listOf(allDaresIssued)},
                {"newDaresIssued", listOf(newDaresIssued)},
                {"allDaresReceived", listOf(allDaresReceived)},
                {"newBeatenDaresReceived", listOf(newBeatenDaresReceived)},
                {"newUnbeatenDaresReceived", listOf(newUnbeatenDaresReceived)}};
}

std::int64_t DaresManager::now() const {
  return static_cast<std::int64_t>(std::floor(s_.clock.epochSeconds()));
}

// Old dares go before the save and before sync is registered, so they are neither written back nor
// sent out. Entries that are not objects are skipped, as the other methods look up keys in every
// record.
void DaresManager::start() {
  changes_ = 0;
  dares_.clear();
  const core::LoadResult loaded =
      s_.storage.load({.filename = kFileName, .secure = true, .shape = core::Shape::list});
  if (loaded.value.is_array()) {
    for (const auto& d : loaded.value) {
      if (d.is_object())
        dares_.push_back(std::make_shared<Record>(d));
    }
  }
  expire();
  forceSave();
  if (s_.sync) {
    syncRegistration_ =
        s_.sync->registerClient({"dares", "dares", [this] { return syncPayload(); },
                                 [this](const std::string& text) {
                                   // Only text that does not decode to an object is unreadable. An
                                   // object without a dares list counts as merged with nothing to
                                   // add.
                                   const Record copy = record::decode(text);
                                   if (!copy.is_object())
                                     return contracts::Reconcile::unreadable;
                                   const Record& list = record::get(copy, "dares");
                                   std::vector<Record> batch;
                                   for (std::size_t i = 0; list.is_array() && i < list.size(); ++i) {
                                     if (list[i].is_object())
                                       batch.push_back(list[i]);
                                   }
                                   // merge notes a change and sends "daresNew" even for an empty
                                   // batch, so it is not called with one.
                                   if (!batch.empty())
                                     merge(std::move(batch), "sync");
                                   return contracts::Reconcile::merged;
                                 },
                                 [this](bool) { loadNewDares(); }});
  }
  setBadge();
  scope_.onEach(s_.events, "system", [this](const Record& event) {
    const std::string type = record::text(event, "type");
    if (type == "applicationSuspend" || type == "applicationExit") {
      setBadge();
      // Writes the changes that have not yet reached kChangesPerSave, which would otherwise be
      // lost if the app does not come back.
      if (changes_ > 0)
        forceSave();
    }
  });
}

// The default limit of 1209600 seconds is 14 days. An issued dare goes 15 days after it was sent,
// while an open received one stays however old it is. A received dare that was beaten also stays
// until its win has been displayed, so the player does not miss it.
void DaresManager::expire() {
  const double limit = s_.appConfig.number({"dares", "expirationTime"}, 1209600);
  const double t = static_cast<double>(now());
  const auto older = [&](const Record& d, const char* key) { return t - timeOf(d, key) > limit; };
  std::erase_if(dares_, [&](const DareRef& ref) {
    const Record& d = *ref;
    const bool received = record::text(d, "direction") == "received";
    // A dare whose subject the game does not list goes at once, whatever its age or state.
    if (std::ranges::find(params_.subjects, record::text(d, "subject")) == params_.subjects.end())
      return true;
    if (!received)
      return older(d, "issuedOn");
    if (flag(d, "hasBeenBeaten") && flag(d, "hasBeatBeenDisplayed") && older(d, "beatenOn"))
      return true;
    return flag(d, "hasDareBeenDeleted") && older(d, "deletedOn");
  });
}

void DaresManager::forceSave() {
  Record list = Record::array();
  for (const auto& d : dares_)
    list.push_back(*d);
  if (!s_.storage.save({.filename = kFileName, .data = list, .secure = true}))
    s_.log.log(params_.logPrefix, "The dares could not be saved");
  changes_ = 0;
}

// One call counts as one change, however many records it covers: marking ten dares together brings
// the save one step nearer, not ten.
void DaresManager::noteChange() {
  if (++changes_ >= kChangesPerSave)
    forceSave();
  s_.events.dispatch(Record{{"name", "daresChange"}});
}

int DaresManager::openReceived() const {
  return static_cast<int>(std::ranges::count_if(
      dares_, [](const DareRef& d) { return record::text(*d, "direction") == "received" && isLive(*d); }));
}

void DaresManager::setBadge() const {
  if (params_.isIOS && s_.setBadge)
    s_.setBadge(openReceived());
}

// Sends every record, deleted and beaten ones included, so that a merge elsewhere can take over
// those states too.
std::string DaresManager::syncPayload() const {
  Record list = Record::array();
  for (const auto& d : dares_)
    list.push_back(*d);
  return Record{{"version", params_.version}, {"deviceID", params_.deviceID}, {"dares", list}}.dump();
}

// Every key of the filter must be present and equal, so a filter on a false flag does not match a
// record without that flag. An empty filter matches all. The refs share the stored records, so a
// change made through them is a change to the store.
std::vector<DareRef> DaresManager::getMatchingDares(const Record& filter) const {
  std::vector<DareRef> out;
  for (const auto& d : dares_) {
    bool fits = true;
    for (auto it = filter.begin(); fits && it != filter.end(); ++it)
      fits = d->contains(it.key()) && (*d)[it.key()] == it.value();
    if (fits)
      out.push_back(d);
  }
  return out;
}

// Values that are already set do not count, so marking the same dares again causes neither a save
// nor an event.
void DaresManager::markDares(const std::vector<DareRef>& dares, const Record& changes) {
  bool changed = false;
  for (const auto& d : dares) {
    for (auto it = changes.begin(); it != changes.end(); ++it) {
      if (!d->contains(it.key()) || (*d)[it.key()] != it.value()) {
        (*d)[it.key()] = it.value();
        changed = true;
      }
    }
  }
  if (changed)
    noteChange();
}

void DaresManager::testDaresAsBeaten(const DareRequest& test) {
  // Shaped like a dare so that compareDares can read the round as if it were one.
  const Record probe{{"type", test.type}, {"subject", test.subject}, {"info", test.info}};
  bool marked = false;
  for (const auto& d : dares_) {
    if (record::text(*d, "type") != test.type || record::text(*d, "subject") != test.subject)
      continue;
    // The round must score higher: a dare at 10 points is not beaten by 10 but is by 11. Dares
    // that cannot be compared give no value, which is not -1 either.
    if (compareDares(*d, probe) == -1) {
      (*d)["hasBeenBeaten"] = true;
      (*d)["beatenOn"] = now();
      marked = true;
    }
  }
  if (marked)
    noteChange();
}

// Gives a position rather than a ref, because merge may put another record there.
std::optional<std::size_t> DaresManager::findFirst(const std::function<bool(const Record&)>& fits) const {
  for (std::size_t i = 0; i < dares_.size(); ++i) {
    if (fits(*dares_[i]))
      return i;
  }
  return std::nullopt;
}

// Takes the batch by value because the records' flags are adjusted on the way in. The results are
// returned and, when a callback is given, also handed to it before this returns.
DareMergeResults DaresManager::merge(std::vector<Record> batch, const std::string& source,
                                     const std::function<void(const DareMergeResults&)>& onResults) {
  // Of each group of equivalent records only the first stays; a type the game cannot compare is
  // never taken in.
  std::vector<Record> kept;
  for (auto& r : batch) {
    if (!hasDareOperations(record::text(r, "type")))
      continue;
    if (std::ranges::none_of(kept, [&](const Record& k) { return equivalent(k, r); }))
      kept.push_back(std::move(r));
  }
  DareMergeResults results;
  // The entry gets a record of its own, so a DareRef from an earlier query still points at the
  // previous one.
  const auto replaceAt = [this](std::size_t at, const Record& r) {
    dares_[at] = std::make_shared<Record>(r);
  };
  const auto append = [this](const Record& r) { dares_.push_back(std::make_shared<Record>(r)); };
  // The live dare of the record's key: none, the record replaces it (true), or it is dropped (false).
  const auto againstLive = [&](Record& r, const char* displayedKey) -> std::optional<bool> {
    const auto at = findFirst([&](const Record& d) { return isLive(d) && sameKey(d, r); });
    if (!at)
      return std::nullopt;
    const Record& stored = *dares_[*at];
    const bool same = areDaresEquivalent(stored, r);
    // Against a stored dare of 10 points, one of 8 is dropped and one of 12 takes its place as
    // new. An equivalent one replaces it as well, but keeps the displayed mark, so the player is
    // not told of it twice.
    if (!same && compareDares(r, stored) != 1)
      return false;
    if (same && flag(stored, displayedKey))
      r[displayedKey] = true;
    replaceAt(*at, r);
    return true;
  };

  for (auto& r : kept) {
    const bool issued = record::text(r, "direction") == "issued";
    if (issued) {
      results.allDaresIssued.push_back(r);
      // A sent dare that is already beaten is history: it is stored, but never reported as new.
      if (flag(r, "hasBeenBeaten")) {
        const auto at = findFirst([&](const Record& d) {
          return !flag(d, "hasDareBeenDeleted") && flag(d, "hasBeenBeaten") && equivalent(d, r);
        });
        at ? replaceAt(*at, r) : append(r);
        continue;
      }
      const auto outcome = againstLive(r, "hasDareBeenDisplayed");
      if (!outcome)
        append(r);
      // No outcome means it was appended and true that it replaced the live one; in both cases it
      // is new unless it was displayed before. A dropped dare is false and stays out.
      if ((!outcome || *outcome) && !flag(r, "hasDareBeenDisplayed"))
        results.newDaresIssued.push_back(r);
      continue;
    }
    // Recorded before any decision, so this list also holds dares that are dropped below.
    results.allDaresReceived.push_back(r);
    // A friend's dare with more points beats the player's own live dare to that friend.
    if (const auto own = findFirst([&](const Record& d) {
          // sameKey does not fit here, as it compares directions and this search sets a sent dare
          // against a received one.
          return record::text(d, "direction") == "issued" && isLive(d) && partyId(d) == partyId(r) &&
                 record::text(d, "type") == record::text(r, "type") &&
                 record::get(d, "subject") == record::get(r, "subject");
        });
        own && compareDares(*dares_[*own], r) == -1) {
      // Changed in place, so refs to it see the change. A dare made from the dialog knows only the
      // friend's id, and the name arrives with the friend's own dare.
      Record& mine = *dares_[*own];
      mine["hasBeenBeaten"] = true;
      mine["beatenOn"] = now();
      mine["party"]["name"] = record::get(record::get(r, "party"), "name");
    }
    // A deletion only passes over to an equivalent dare that is still undeleted here; with no such
    // dare there is nothing to delete, and the record is not added.
    if (flag(r, "hasDareBeenDeleted")) {
      if (const auto at =
              findFirst([&](const Record& d) { return !flag(d, "hasDareBeenDeleted") && equivalent(d, r); }))
        replaceAt(*at, r);
      continue;
    }
    if (flag(r, "hasBeenBeaten")) {
      if (const auto at = findFirst([&](const Record& d) {
            return !flag(d, "hasDareBeenDeleted") && flag(d, "hasBeenBeaten") && equivalent(d, r);
          })) {
        // What this store has displayed decides, not the flag that came with the record, so a win
        // already shown here is not reported again.
        r["hasBeatBeenDisplayed"] = flag(*dares_[*at], "hasBeatBeenDisplayed");
        replaceAt(*at, r);
        if (!flag(r, "hasBeatBeenDisplayed"))
          results.newBeatenDaresReceived.push_back(r);
        continue;
      }
      const auto outcome = againstLive(r, "hasBeatBeenDisplayed");
      if (!outcome)
        append(r);
      if ((!outcome || *outcome) && !flag(r, "hasBeatBeenDisplayed"))
        results.newBeatenDaresReceived.push_back(r);
      continue;
    }
    const auto outcome = againstLive(r, "hasDareBeenDisplayed");
    if (!outcome)
      append(r);
    if ((!outcome || *outcome) && !flag(r, "hasDareBeenDisplayed"))
      results.newUnbeatenDaresReceived.push_back(r);
  }
  // Counts as one change even if every record was dropped. "daresChange" goes out first, then
  // "daresNew" with the details, and the callback comes last.
  noteChange();
  s_.events.dispatch(Record{{"name", "daresNew"}, {"source", source}, {"results", results.toRecord()}});
  if (onResults)
    onResults(results);
  return results;
}

// Each friend's id in the answer becomes one issued dare with the same info. With no ids, as when
// nobody was picked, neither merge nor onResults is called.
void DaresManager::processDialogResponse(const DareRequest& request, const Record& dialogResult,
                                         const std::function<void(const DareMergeResults&)>& onResults) {
  s_.log.log(params_.logPrefix, "Processing dialog response from Facebook as dares issued");
  const Record& to = record::get(record::get(dialogResult, "response"), "to");
  std::vector<Record> batch;
  for (std::size_t i = 0; to.is_array() && i < to.size(); ++i) {
    if (to[i].is_string())
      batch.push_back(
          newDare("issued", request.type, request.subject, request.info, Record{{"id", to[i]}}, now()));
  }
  if (!batch.empty())
    merge(std::move(batch), "apprequest", onResults);
}

void DaresManager::loadNewDares() {
  s_.log.log(params_.logPrefix, "Attempting to load apprequests from Facebook");
  s_.facebook.loadApprequests(
      scope_.guard([this](const std::string& response) { takeApprequests(response); }));
}

void DaresManager::takeApprequests(const std::string& response) {
  s_.log.log(params_.logPrefix, "Processing apprequests received from Facebook as dares");
  const Record decoded = record::decode(response);
  const Record& list = record::get(decoded, "data");
  if (!list.is_array()) {
    s_.log.log(params_.logPrefix, "Unable to parse apprequests data received from Facebook");
    return;
  }
  s_.log.log(params_.logPrefix, "apprequests data received from Facebook is valid");
  std::vector<Record> dares;
  std::vector<std::string> ids;
  for (const auto& request : list) {
    const Record& id = record::get(request, "id");
    // insert reports false for an id seen before, so a request loaded twice does not merge twice.
    // A request without a text id cannot be remembered or deleted, but is still read.
    if (id.is_string() && !takenIn_.insert(id.get<std::string>()).second)
      continue;  // taken in already; its deletion is on its way
    if (auto dare = dareFromRequest(request, now(), params_.subjects))
      dares.push_back(std::move(*dare));
    // Not tied to the dare above, so a request that carries no playable dare is deleted as well.
    if (id.is_string())
      ids.push_back(id.get<std::string>());
  }
  // merge alone saves only at every kChangesPerSave-th change. If the requests were deleted before
  // a save and the app then stopped, the dares would be in neither place.
  if (!dares.empty()) {
    merge(std::move(dares), "apprequest");
    forceSave();  // on disk before the requests go
  }
  for (const auto& id : ids)
    s_.facebook.deleteApprequest(id);
}

}  // namespace zarnick::online
