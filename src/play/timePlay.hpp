// The time-trial scene, `gameplayTime`: rounds of one minute on one grid size, puzzles drawn by the
// difficulty rule from the pools (generated on the spot when a pool is empty), points, coins and bonus
// seconds for every solve, and at time's up the score registered for the weekly leaderboard and the
// results panel, whose replay starts the next round in the same scene. Leaving goes back to the size
// selection through the interstitial scene.
//
// The round clock is a frame listener that exists only while a round runs unpaused; adding it is
// idempotent and it never counts time the app spent suspended. All other timing is timers of the visit.
//
// Sources: timePlay.cpp (set-up, the bars, the countdown, the clock, solves, pause, the supply and
// leaving), timeResults.cpp (time's up, the ad after a round, the results, shares and replay),
// timeBoosts.cpp (hint, zap, clear and extra time).
#pragma once

#include <array>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "contracts/ads.hpp"
#include "economy/balanceButton.hpp"
#include "online/daresExperience.hpp"
#include "online/facebookExperience.hpp"
#include "online/feedbackManager.hpp"
#include "online/leaderboardManager.hpp"
#include "online/twitterExperience.hpp"
#include "online/usernameExperience.hpp"
#include "platform/display.hpp"
#include "platform/scenes.hpp"
#include "platform/scope.hpp"
#include "platform/widgets.hpp"
#include "play/difficultyDraw.hpp"
#include "play/playHud.hpp"
#include "play/selectionServices.hpp"
#include "puzzle/puzzleCache.hpp"
#include "puzzle/puzzleDisplay.hpp"
#include "ui/kit.hpp"
#include "ui/sceneNames.hpp"
#include "ui/sounds.hpp"

namespace zarnick::play {

// The services of the ads layer the time trial asks beyond showing and closing.
struct TimePlayAds {
  std::function<bool(const std::string& adType)> mayDisplayAd;
  std::function<bool(const std::string& adType)> shouldDisplayAd;
  std::function<bool(const std::string& adType)> isAdLoaded;
  std::function<void(const std::string& adType)> loadAd;
  std::function<bool()> canShowMoreGames;
  std::function<void()> showMoreGames;
  std::function<bool()> shouldShowMoreGamesBadge;
  std::function<std::string()> getMoreGamesBadgeNum;
};

struct TimePlayServices {
  PlayServices play;
  ui::Kit& kit;
  ui::Sounds* sounds = nullptr;
  puzzle::PuzzleDisplay& boards;
  puzzle::PuzzleCache& cache;
  puzzle::RandomSource& puzzleRandom;  // generates a puzzle when a pool is empty
  contracts::AdService& ads;
  TimePlayAds adPolicy;
  online::LeaderboardManager& leaderboard;
  // The week's list of a mode with the player's best merged (getLeaderboard), and whether the week's
  // list of the mode has come down at all (an empty one included).
  std::function<Record(const std::string& mode)> getLeaderboard;
  std::function<bool(const std::string& mode)> leaderboardDownloaded;
  online::UsernameExperience& username;
  online::DaresExperience& dares;
  online::FacebookExperience& facebook;
  online::TwitterExperience& twitter;
  online::FeedbackManager& feedback;
  std::function<bool()> isNetworkAvailable;
  std::function<void(bool on)> setActivityIndicator;
  std::string smartURL, smartURLFull;
  double frameLength = 1.0 / 60.0;  // seconds: the idle refill's budget
};

class TimePlayScene : public platform::Scene {
 public:
  static constexpr const char* kName = ui::scenes::gameplayTime;
  static constexpr double kEnterAtMs = 530;
  static constexpr double kBoardAfterCountdownMs = 2050;
  static constexpr double kNextPuzzleGap = 1.25;  // seconds of play a solve costs before the next puzzle
  static constexpr double kNearlyEmpty = 0.1;
  static constexpr double kRefillSeconds = 3;
  static constexpr double kRefillIndicatorMs = 750;
  static constexpr double kRefillAfterMs = 3500;
  static constexpr int kRows = 5;

  enum class PlayState { transitioning, playing, paused, solved, ad, ended };

  explicit TimePlayScene(TimePlayServices services);

  void create(platform::Group& view, const Record& params) override;
  void willEnter(const Record& params) override;
  void enter(const Record& params) override;
  void exit(const Record& params) override;

