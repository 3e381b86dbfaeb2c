// When to ask the player to rate the game, and the chain of prompts that asks: an optional gate ("do
// you enjoy it?"), then the rating request (rate now, remind me later, no thanks) or the offer to
// mail the makers. Three once-only flags in "feedback.txt" keep each prompt to once per cause; they
// are saved before a prompt shows, so a prompt left by leaving the app still counts.
//
// The mail carries the version, the device id, a one-way hash of the player's uuid (so support can
// match a report to an install without the mail revealing the identity analytics knows it by) and
// the backend user id when there is a session.
#pragma once

#include <functional>
#include <optional>
#include <string>

#include "core/plimLib.hpp"
#include "core/service.hpp"
#include "core/storage.hpp"
#include "platform/eventBus.hpp"
#include "platform/mailComposer.hpp"
#include "platform/timers.hpp"
#include "platform/widgets.hpp"

namespace zarnick::online {

struct GateTexts {
  std::string prompt, message, yes = "Yes", no = "No";
};
struct RateTexts {
  std::string prompt, message, rate, reminder, never;
};
struct PromptTexts {
  std::optional<GateTexts> gate;
  RateTexts rate;
};
struct EmailTexts {
  std::string prompt, message, yes = "Send Email", no = "No Thanks";
  std::string address, subject, body;
};
struct InstructionTexts {
  std::string prompt, message, rate = "OK";
};

struct FeedbackTests {
  std::function<bool()> initial, version, reminder;  // a missing one: that kind is never due
};
struct FeedbackPopups {
  PromptTexts initial, version, reminder;
  std::optional<EmailTexts> email;
  std::optional<InstructionTexts> instruction;
};
struct FeedbackIds {
  std::string version, deviceID, uuid;
  std::optional<std::string> objectId;  // absent without a backend session
};

struct FeedbackParams {
  FeedbackTests tests;
  FeedbackPopups popups;
  std::string iOSAppStoreID;
  FeedbackIds ids;
};

struct FeedbackServices {
  const core::Storage& storage;
  platform::EventBus& events;
  platform::Timers& timers;
  std::function<void(platform::AlertOptions)> nativeAlert;
  platform::RatingScreen& ratingScreen;
  platform::MailComposer& mail;
};

enum class FeedbackKind { initial, version, reminder };

class FeedbackManager : public core::Service<FeedbackServices, FeedbackParams> {
 public:
  using Service::Service;

  static constexpr const char* kFileName = "feedback.txt";
  static constexpr double kStepDelayMs = 500;

  // New texts, tests and ids (after a valid remote configuration); the flags stay.
  void setParams(FeedbackParams params) { params_ = std::move(params); }

  [[nodiscard]] std::optional<FeedbackKind> dueKind() const;
  [[nodiscard]] bool shouldRequestFeedback() const { return dueKind().has_value(); }
  void showFeedbackPopup();
  // reason: "Popup" or "About"; it changes nothing.
  void openRatingScreen(const std::string& reason);
  void showEmailPopup();
  // After an app update, before initialize: the per-version flag and the reminder are cleared.
  static void handleAppUpdate(const core::Storage& storage);

  [[nodiscard]] bool hasGivenFeedback() const { return given_; }
  [[nodiscard]] bool hasGivenFeedbackVersion() const { return givenVersion_; }
  [[nodiscard]] bool reminderRequested() const { return reminder_; }
  // The mail's body as it is sent.
  [[nodiscard]] std::string emailBody() const;

 private:
  void start() override;
  void save() const;
  void showGate(FeedbackKind kind, const GateTexts& gate);
  void showRateRequest(FeedbackKind kind);
  void showEmailOffer();
  void popupEvent(const char* element, const char* event, Record params = Record()) const;
  [[nodiscard]] const PromptTexts& textsOf(FeedbackKind kind) const;

  bool given_ = false, givenVersion_ = false, reminder_ = false;
  platform::Scope& scope() override { return scope_; }
  platform::Scope scope_;  // last member
};

[[nodiscard]] const char* kindName(FeedbackKind kind);

}  // namespace zarnick::online
