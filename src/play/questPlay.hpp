// The quest play scene, `gameplayQuest`: one puzzle of a pack at a time on the board, between a top
// bar (exit, score and rank, coins) and a bottom bar (touches and lines, the hint, zap and clear
// boosts). Within one visit the player retries or plays the next puzzle in place; leaving always goes
// back to the puzzle list through the interstitial scene.
//
// A solve is rated (a star for solving, one for a single touch, one for drawing within the lines
// limit), recorded in the progress and paid at once: the coins for stars newly earned and the energy
// back for three stars are credited when the board reports the solution, so leaving during the
// windows or a celebration loses nothing; the windows only show what was paid. Then, in this order:
// the rank celebration and the promotion window, the solved window, the size-complete window.
//
// The board is inactive from the solution until a retry or the next puzzle: a solved board closed
// with the back key cannot be solved a second time for free.
//
// Sources: questPlay.cpp (set-up, the bars, the lifecycle, the solve), questWindows.cpp (the three
// windows), questBoosts.cpp (hint, zap, clear), celebrations.cpp (the rank choreographies).
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "contracts/ads.hpp"
#include "economy/balanceButton.hpp"
#include "online/shareRequest.hpp"
#include "platform/display.hpp"
#include "platform/scenes.hpp"
#include "platform/scope.hpp"
#include "platform/widgets.hpp"
#include "play/playHud.hpp"
#include "play/selectionServices.hpp"
#include "puzzle/puzzleDisplay.hpp"
#include "ui/kit.hpp"
#include "ui/sceneNames.hpp"
#include "ui/sounds.hpp"

namespace zarnick::play {

struct QuestPlayServices {
  PlayServices play;
  ui::Kit& kit;
  ui::Sounds* sounds = nullptr;
  puzzle::PuzzleDisplay& boards;
  contracts::AdService& ads;
  // The ad policy: whether a type may show at all, and whether it is due now.
  std::function<bool(const std::string& adType)> mayDisplayAd;
  std::function<bool(const std::string& adType)> shouldDisplayAd;
  std::function<void(bool on)> setActivityIndicator;
  std::function<bool()> isEnergyUnlimited;
  // What may follow a solve: the rating prompt (when one is due and the network is up), else an
  // interstitial where the configuration lists this scene. An empty hook is a prompt never due.
  std::function<bool()> isNetworkAvailable;
  std::function<bool()> shouldRequestFeedback;
  std::function<void()> showFeedbackPopup;
  // Sharing an achievement to the social network's feed and as a tweet (empty: the button does
  // nothing), and what the shares name: the game's product name and its download links.
  std::function<void(online::ShareRequest)> showFeedDialog;
  std::function<void(online::ShareRequest)> tweet;
  std::string appName = "zarnick";
  std::string smartURL, smartURLFull;
};

// What the nudge gates read besides the configuration: the boost's and the nudge's counts so far.
struct NudgeCounts {
  bool energyUnlimited = false;
  int numSolved = 0;
  std::int64_t boostUses = 0;     // "Hint Used", "Zap Used" or "Clear Used", in total
  std::int64_t shownSession = 0;  // the nudge's own alert, this play session
  std::int64_t shownTotal = 0;    // and in total
};
// The gates every nudge shares: on, energy not unlimited, enough puzzles solved, the boost used
// fewer than `uses` times, the nudge shown fewer than `session` times this session and `total` times.
[[nodiscard]] bool nudgeGatesOpen(const Record& nudge, const NudgeCounts& counts);

// What one solve earned, kept for the windows.
struct SolveValues {
  int stars = 1;
  int oldBest = 0;
  int newBest = 0;
  int oldScore = 0;
  puzzle::SolveResult result;
  int coinGain = 0;
  double energyRefund = 0;
  int numTouches = 0;
  int numDraws = 0;
};

// A rank's choreography, as data: the board steps by their time from the start, and the finale.
struct CelebrationStep {
  double atMs = 0;
  std::optional<puzzle::CellAnimationRequest> cells;  // none: the whole board turns (master)
  double boardTurn = 0;                               // degrees, with no cell step
  double boardTurnMs = 0;
};
struct Celebration {
  std::vector<CelebrationStep> steps;
  double finaleAtMs = 0;
  double finaleTimeMs = 1000;
  double finaleStrength = 0;
  std::vector<double> ringRadii;
  bool textLines = false;  // "immortal": the board leaves and six lines of text follow
};
// The choreography of a rank; none for "beginner" and for a name that is no rank.
[[nodiscard]] std::optional<Celebration> celebrationFor(const std::string& rank, double frameMs);
// The six lines of the highest rank, 5 s apart from 500 ms; onComplete at 30500 ms.
inline constexpr double kTextLineFirstMs = 500, kTextLineEveryMs = 5000;

class QuestPlayScene : public platform::Scene {
 public:
  static constexpr const char* kName = ui::scenes::gameplayQuest;
  static constexpr double kEnterAtMs = 1214;
  static constexpr double kSolvedWindowDelayMs = 500;
  static constexpr double kFeedbackDelayMs = 600;
  static constexpr double kBannerCloseDelayMs = 500, kInterstitialDelayMs = 1000, kBannerBackDelayMs = 2000;