  // The round, for tests and scripts.
  [[nodiscard]] PlayState playState() const { return state_; }
  [[nodiscard]] const std::string& timeModeID() const { return timeModeID_; }
  [[nodiscard]] int size() const { return size_; }
  [[nodiscard]] double timeLeft() const { return timeLeft_; }
  [[nodiscard]] double timeLimit() const { return timeLimit_; }
  [[nodiscard]] double pendingBonus() const { return pendingBonus_; }
  [[nodiscard]] int roundScore() const { return roundScore_; }
  [[nodiscard]] int roundSolves() const { return roundSolves_; }
  [[nodiscard]] bool isNewBest() const { return isNewBest_; }
  [[nodiscard]] std::optional<int> lastRoundScore() const { return lastRoundScore_; }
  [[nodiscard]] int consecutiveDifficult() const { return consecutiveDifficult_; }
  [[nodiscard]] int linesLimit() const { return linesLimit_; }
  [[nodiscard]] bool clockRunning() const { return clock_.active(); }
  [[nodiscard]] int roundsShown() const { return resultsShown_; }
  [[nodiscard]] puzzle::PuzzleBoard* board() const { return board_.get(); }
  // The puzzle on the board in its stored form (scripts draw its loop).
  [[nodiscard]] const std::optional<puzzle::CompressedPuzzle>& storedPuzzle() const { return stored_; }
  [[nodiscard]] std::optional<puzzle::Difficulty> puzzleDifficulty() const { return difficulty_; }
  [[nodiscard]] platform::Button* exitButton() const { return exitButton_.get(); }
  [[nodiscard]] platform::Button* pauseButton() const { return pauseButton_.get(); }
  [[nodiscard]] platform::Button* replayButton() const { return replayButton_.get(); }
  [[nodiscard]] platform::Button* dareButton() const { return dareButton_.get(); }
  [[nodiscard]] platform::Button* postButton() const { return postButton_.get(); }
  [[nodiscard]] platform::Button* tweetButton() const { return tweetButton_.get(); }
  [[nodiscard]] platform::Button* skipButton() const { return skipButton_.get(); }
  [[nodiscard]] platform::Group* pauseOverlay() const { return pauseOverlay_.get(); }
  // The overlay's "more games" button (null when more games were off at creation) and the badges on
  // it.
  [[nodiscard]] platform::Button* moreGamesButton() const { return moreGamesButton_.get(); }
  [[nodiscard]] const std::vector<platform::DisplayHandle<platform::Group>>& moreGamesBadges() const {
    return moreGamesBadges_;
  }
  // "hint", "zap", "clear" or "timeExtend"; null for another name.
  [[nodiscard]] platform::Button* boostButton(const std::string& boost) const;
  // On view and taking taps (not shrunk away by a round limit).
  [[nodiscard]] bool boostShown(const std::string& boost) const;
  [[nodiscard]] int hintPuzzles() const { return hintPuzzles_; }
  [[nodiscard]] int zapPuzzles() const { return zapPuzzles_; }
  [[nodiscard]] int timeExtendsUsed() const { return timeExtendsUsed_; }
  [[nodiscard]] const platform::Text* scoreText() const { return scoreText_.get(); }
  [[nodiscard]] const platform::Text* timeText() const { return timeText_.get(); }
  [[nodiscard]] std::string timeShown() const;
  [[nodiscard]] std::string scoreShown() const;
  [[nodiscard]] const TouchesAndLines* counters() const { return counters_.get(); }
  // The results panel's texts on view, top to bottom (header, subheader, the leaderboard lines).
  [[nodiscard]] std::vector<std::string> resultsTexts() const;
  struct Row {
    platform::DisplayHandle<platform::Image> flag;
    platform::DisplayHandle<platform::Text> name, points;
  };
  [[nodiscard]] const std::vector<Row>& rows() const { return rows_; }

  // The operations the round, the results and the controls share.
  void showCountdown();
  void startRound();
  void endRound();
  void updateClock();
  void pauseRound();
  void resumeRound();
  void showPauseOverlay();
  void hidePauseOverlay();
  void showResults();
  void leaveToSizeSelect();
  void setBoardMode(const std::string& mode);
  // The timePanel: the row's places (score label, score, time label, clock) and the texts moved there
  // (gliding over 300 ms with `transition`); `update` with the elements asked for, whose shown values
  // differ from the round score and the full time, shrinks them away and brings them back changed.
  [[nodiscard]] std::array<platform::Point, 4> calcElementPositions() const;
  void placeElements(bool transition);
  void updateTimePanel(bool score, bool time);
  // Each more-games badge shows while the ad policy says the badge is due, and hides otherwise.
  void updateMoreGamesBadges();
  void loadRoundPuzzle();
  [[nodiscard]] puzzle::Difficulty drawDifficulty();

  // Stars of a solve: 1, + 1 for at most one touch, + 1 for at most linesLimit lines.
  [[nodiscard]] static int rateSolve(int numTouches, int numDraws, int linesLimit);
  // "m:ss" of whole seconds, rounded up from the clock.
  [[nodiscard]] static std::string clockText(double seconds);

 private:
  // Set-up.
  void buildTopBar(platform::Group& view);
  void buildBottomBar(platform::Group& view);
  void buildTimePanel(platform::Group& bar);
  void buildCountdown(platform::Group& view);
  void buildPauseOverlay(platform::Group& view);
  void buildResults(platform::Group& view);
  void placeBoard();
  [[nodiscard]] double playAreaMiddle() const { return middleY_; }

  // The round.
  void revealBoard();
  void startClock();
  void stopClock();
  void onBoardEvent(const puzzle::BoardEvent& event);
  void onSolution(const puzzle::BoardEvent& event);
  void onSystem(const Record& event);
  void refillWhileIdle();
  void supplyCheck(std::function<void()> start);
  void beginReplayedRound();

