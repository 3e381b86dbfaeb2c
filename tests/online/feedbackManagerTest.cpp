// The rating-prompt chain on the manual clock: which prompt is due, each path through the gate, the
// rating request and the mail offer, the flags saved before a prompt shows, and the mail itself.
#include "online/feedbackManager.hpp"

#include <gtest/gtest.h>

#include <filesystem>

#include "platform/digest.hpp"
#include "support/testRuntime.hpp"

namespace zarnick {
namespace {

using online::FeedbackKind;
using online::FeedbackManager;

// Runs a FeedbackManager with recorders in place of the rating screen, the mail composer and the
// alerts. A test calls showFeedbackPopup() and then answer(), which presses a button on the last
// alert and moves the manual clock past the step delay so that the next step of the chain can run.
// The "ui" events are turned into a readable trail to compare. The flags live in storage shared by
// the managers of a test, so a second make() acts as the next app start.
struct RecordingRating : platform::RatingScreen {
  int opened = 0;
  bool open() override {
    ++opened;
    return true;
  }
};
// Copies each draft, so the mail can still be inspected after compose() has returned.
struct RecordingMail : platform::MailComposer {
  std::vector<platform::MailDraft> drafts;
  bool compose(const platform::MailDraft& draft) override {
    drafts.push_back(draft);
    return true;
  }
};

struct Feedback : ::testing::Test {
  testkit::TestRuntime rt;
  core::Logger logger{rt.log().log()};
  core::Storage storage{rt.files(), logger};
  RecordingRating rating;
  RecordingMail mail;
  std::vector<platform::AlertOptions> alerts;
  std::vector<Record> events;
  platform::Subscription listening = rt.bus().onEach("ui", [this](const Record& e) { events.push_back(e); });
  // The three due tests read these when they are called, so a test can change them after the
  // manager was made.
  bool initialDue = true, versionDue = true, reminderDue = true;
  std::unique_ptr<FeedbackManager> feedback;

  void SetUp() override {
    storage.initialize(Record{{"version", "1.7.1"}, {"salt", "s"}});
    feedback = make();
  }

  // Each switch leaves a set of optional texts in or out, and that changes the path: without gate
  // texts the rate prompt comes first, and without email texts a No at the gate ends the chain.
  online::FeedbackParams params(bool gate = true, bool email = true, bool instruction = false) {
    online::FeedbackParams p;
    p.tests = {[this] { return initialDue; }, [this] { return versionDue; }, [this] { return reminderDue; }};
    // The buttons are pressed as 1 for Rate, 2 for Later and 3 for No, thanks.
    const online::RateTexts rate{"Rate zarnick", "Would you rate it?", "Rate", "Later", "No, thanks"};
    // All three kinds get the same texts, so the alerts cannot tell them apart; tests ask
    // dueKind() for that.
    for (auto* texts : {&p.popups.initial, &p.popups.version, &p.popups.reminder}) {
      texts->rate = rate;
      if (gate)
        texts->gate = online::GateTexts{"Enjoying zarnick?", "Tell us"};
    }
    if (email) {
      p.popups.email = online::EmailTexts{"Tell us more", "Mail the makers?",         "Send Email",
                                          "No Thanks",    "feedback@zarnick.invalid", "zarnick feedback",
                                          "Hello,"};
    }
    if (instruction)
      p.popups.instruction = online::InstructionTexts{"Rating", "Tap the stars", "OK"};
    p.ids = {"1.7.1", "device-42", "uuid-secret-1234", std::nullopt};
    return p;
  }

  std::unique_ptr<FeedbackManager> make(std::optional<online::FeedbackParams> p = std::nullopt) {
    auto made = std::make_unique<FeedbackManager>(online::FeedbackServices{
        storage, rt.bus(), rt.timers(), [this](platform::AlertOptions a) { alerts.push_back(std::move(a)); },
        rating, mail});
    made->initialize(p ? std::move(*p) : params());
    return made;
  }