  enum class PlayState { transitioning, playing, solved, ad };

  explicit QuestPlayScene(QuestPlayServices services);

  void create(platform::Group& view, const Record& params) override;
  void willEnter(const Record& params) override;
  void enter(const Record& params) override;
  void exit(const Record& params) override;

  // The visit's state, for tests and scripts.
  [[nodiscard]] PlayState playState() const { return state_; }
  [[nodiscard]] const std::string& packID() const { return packID_; }
  [[nodiscard]] int puzzleNum() const { return puzzleNum_; }
  [[nodiscard]] int size() const { return size_; }
  [[nodiscard]] int linesLimit() const { return linesLimit_; }
  [[nodiscard]] puzzle::PuzzleBoard* board() const { return board_.get(); }
  [[nodiscard]] const std::optional<SolveValues>& lastSolve() const { return solve_; }
  [[nodiscard]] ui::WindowObject* openWindow() const { return window_.get(); }
  [[nodiscard]] platform::Button* exitButton() const { return exitButton_.get(); }
  [[nodiscard]] platform::Button* hintButton() const { return hintButton_.get(); }
  [[nodiscard]] platform::Button* zapButton() const { return zapButton_.get(); }
  [[nodiscard]] platform::Button* clearButton() const { return clearButton_.get(); }
  [[nodiscard]] std::string touchesShown() const;
  [[nodiscard]] std::string linesShown() const;
  [[nodiscard]] std::string scoreShown() const;
  [[nodiscard]] const platform::Text* scoreText() const { return scoreText_.get(); }
  [[nodiscard]] const platform::Text* scoreLabel() const { return scoreLabel_.get(); }
  [[nodiscard]] const platform::Text* rankText() const { return rankText_.get(); }
  [[nodiscard]] const platform::DisplayObject* coinButton() const;
  [[nodiscard]] const platform::Image* progressFill() const { return fill_.get(); }
  [[nodiscard]] int titleStarsShown() const;
  [[nodiscard]] bool isCelebrating() const { return celebrating_; }

  // The operations the solve flow, the windows and the boosts share.
  void leaveToPuzzleList();
  void showPuzzle();
  void playNextPuzzle();
  void retryPuzzle();
  void setBoardMode(const std::string& mode);
  void celebratePromotion(const std::function<void()>& onComplete);

  // Rates a solve: 1 star, + 1 for at most one touch, + 1 for at most linesLimit lines.
  [[nodiscard]] static int rateSolve(int numTouches, int numDraws, int linesLimit);
  // The solve event's parameters from the board's counters (a solve with no drawn line has 0 for
  // the ratios over draws).
  [[nodiscard]] static Record solveParams(const puzzle::BoardEvent& event, bool previouslySolved, int stars);

