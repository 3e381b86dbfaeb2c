// The input script of --input: what a line means, which lines are refused, and the replay.
#include "app/inputScript.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "../platform/displayFixture.hpp"

namespace zarnick::app {
namespace {

TEST(InputScript, LinesAreEventsAndCommentsAndBlanksAreSkipped) {
  const auto parsed = parseInputScript(
      "# a comment\n"
      "\n"
      "  0 down 10 20.5   # finger down\n"
      "16.5 move 11 -3\n"
      "16.5 up 11 -3\n"
      "900 key back\r\n");
  ASSERT_EQ(parsed.error, "");
  ASSERT_EQ(parsed.events.size(), 4U);
  EXPECT_EQ(parsed.events[0].kind, InputEvent::Kind::down);
  EXPECT_EQ(parsed.events[0].y, 20.5);
  EXPECT_EQ(parsed.events[0].line, 3);
  EXPECT_EQ(parsed.events[1].ms, 16.5);
  EXPECT_EQ(parsed.events[1].y, -3);
  EXPECT_EQ(parsed.events[2].kind, InputEvent::Kind::up);
  EXPECT_EQ(parsed.events[3].kind, InputEvent::Kind::key);
  EXPECT_EQ(parsed.events[3].key, "back");
  EXPECT_EQ(parsed.events[3].ms, 900);
}

TEST(InputScript, AMalformedLineIsNamed) {
  struct Case {
    std::string text;
    std::string error;
  };
  const std::vector<Case> cases = {
      {"10 down 1 2\nten down 1 2\n", "line 2: the time is not a number"},
      {"-5 down 1 2\n", "line 1: the time is not a number"},
      {"20 down 1 2\n10 up 1 2\n", "line 2: the time goes backwards"},
      {"5\n", "line 1: no event after the time"},
      {"5 tap 1 2\n", "line 1: unknown event \"tap\""},
      {"5 down 1\n", "line 1: a touch event is \"MS down X Y\""},
      {"5 move 1 2 3\n", "line 1: a touch event is \"MS move X Y\""},
      {"5 up x 2\n", "line 1: a touch event"},
      {"5 down nan 2\n", "line 1: a touch event"},
      {"5 key\n", "line 1: a key event is \"MS key NAME\""},
      {"5 key back now\n", "line 1: a key event"},
  };
  for (const Case& c : cases) {
    const auto parsed = parseInputScript(c.text);
    // A bad line discards the good ones before it too: "10 down 1 2" in the first case leaves no
    // event.
    EXPECT_TRUE(parsed.events.empty()) << c.text;
    // rfind with position 0 matches at the start only, so a case may give just the beginning of
    // its message.
    EXPECT_EQ(parsed.error.rfind(c.error, 0), 0U) << c.text << " gave " << parsed.error;
  }
}

// However long the bad line, the error quotes only its start.
TEST(InputScript, AnErrorQuotesAtMostTheStartOfTheLine) {
  // 1 << 20 makes 1048576 digits, used in turn as part of a time, as an event name and as a key
  // name. manyWords instead makes the line long through 100000 short words.
  const std::string huge(1 << 20, '7');
  std::string manyWords;
  for (int i = 0; i < 100000; ++i) {
    manyWords += " 1";
  }
  struct Case {
    std::string text;
    std::string error;
  };
  const std::vector<Case> cases = {
      {"10 down 1 2\n" + huge + "x down 1 2\n", "line 2: the time is not a number"},
      {"5 " + huge + "\n",
       "line 1: unknown event \"" + huge.substr(0, InputScriptParse::kQuotedChars) + "\"..."},
      {"5 down" + manyWords + "\n", "line 1: a touch event is \"MS down X Y\""},
      {"5 key " + huge + " " + huge + "\n", "line 1: a key event"},
  };
  for (const Case& c : cases) {
    const auto parsed = parseInputScript(c.text);
    EXPECT_TRUE(parsed.events.empty());
    EXPECT_EQ(parsed.error.rfind(c.error, 0), 0U) << parsed.error.substr(0, 200);
    EXPECT_LT(parsed.error.size(), 300U);
    // A shortened quotation ends in its closing quote and three dots, four characters in all.
    EXPECT_EQ(parsed.error.substr(parsed.error.size() - 4), "\"...");
  }
  // A short line is quoted whole.
  EXPECT_EQ(parseInputScript("5 tap 1 2\n").error,
            "line 1: unknown event \"tap\" (down, move, up or key): \"5 tap 1 2\"");
}

class InputReplay : public platform::StageTest {};

TEST_F(InputReplay, EventsArriveWhenDueThroughTheStageAndTheKeyEvents) {
  std::vector<std::string> seen;
  // The pad spans 0 to 100 both ways around its position, so the touches at x 10 and 30 fall on
  // it.
  auto pad = stage.sceneLayer().insert(platform::newRect(100, 100));
  pad->x = pad->y = 50;
  pad->addTouchListener([&](const platform::TouchEvent& e) {
    seen.push_back(std::string(platform::phaseName(e.phase)) + " " + std::to_string(int(e.x)));
    return true;
  });
  auto keys = t.bus().on("key", [&](const Record& e) {
    seen.push_back(e["keyName"].get<std::string>() + " " + e["phase"].get<std::string>());
    return true;
  });
  InputScript script(parseInputScript("0 down 10 10\n20 move 30 10\n20 up 30 10\n50 key back\n").events);
  // The first argument is the time since the start, not a step: 19.9 and 49 taken as steps would
  // add up to 68.9 and release the key event due at 50. An event whose time equals the argument is
  // delivered, as the one at 0 shows.
  script.deliver(0, stage, t.runtime());
  EXPECT_EQ(seen, (std::vector<std::string>{"began 10"}));
  script.deliver(19.9, stage, t.runtime());
  EXPECT_EQ(seen.size(), 1U);
  script.deliver(49, stage, t.runtime());
  EXPECT_FALSE(script.done());
  script.deliver(1000, stage, t.runtime());
  // The two events due at 20 arrive in script order, and the single key line yields both a down
  // and an up.
  EXPECT_EQ(seen, (std::vector<std::string>{"began 10", "moved 30", "ended 30", "back down", "back up"}));
  EXPECT_TRUE(script.done());
}

}  // namespace
}  // namespace zarnick::app