  // Presses button n (1 for the first) of the last alert, then lets the step delay pass.
  void answer(int n) {
    // Calling back() on an empty vector is undefined, so a chain that ended too early has to stop
    // here.
    ASSERT_FALSE(alerts.empty());
    alerts.back().onComplete({"clicked", n});
    // The next step is set on a timer; the extra 100 ms take the clock clearly past it.
    rt.advance(FeedbackManager::kStepDelayMs + 100);
  }
  // Flattens each event to "element event", plus the choice if there is one: a Yes at the gate
  // becomes "Feedback Gate tap Yes", while sending the mail is just "Feedback Email tap".
  std::vector<std::string> trail() const {
    std::vector<std::string> out;
    for (const auto& e : events) {
      std::string s = e["element"].get<std::string>() + " " + e["event"].get<std::string>();
      if (e.contains("params") && e["params"].contains("Choice"))
        s += " " + e["params"]["Choice"].get<std::string>();
      out.push_back(s);
    }
    return out;
  }
};

TEST_F(Feedback, AFirstStartWritesThreeFalseFlagsAndWaitsForTheInitialTest) {
  // SetUp has already made a manager, so the file exists before any prompt was shown.
  const auto saved = storage.load({.filename = FeedbackManager::kFileName});
  EXPECT_EQ(saved.value, (Record{{"hasGivenFeedback", false},
                                 {"hasGivenFeedbackVersion", false},
                                 {"reminderRequested", false}}));
  initialDue = false;
  EXPECT_FALSE(feedback->shouldRequestFeedback());
  // The popup call checks for itself whether a prompt is due; with none due it shows nothing.
  feedback->showFeedbackPopup();
  EXPECT_TRUE(alerts.empty());
  initialDue = true;
  EXPECT_EQ(feedback->dueKind(), FeedbackKind::initial);
}

// One path through the chain. presses holds the button for each alert in turn, counted from 1: at
// the gate 1 is No and 2 is Yes, in the mail offer 1 declines and 2 sends.
struct ChainCase {
  const char* name;
  bool gate, email;
  std::vector<int> presses;
  std::vector<std::string> trail;
  int ratingOpened;
  std::size_t mails;
  bool reminderAfter;
};

TEST_F(Feedback, EveryPathThroughTheChainShowsAndRecordsWhatItShould) {
  const std::vector<ChainCase> cases = {
      {"yes, then rate",
       true,
       true,
       {2, 1},
       {"Feedback Gate display", "Feedback Gate tap Yes", "Review Request display",
        "Review Request tap Rate"},
       1,
       0,
       false},
      {"no, then mail",
       true,
       true,
       {1, 2},
       {"Feedback Gate display", "Feedback Gate tap No", "Feedback Email display", "Feedback Email tap"},
       0,
       1,
       false},
      {"no, no mail",
       true,
       true,
       {1, 1},
       {"Feedback Gate display", "Feedback Gate tap No", "Feedback Email display", "Feedback Email close"},
       0,
       0,
       false},
      {"no, and no mail texts",
       true,
       false,
       {1},
       {"Feedback Gate display", "Feedback Gate tap No"},
       0,
       0,
       false},
      {"no gate, later",
       false,
       true,
       {2},
       {"Review Request display", "Review Request tap Reminder"},
       0,
       0,
       true},
      {"no gate, never", false, true, {3}, {"Review Request display", "Review Request close"}, 0, 0, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // The previous case left its flags on file; with them the new manager would find no first
    // prompt due. The file must go before make().
    std::filesystem::remove(rt.documents() / FeedbackManager::kFileName);
    alerts.clear();
    events.clear();
    rating.opened = 0;
    mail.drafts.clear();
    feedback = make(params(c.gate, c.email));
    ASSERT_TRUE(feedback->shouldRequestFeedback());
    feedback->showFeedbackPopup();
    for (const int press : c.presses)
      answer(press);
    EXPECT_EQ(trail(), c.trail);
    EXPECT_EQ(rating.opened, c.ratingOpened);
    EXPECT_EQ(mail.drafts.size(), c.mails);
    // True on each path, also after No or never, because showing the prompt is what sets it, not
    // the answer.
    EXPECT_TRUE(feedback->hasGivenFeedback());
    EXPECT_EQ(feedback->reminderRequested(), c.reminderAfter);
    // In this version only a reminder the player asked for comes back, and only when its test passes.
    reminderDue = false;
    EXPECT_FALSE(feedback->shouldRequestFeedback());
    reminderDue = true;
    // The initial and version tests still pass at this point, so an empty result shows that the
    // saved flags hold those prompts back.
    EXPECT_EQ(feedback->dueKind(), c.reminderAfter ? std::optional(FeedbackKind::reminder) : std::nullopt);
    EXPECT_EQ(make()->reminderRequested(), c.reminderAfter) << "the choice was not saved";
  }
}

TEST_F(Feedback, TheFlagsAreSavedBeforeThePromptShows) {
  feedback->showFeedbackPopup();
  ASSERT_EQ(alerts.size(), 1U);
  // The app is left with the gate on screen: the next start counts the prompt as shown.
  auto next = make();
  EXPECT_TRUE(next->hasGivenFeedback());
  EXPECT_TRUE(next->hasGivenFeedbackVersion());
  EXPECT_FALSE(next->shouldRequestFeedback());
}

TEST_F(Feedback, AnUpdateLetsTheVersionTestDecideAgain) {
  // Yes at the gate and then Later leave a reminder on file, which the update has to clear.
  feedback->showFeedbackPopup();
  answer(2);
  answer(2);  // later
  ASSERT_TRUE(feedback->reminderRequested());
  // Works on the stored file and not on a manager, so a new manager is made afterwards to pick up
  // the changed flags.
  FeedbackManager::handleAppUpdate(storage);
  feedback = make();
  EXPECT_FALSE(feedback->reminderRequested());
  // The initial and reminder tests still pass, so the missing prompt shows that only the version
  // test counts after an update.
  versionDue = false;
  EXPECT_FALSE(feedback->shouldRequestFeedback());
  versionDue = true;
  EXPECT_EQ(feedback->dueKind(), FeedbackKind::version);
  feedback->showFeedbackPopup();
  answer(2);
  answer(3);  // never: nothing more until the next update
  EXPECT_FALSE(feedback->shouldRequestFeedback());

  // Without a file the update does nothing (no file is made).
  std::filesystem::remove(rt.documents() / FeedbackManager::kFileName);
  FeedbackManager::handleAppUpdate(storage);
  EXPECT_FALSE(std::filesystem::exists(rt.documents() / FeedbackManager::kFileName));
}

TEST_F(Feedback, RatingFromTheAboutScreenStopsThePromptsAndShowsTheInstructionFirst) {
  feedback = make(params(true, true, true));
  feedback->openRatingScreen("About");
  // With instruction texts the rating screen waits until that alert has been answered.
  EXPECT_EQ(rating.opened, 0);
  ASSERT_EQ(alerts.size(), 1U);
  EXPECT_EQ(alerts[0].title, "Rating");
  answer(1);
  EXPECT_EQ(rating.opened, 1);
  // The initial test still passes, so it is the visit to the rating screen that stops the prompts.
  EXPECT_FALSE(feedback->shouldRequestFeedback());
}

TEST_F(Feedback, TheMailCarriesTheIdsWithAHashInPlaceOfTheUuid) {
  const std::string tail = "\n\n\n\nPlease do not write below this line\n" + std::string(33, '-') + "\n\n";
  // The hash covers a fixed text in front of the uuid, so it differs from a plain SHA-1 of the
  // uuid.
  const std::string hashed = platform::sha1Hex("zarnick feedback uuid-secret-1234");
  // No object id is set here, so the body ends after the hash; with one, it follows on a line of
  // its own.
  EXPECT_EQ(feedback->emailBody(), "Hello," + tail + "1.7.1\ndevice-42\n" + hashed + "\n");
  auto withSession = params();
  withSession.ids.objectId = "User1";
  feedback = make(withSession);
  // No answer() is needed: this call hands the draft straight to the composer.
  feedback->showEmailPopup();
  ASSERT_EQ(mail.drafts.size(), 1U);
  EXPECT_EQ(mail.drafts[0].to, "feedback@zarnick.invalid");
  EXPECT_EQ(mail.drafts[0].subject, "zarnick feedback");
  EXPECT_EQ(mail.drafts[0].body, "Hello," + tail + "1.7.1\ndevice-42\n" + hashed + "\nUser1\n");
  EXPECT_EQ(mail.drafts[0].body.find("uuid-secret-1234"), std::string::npos);
}

// The "&", "?" and "=" in the subject become %26, %3F and %3D, so "cc=x@y" stays subject text
// instead of starting a new field. A line break in the body becomes %0D%0A.
TEST(MailTo, EachFieldIsEncodedSoNothingAddsARecipientOrAHeader) {
  EXPECT_EQ(
      platform::mailtoUrl({"feedback@zarnick.invalid", "Hi & bye?cc=x@y", "line one\nline two"}),
      "mailto:feedback@zarnick.invalid?subject=Hi%20%26%20bye%3Fcc%3Dx%40y&body=line%20one%0D%0Aline%20two");
}

}  // namespace
}  // namespace zarnick