  // The boosts (timeBoosts.cpp).
  void buildBoosts(platform::Group& bar);
  void tapHint();
  void tapZap();
  void toggleZap();
  void onZapped();
  void tapClear();
  void tapTimeExtend();
  void confirmBoost(const std::string& title, const std::string& message, const std::string& label,
                    const std::string& element, double applyAfterMs, std::function<void()> apply);
  void coinsShort(const char* reason);
  void boostUsed(const std::string& topic, const puzzle::BoardStats& stats, bool statsEvent);
  void hideBoost(const std::string& boost);
  void showBoosts();
  void applyRoundLimits();
  [[nodiscard]] double coins() const;
  [[nodiscard]] double price(const std::string& boost) const;
  [[nodiscard]] double boostValue(const std::string& boost, const char* key, double fallback) const;
  void updateFill();
  void bounceFill();
  void showBanner();

  // The end of a round (timeResults.cpp).
  void followUp();
  void showRectangle();
  void resultsOnce();
  // Scripted runs hear the results' buttons once the panel is in view.
  void listResultsButtons() const;
  void prepareLeaderboard(bool qualified);
  void placeResults(bool qualified, bool rowsShown);
  void dareNudge();
  void tapReplay();
  void tapDare();
  void tapPost();
  void tapTweet();
  void shareDone(bool success, const char* rewardKey, bool& rewarded, const std::string& thanks);
  [[nodiscard]] bool qualified() const;

  void gameplay(const std::string& topic, const std::string& event, Record params = Record::object());
  void playSound(const std::string& name, double volume = 1) const;
  [[nodiscard]] platform::Timers& timers() const { return s_.kit.stage.runtime().timers(); }
  [[nodiscard]] double nowMs() const { return s_.kit.stage.runtime().clock().nowMs(); }
  [[nodiscard]] platform::Group& view() const { return *view_.get(); }

  TimePlayServices s_;
  platform::DisplayHandle<platform::Group> view_;
  PlayState state_ = PlayState::transitioning;
  std::string timeModeID_;
  int size_ = 4;
  std::string timeLimitKey_;
  double timeLimit_ = 60;
  bool showDares_ = false;
  bool bannerMayShow_ = false;
  double middleY_ = 0;

  int roundSolves_ = 0;
  int roundScore_ = 0;
  bool isNewBest_ = false;
  bool postRewarded_ = false, tweetRewarded_ = false;
  double timeLeft_ = 60;
  double pendingBonus_ = 0;
  int hintPuzzles_ = 0, zapPuzzles_ = 0, timeExtendsUsed_ = 0;
  std::optional<int> lastRoundScore_;
  int consecutiveDifficult_ = 0;
  int linesLimit_ = 0;
  double lastFrameTime_ = 0;
  bool started_ = false;      // the first countdown of the visit has run
  int round_ = 0;             // rounds started this visit
  int resultsRound_ = 0;      // the round whose results were shown last
  int resultsShown_ = 0;      // results shown this visit
  bool indicatorOn_ = false;  // the refill's activity indicator
  std::optional<puzzle::CompressedPuzzle> stored_;
  std::optional<puzzle::Difficulty> difficulty_;

  std::shared_ptr<puzzle::PuzzleBoard> board_;
  std::unique_ptr<economy::BalanceButton> coinButton_;
  std::unique_ptr<TouchesAndLines> counters_;
  platform::DisplayHandle<platform::Group> topBar_, bottomBar_, timePanel_, countdown_, pauseOverlay_,
      results_;
  platform::DisplayHandle<platform::Button> exitButton_, pauseButton_, replayButton_, dareButton_,
      postButton_, tweetButton_, skipButton_, moreGamesButton_;
  std::vector<platform::DisplayHandle<platform::Group>> moreGamesBadges_;
  platform::DisplayHandle<platform::Text> scoreLabel_, scoreText_, timeLabel_, timeText_, ready_, set_, go_;
  static constexpr double kTimePanelRowY = -7;
  int shownScore_ = 0;        // the score the panel shows
  double shownTime_ = 60;     // the seconds the panel shows
  double timeOrigWidth_ = 0;  // the clock's width with its first text
  platform::DisplayHandle<platform::Image> fill_, border_;
  bool isBouncing_ = false;
  double leaderboardWidth_ = 0;
  double fillFraction_ = 1;
  // The results panel's elements in the order they appear.
  platform::DisplayHandle<platform::Text> header_, subheader_, boardHeader_, boardLine1_, boardLine2_;
  platform::DisplayHandle<platform::DisplayObject> topRule_, bottomRule_;
  std::vector<Row> rows_;
  std::map<std::string, platform::DisplayHandle<platform::Button>> boostButtons_;
  std::set<std::string> hiddenBoosts_;
  platform::Subscription clock_;   // the round clock, while a round runs unpaused
  platform::Subscription idle_;    // the idle refill, from the first board reveal to exit
  platform::Subscription system_;  // the suspend handler
};

}  // namespace zarnick::play
