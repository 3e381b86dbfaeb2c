/*
 * Hands argument lists to parseOptions and checks the two things it returns, the filled options
 * and an error text that is empty when the arguments were accepted. One long command line covers
 * the values, an empty one the defaults, and a table of bad ones the messages. The last test
 * searches the help text for the flags. Nothing here starts the game, so the tests share no state
 * and can run in any order.
 */
#include "app/options.hpp"

#include <gtest/gtest.h>

namespace zarnick::app {
namespace {

TEST(Options, FlagsAndValues) {
  // The list holds the arguments without the program's name. --headless takes no value, so the
  // --screenshot that follows it must be read as the next flag and not as its value.
  const auto r = parseOptions({"--frames",
                               "12",
                               "--documents",
                               "/tmp/d",
                               "--device",
                               "ipad-768x1024",
                               "--environment",
                               "device",
                               "--server",
                               "http://127.0.0.1:9",
                               "--headless",
                               "--screenshot",
                               "shot.png",
                               "--scene",
                               "kitGallery",
                               "--input",
                               "play.input",
                               "--connectivity",
                               "127.0.0.1:8080",
                               "--scene-params",
                               R"({"packID": "p_2", "puzzleNum": 30})",
                               "--backend",
                               "http://127.0.0.1:1337/",
                               "--ad-server",
                               "http://127.0.0.1:8766/",
                               "--social",
                               "http://127.0.0.1:8767//"});
  // Stops here on a parse error, since the fields below would then mean nothing.
  ASSERT_EQ(r.error, "");
  EXPECT_EQ(r.options.frames, 12);
  EXPECT_EQ(r.options.documents, "/tmp/d");
  EXPECT_EQ(r.options.device, "ipad-768x1024");
  EXPECT_EQ(r.options.environment, "device");
  EXPECT_EQ(r.options.server, "http://127.0.0.1:9");
  EXPECT_TRUE(r.options.headless);
  EXPECT_EQ(r.options.screenshot, "shot.png");
  EXPECT_EQ(r.options.scene, "kitGallery");
  EXPECT_EQ(r.options.input, "play.input");
  // One HOST:PORT argument fills two fields, the port as a number.
  EXPECT_EQ(r.options.connectivityHost, "127.0.0.1");
  EXPECT_EQ(r.options.connectivityPort, 8080);
  // The JSON text is compared as a decoded record, so 30 has to arrive as a number and not as the
  // text "30".
  EXPECT_EQ(r.options.sceneParams, (Record{{"packID", "p_2"}, {"puzzleNum", 30}}));
  EXPECT_EQ(r.options.backend, "http://127.0.0.1:1337") << "the client adds \"/1\" itself";
  EXPECT_EQ(r.options.adServer, "http://127.0.0.1:8766");
  // Slashes at the end are dropped however many there are: two here, one for the backend and the
  // ad server above.
  EXPECT_EQ(r.options.social, "http://127.0.0.1:8767");
}

TEST(Options, Defaults) {
  const auto r = parseOptions({});
  EXPECT_EQ(r.error, "");
  EXPECT_FALSE(r.options.frames);
  EXPECT_EQ(r.options.device, "iphone-640x1136");
  EXPECT_EQ(r.options.environment, "simulator");
}

TEST(Options, MistakesAreExplained) {
  // Only a fragment of each message is compared, so the wording around it may change freely.
  struct Case {
    std::vector<std::string> args;
    const char* fragment;
  };
  // A flag at the end of the list and a flag with an empty value are different mistakes: --scene
  // alone "needs a value", while --scene with "" "needs a scene name". Numbers must be used up
  // whole, so 5x and 80x fail although they begin with digits. Ports run from 1 to 65535, which is
  // why 0 and 65536 stand just outside each end. A JSON array is refused even though it is valid
  // JSON, because scene parameters need names.
  for (const Case& c : {Case{{"--frames"}, "needs a value"},
                        Case{{"--frames", "ten"}, "whole number"},
                        Case{{"--frames", "-3"}, "whole number"},
                        Case{{"--frames", "5x"}, "whole number"},
                        Case{{"--environment", "phone"}, "simulator or device"},
                        Case{{"--fly"}, "unknown option"},
                        Case{{"--documents", ""}, "--documents needs a folder"},
                        Case{{"--screenshot", ""}, "needs a file name"},
                        Case{{"--scene"}, "needs a value"},
                        Case{{"--scene", ""}, "needs a scene name"},
                        Case{{"--input", ""}, "--input needs a file name"},
                        Case{{"--connectivity", "localhost"}, "HOST:PORT"},
                        Case{{"--connectivity", ":80"}, "HOST:PORT"},
                        Case{{"--connectivity", "localhost:0"}, "HOST:PORT"},
                        Case{{"--connectivity", "localhost:65536"}, "HOST:PORT"},
                        Case{{"--connectivity", "localhost:80x"}, "HOST:PORT"},
                        Case{{"--scene-params", "[1, 2]"}, "needs a JSON object"},
                        Case{{"--scene-params", "{\"packID\": "}, "needs a JSON object"},
                        Case{{"--backend", "127.0.0.1:1337"}, "http or https"},
                        Case{{"--backend", ""}, "http or https"},
                        Case{{"--ad-server", "127.0.0.1:8766"}, "http or https"},
                        Case{{"--social", "ftp://127.0.0.1"}, "--social needs an http or https address"}}) {
    const auto r = parseOptions(c.args);
    // A mistake that was wrongly accepted fails here too, because the fragment can't be found in
    // an empty error.
    EXPECT_NE(r.error.find(c.fragment), std::string::npos) << r.error;
  }
}

TEST(Options, HelpNamesEveryFlag) {
  const auto help = helpText();
  // The names are written out by hand, so a new flag is checked only once it is added here.
  for (const char* flag : {"--help", "--version", "--frames", "--documents", "--device", "--environment",
                           "--server", "--connectivity", "--backend", "--ad-server", "--social", "--scene",
                           "--scene-params", "--input", "--headless", "--screenshot"}) {
    EXPECT_NE(help.find(flag), std::string::npos) << flag;
  }
}

}  // namespace
}  // namespace zarnick::app
