/*
 * Decides when to ask the player for feedback and leads them through a chain of alerts to the
 * rating screen or a mail draft. showFeedbackPopup asks dueKind which kind is due, records it,
 * then shows the gate if that kind has one, or else the rate request. A "no" at the gate leads to
 * the email offer, a "yes" to the rate request. Three flags, kept in a file, carry the decisions
 * from one run to the next, so start has to read them before a popup is considered.
 */
#include "online/feedbackManager.hpp"

#include "platform/digest.hpp"

namespace zarnick::online {

namespace {

// A value that is not a boolean counts as false.
bool flag(const Record& state, const char* key) {
  const Record& v = record::get(state, key);
  return v.is_boolean() && v.get<bool>();
}

}  // namespace

// The name goes into the "Type" of the popup events, so changing it changes what they report.
const char* kindName(FeedbackKind kind) {
  switch (kind) {
    case FeedbackKind::initial:
      return "initial";
    case FeedbackKind::version:
      return "version";
    case FeedbackKind::reminder:
      return "reminder";
  }
  return "initial";
}

void FeedbackManager::start() {
  const core::LoadResult loaded = s_.storage.load({.filename = kFileName});
  if (!loaded.value.is_object()) {
    given_ = givenVersion_ = reminder_ = false;
    save();
    return;
  }
  given_ = flag(loaded.value, "hasGivenFeedback");
  givenVersion_ = flag(loaded.value, "hasGivenFeedbackVersion");
  reminder_ = flag(loaded.value, "reminderRequested");
}

void FeedbackManager::save() const {
  s_.storage.save({.filename = kFileName,
                   .data = Record{{"hasGivenFeedback", given_},
                                  {"hasGivenFeedbackVersion", givenVersion_},
                                  {"reminderRequested", reminder_}}});
}

// Reopens the version prompt while hasGivenFeedback stays, so a player asked before gets the
// version kind and not the initial one. Only the file changes: a manager already started keeps its
// own flags and would write them back at its next save.
void FeedbackManager::handleAppUpdate(const core::Storage& storage) {
  const core::LoadResult loaded = storage.load({.filename = kFileName});
  if (!loaded.value.is_object())
    return;
  Record state = loaded.value;
  state["hasGivenFeedbackVersion"] = false;
  state["reminderRequested"] = false;
  storage.save({.filename = kFileName, .data = state});
}

// The initial and version kinds exclude each other through given_; the reminder comes last. With
// given_, givenVersion_ and reminder_ all true, only the reminder can be due. A kind without a
// test is never due.
std::optional<FeedbackKind> FeedbackManager::dueKind() const {
  const auto& t = params_.tests;
  if (!given_ && t.initial && t.initial())
    return FeedbackKind::initial;
  if (given_ && !givenVersion_ && t.version && t.version())
    return FeedbackKind::version;
  if (reminder_ && t.reminder && t.reminder())
    return FeedbackKind::reminder;
  return std::nullopt;
}

const PromptTexts& FeedbackManager::textsOf(FeedbackKind kind) const {
  switch (kind) {
    case FeedbackKind::initial:
      return params_.popups.initial;
    case FeedbackKind::version:
      return params_.popups.version;
    case FeedbackKind::reminder:
      return params_.popups.reminder;
  }
  return params_.popups.initial;
}

// Null params leave the "params" key out of the event altogether.
void FeedbackManager::popupEvent(const char* element, const char* event, Record params) const {
  Record e{{"name", "ui"}, {"type", "popup"}, {"element", element}, {"event", event}};
  if (!params.is_null())
    e["params"] = std::move(params);
  s_.events.dispatch(e);
}

void FeedbackManager::showFeedbackPopup() {
  const auto kind = dueKind();
  if (!kind)
    return;
  // The flags are saved before the alert appears, so a prompt that is dismissed or cut short still
  // counts as given. The initial kind also uses up the version prompt, which would otherwise be
  // the next one due. The reminder is cleared for all kinds and returns only if the player picks
  // it again.
  if (*kind == FeedbackKind::initial) {
    given_ = true;
    givenVersion_ = true;
  } else if (*kind == FeedbackKind::version) {
    givenVersion_ = true;
  }
  reminder_ = false;
  save();
  if (const auto& gate = textsOf(*kind).gate) {
    showGate(*kind, *gate);
  } else {
    showRateRequest(*kind);
  }
}

void FeedbackManager::showGate(FeedbackKind kind, const GateTexts& gate) {
  const std::string type = kindName(kind);
  popupEvent("Feedback Gate", "display", Record{{"Type", type}});
  s_.nativeAlert({.title = gate.prompt,
                  .message = gate.message,
                  .buttons = {gate.no, gate.yes},
                  .onComplete = scope_.guard([this, kind, type](const platform::AlertEvent& e) {
                    // Indexes count from 1 in the order of the buttons, so 1 is "no" and 2 is
                    // "yes". Another index ends the chain without an event.
                    if (e.index == 1) {
                      popupEvent("Feedback Gate", "tap", Record{{"Type", type}, {"Choice", "No"}});
                      scope_.after(s_.timers, kStepDelayMs, [this] { showEmailOffer(); });
                    } else if (e.index == 2) {
                      popupEvent("Feedback Gate", "tap", Record{{"Type", type}, {"Choice", "Yes"}});
                      scope_.after(s_.timers, kStepDelayMs, [this, kind] { showRateRequest(kind); });
                    }
                  })});
}

void FeedbackManager::showRateRequest(FeedbackKind kind) {
  const std::string type = kindName(kind);
  const RateTexts& rate = textsOf(kind).rate;
  popupEvent("Review Request", "display", Record{{"Type", type}});
  s_.nativeAlert({.title = rate.prompt,
                  .message = rate.message,
                  .buttons = {rate.rate, rate.reminder, rate.never},
                  .onComplete = scope_.guard([this, type](const platform::AlertEvent& e) {
                    if (e.index == 1) {
                      popupEvent("Review Request", "tap", Record{{"Type", type}, {"Choice", "Rate"}});
                      scope_.after(s_.timers, kStepDelayMs, [this] { openRatingScreen("Popup"); });
                    } else if (e.index == 2) {
                      popupEvent("Review Request", "tap", Record{{"Type", type}, {"Choice", "Reminder"}});
                      // showFeedbackPopup cleared this flag before the alert, so it has to be set
                      // and saved again for the reminder test to be asked later.
                      reminder_ = true;
                      save();
                    } else if (e.index == 3) {
                      popupEvent("Review Request", "close", Record{{"Type", type}});
                    }
                  })});
}

// Without email texts the chain ends here, with neither an alert nor an event.
void FeedbackManager::showEmailOffer() {
  const auto& email = params_.popups.email;
  if (!email)
    return;
  popupEvent("Feedback Email", "display");
  s_.nativeAlert({.title = email->prompt,
                  .message = email->message,
                  .buttons = {email->no, email->yes},
                  .onComplete = scope_.guard([this](const platform::AlertEvent& e) {
                    if (e.index == 1) {
                      popupEvent("Feedback Email", "close");
                    } else if (e.index == 2) {
                      popupEvent("Feedback Email", "tap");
                      scope_.after(s_.timers, kStepDelayMs, [this] { showEmailPopup(); });
                    }
                  })});
}

// Counts the feedback as given before the screen opens, even if the player then dismisses the
// instruction. With an instruction set, the screen opens only from its button; without one it
// opens at once.
void FeedbackManager::openRatingScreen(const std::string& /*reason*/) {
  reminder_ = false;
  given_ = true;
  givenVersion_ = true;
  save();
  if (const auto& instruction = params_.popups.instruction) {
    s_.nativeAlert({.title = instruction->prompt,
                    .message = instruction->message,
                    .buttons = {instruction->rate},
                    .onComplete = scope_.guard([this](const platform::AlertEvent& e) {
                      if (e.index == 1)
                        s_.ratingScreen.open();
                    })});
    return;
  }
  s_.ratingScreen.open();
}

// Puts the configured text first, then a divider and one line for each id that is not empty. With
// version "2.1", no device id and no objectId, only "2.1" and the uuid's digest follow the
// divider.
std::string FeedbackManager::emailBody() const {
  std::string body = params_.popups.email ? params_.popups.email->body : std::string();
  body += "\n\n\n\nPlease do not write below this line\n";
  body += std::string(33, '-');
  body += "\n\n";
  const auto line = [&body](const std::string& value) {
    if (!value.empty())
      body += value + "\n";
  };
  const FeedbackIds& ids = params_.ids;
  line(ids.version);
  line(ids.deviceID);
  // The uuid goes into the mail as a digest with a fixed prefix, not as it is. An empty uuid is
  // passed on as empty, since hashing the prefix alone would still print a line.
  line(ids.uuid.empty() ? std::string() : platform::sha1Hex("zarnick feedback " + ids.uuid));
  line(ids.objectId.value_or(std::string()));
  return body;
}

// Without email texts the draft keeps its default recipient and subject, and the body starts at
// the divider.
void FeedbackManager::showEmailPopup() {
  const auto& email = params_.popups.email;
  platform::MailDraft draft;
  if (email) {
    draft.to = email->address;
    draft.subject = email->subject;
  }
  draft.body = emailBody();
  s_.mail.compose(draft);
}

}  // namespace zarnick::online