 private:
  // Set-up.
  void buildTopBar(platform::Group& view);
  void buildBottomBar(platform::Group& view);
  void buildScorePanel(platform::Group& bar);
  void loadPuzzle();
  void placeBoard();
  void mergeAnalytics();
  void dispatchDisplayed();
  void resetTitle();
  void setStars();
  void updateCounters(bool animate);
  void updateScore();
  [[nodiscard]] std::string percentLine() const;
  [[nodiscard]] double fillX(double scale) const;
  void setScoreFontSize();
  [[nodiscard]] double scoreRowWidth() const;
  [[nodiscard]] double scoreRoom() const;
  void placeScorePanel(bool transition);
  void onBoardEvent(const puzzle::BoardEvent& event);
  void onExit();
  [[nodiscard]] double cost(int size) const;
  [[nodiscard]] platform::Group& view() const { return *view_.get(); }
  [[nodiscard]] platform::Timers& timers() const { return s_.kit.stage.runtime().timers(); }
  void playSound(const std::string& name) const;
  void gameplay(const std::string& topic, const std::string& event, Record params = Record::object(),
                const std::string& details = "");

  // The solve.
  void onStarted();
  void onSolution(const puzzle::BoardEvent& event);
  // The rating prompt or the interstitial, when nothing else followed the solve.
  void followUp();
  void showBannerAfterAd();

  // The windows (questWindows.cpp).
  void showSolvedWindow();
  void showSizeCompleteWindow();
  void showPromotionWindow();
  void showCelebrationWindow(bool promotion);
  // A post or a tweet of the achievement; a first share of it pays the configured reward once.
  void share(bool tweet, bool promotion, const std::string& rank);

  // The boosts (questBoosts.cpp).
  void buildBoosts(platform::Group& bar, double y);
  void tapHint();
  void tapZap();
  void tapClear();
  void toggleZap();
  void onZapped();
  void boostEvents(const std::string& topic, const puzzle::BoardStats& stats);
  void confirmBoost(const std::string& title, const std::string& message, const std::string& label,
                    const std::string& element, double pauseMs, std::function<void()> apply);
  // Runs the boost's nudge when its gates and the caller's own tests hold.
  void nudge(const std::string& boost, bool ownTestsHold);
  [[nodiscard]] double coins() const;
  [[nodiscard]] double price(const std::string& boost) const;

  QuestPlayServices s_;
  platform::DisplayHandle<platform::Group> view_;
  PlayState state_ = PlayState::transitioning;
  std::string packID_;
  int puzzleNum_ = 1;
  int size_ = 4;
  int linesLimit_ = 0;
  bool bannerMayShow_ = false;
  std::shared_ptr<puzzle::PuzzleBoard> board_;
  std::unique_ptr<economy::BalanceButton> coinButton_;
  platform::DisplayHandle<platform::Group> topBar_, bottomBar_, title_, celebrationText_;
  platform::DisplayHandle<platform::Button> exitButton_, hintButton_, zapButton_, clearButton_;
  platform::DisplayHandle<platform::Text> scoreLabel_, scoreText_, rankLabel_, rankText_, percentText_,
      titleText_;
  platform::DisplayHandle<platform::Image> fill_;
  std::vector<platform::DisplayHandle<platform::Image>> titleStars_;
  std::unique_ptr<TouchesAndLines> counters_;
  int rememberedScore_ = 0;
  // The score row keeps this far from the buttons beside it; its values' font size goes no lower.
  static constexpr double kScoreMargin = 4, kScoreMinFontSize = 12;
  std::string rememberedRank_, rememberedPercent_;
  ui::TweenHandle fillTween_;
  std::optional<SolveValues> solve_;
  bool sizeCompletePending_ = false;
  bool celebrating_ = false;
  platform::DisplayHandle<ui::WindowObject> window_;
  double boardX_ = 0, boardY_ = 0;
  platform::Scope claims_;  // last member: the claimed bonuses' ad reports end with the scene
};

}  // namespace zarnick::play
