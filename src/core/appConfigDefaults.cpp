/*
 * Holds the built-in configuration as one JSON text and turns it into a record.
 * appConfigDefaults() decodes that text, writes the caller's mail address into the result and
 * hands it over by value. AppConfig takes such a record as its defaults, where it does two jobs:
 * it supplies the fallback values, and the kinds of its values decide which downloaded values are
 * accepted. Changing a value from a number to a text here therefore also changes what a server
 * document may send for that key.
 */
#include "core/appConfigDefaults.hpp"

#include <string>

namespace zarnick::core {

// Every tunable number and text of the game, as shipped. Lists that readers test membership of
// (interstitial scenes, sampling criteria) are lists even when they hold one entry.
std::string_view appConfigDefaultsText() {
  // A list here is a model as well as a fallback: AppConfig checks downloaded elements against its
  // first element only. With coins.packsOffered as below, a downloaded [500, "x"] reads as [500],
  // because the model is the number 1000. A downloaded notifications element holding just "on"
  // stays without "time" and "prompt", so readers of lists must cope with missing keys. Emptying a
  // list here would switch the element check off, and a single text sent for
  // ads.interstitials.scenes would then be rejected in favour of the default instead of reading as
  // a one-element list.
  static constexpr char kText[] = R"json({
  "updateFrequency": 3600,
  "showLikeButton": 25,
  "pointsToUnlockTimeMode": 200,
  "syncFailCount": 10,
  "feedback": {
    "location": "gameplay",
    "initial": {
      "test": {"numSessions": 2, "totalTime": 900, "sessionTime": 160, "totalSolves": 33, "sessionSolves": 10},
      "popup": {
        "gate": {"prompt": "Feedback", "message": "Are you enjoying zarnick?", "yes": "Yes", "no": "No"},
        "rate": {
          "prompt": "Glad to Hear It!",
          "message": "Would you mind taking a moment to rate the game on <store>?  Either way, thanks for playing!",
          "rate": "Rate the Game",
          "reminder": "Remind Me Later",
          "never": "No Thanks"
        }
      }
    },
    "version": {
      "test": {"numSessions": 2, "totalTime": 900, "sessionTime": 160, "totalSolves": 33, "sessionSolves": 10},
      "popup": {
        "gate": {"prompt": "Feedback", "message": "Are you enjoying this version of zarnick?", "yes": "Yes", "no": "No"},
        "rate": {
          "prompt": "Glad to Hear It!",
          "message": "Would you mind taking a moment to rate this version on <store>?  Either way, thanks for playing!",
          "rate": "Rate the Game",
          "reminder": "Remind Me Later",
          "never": "No Thanks"
        }
      }
    },
    "reminder": {
      "test": {"timeSince": 86400, "sessionSolves": 10},
      "popup": {
        "rate": {
          "prompt": "Thanks for Playing!",
          "message": "If you're enjoying the game, would you take a moment to rate us on <store>?",
          "rate": "Rate the Game",
          "reminder": "Remind Me Later",
          "never": "No Thanks"
        }
      }
    },
    "email": {
      "prompt": "Sorry to Hear That",
      "message": "Would you like to email us how we can make the game better?  We would love to hear your suggestions!",
      "yes": "Send Email",
      "no": "Skip",
      "address": "",
      "subject": "Feedback on zarnick",
      "body": ""
    }
  },
  "flurry": {
    "events": {
      "rules": [
        {
          "pattern": ".*Puzzle Solved",
          "include": true,
          "params": ["Puzzle ID", "Puzzle Size", "Previously Solved", "Tries Spent on Puzzle",
                     "Touches Used on Puzzle", "Hints Used on Puzzle", "Zaps Used on Puzzle",
                     "Time Spent on Puzzle Range", "Draws Used / Solution Length", "Stars Earned on Puzzle"]
        }
      ]
    }
  },
  "mixpanel": {
    "events": {
      "on": false,
      "frequency": 0,
      "rules": [{"percent": 100, "pattern": "Sample.*", "all": false, "criteria": ["Key = Value"]}]
    },
    "profileEdits": {
      "on": false,
      "frequency": 300,
      "rules": [{"percent": 100, "pattern": "Sample.*", "all": false, "criteria": ["Key = Value"]}]
    }
  },
  "notifications": [
    {"on": false, "time": 259200, "prompt": "We haven't seen you in a while.  Come on back and solve some puzzles!"},
    {"on": false, "time": 864000, "prompt": "We haven't seen you in a while.  Come on back and solve some puzzles!"}
  ],
  "invites": {
    "title": "Invite your friends to play",
    "message": "zarnick is a great free puzzle game - are you 'in' or are you 'out'?",
    "maxPerFriend": 2
  },
  "coins": {
    "initial": 200,
    "packsOffered": [1000, 5000, 25000],
    "offerFreeCoins": {"iOS": false, "Android": false},
    "rewards": {"invite": 0, "dare": 0, "beat": 0, "post": 0, "tweet": 0, "progress": 50}
  },
  "energy": {
    "initial": 5,
    "initialMax": 5,
    "numFreeRefills": 1,
    "notification": {"on": false, "min": 600, "prompt": "Your energy is now full!"},
    "costs": {"questPlay": [1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1], "timePlay": 1},
    "rewards": {"questPlay": [1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1], "ad": 3},
    "accrual": {"num": 1, "seconds": 600}
  },
  "boosts": {
    "hint": {
      "price": 100,
      "maxPuzzlesPerTimeTrialRound": 5,
      "nudge": {"on": false, "uses": 5, "solves": 15, "session": 1, "total": 3}
    },
    "zap": {
      "price": 50,
      "maxPuzzlesPerTimeTrialRound": 5,
      "nudge": {"on": false, "uses": 5, "solves": 15, "session": 1, "total": 3}
    },
    "clear": {
      "price": 50,
      "nudge": {"on": false, "uses": 2, "solves": 15, "session": 1, "total": 3, "touches": 5, "drawFactor": 1.5}
    },
    "timeExtend": {"price": 300, "seconds": 10, "maxPerTimeTrialRound": 1}
  },
  "cache": {"maxRefillTime": {"loading": 3, "playing": 0.3}},
  "leaderboard": {
    "expirationTime": 604800,
    "expirationText": "this week",
    "qualificationScore": 0,
    "downloadThrottle": 3600,
    "hash": "hash1"
  },
  "iap": {"timeout": 30},
  "dares": {"expirationTime": 1209600},
  "calibration": {
    "w": {"m": 4, "e": 1},
    "e": {"m": 200, "e": 0.1},
    "s": {"m": 200, "e": 0.1},
    "p": {"m": 50, "e": 0.5},
    "c": {"m": 1, "e": 0.95}
  },
  "ads": {
    "purchaseDisablesAds": true,
    "interstitials": {"scenes": ["interstitialScene"]}
  },
  "ui": {
    "onboarding": {"canSkipSkinsImmediately": true, "canTapSameSkin": true},
    "puzzleSolvedWindow": {"tapToFinish": true, "fasterButtons": 3},
    "energyWindow": {
      "reason": {
        "button": {"title": "get more energy", "delayCloseButton": false},
        "other": {"title": "you have no energy", "delayCloseButton": true, "delay": 4000}
      },
      "ad": {"name": "get +<reward><icon> free!", "caption": "watch a short ad to the end", "label": "$0.00", "pulse": true}
    }
  }
})json";
  // The array has static storage, so the returned view stays valid for the rest of the program.
  // The view's length is counted up to the array's terminating zero and leaves that zero out.
  return kText;
}

// Each call decodes the text again and returns a separate record, so AppConfig can write "version"
// into its own defaults without changing another caller's. The address has to be passed in here,
// because AppConfig takes its defaults by value and only gives them out read-only.
Record appConfigDefaults(std::string_view emailAddress) {
  Record defaults = record::decode(appConfigDefaultsText());
  // feedback.email is already a section in the text, so this replaces one key and leaves its
  // prompt, message and subject alone. The key names must match the text letter for letter. The
  // std::string copies the characters, so the record does not depend on the caller's buffer.
  defaults["feedback"]["email"]["address"] = std::string(emailAddress);
  return defaults;
}

}  // namespace zarnick::core
