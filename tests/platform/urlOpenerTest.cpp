// The desktop opener hands only web and mail addresses on, each as one argument.
#include "platform/urlOpener.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <thread>

#include "support/testRuntime.hpp"

namespace zarnick::platform {
namespace {

TEST(UrlOpener, OnlyWebAndMailAddressesAreHandedOn) {
  // Covers the scheme in capitals, a missing scheme, a web scheme without its two slashes, and a
  // line break inside an otherwise good address.
  const std::vector<std::pair<std::string, bool>> cases = {
      {"https://zarnick.example/help", true},
      {"HTTP://zarnick.example", true},
      {"mailto:support@zarnick.example?subject=hello", true},
      {"file:///etc/passwd", false},
      {"javascript:alert(1)", false},
      {"zarnick.example/help", false},
      {"https:", false},
      {"https:/one-slash", false},
      {"https://zarnick.example/\nsecond line", false},
      {"", false},
  };
  for (const auto& [url, openable] : cases)
    EXPECT_EQ(isOpenableUrl(url), openable) << url;
}

TEST(UrlOpener, TheAddressReachesTheProgramAsOneUninterpretedArgument) {
  testkit::TestRuntime rt;
  const auto dir = rt.documents();
  const auto out = dir / "argv.txt";
  const auto program = dir / "fake-open";
  {
    std::ofstream script(program);
    script << "#!/bin/sh\nprintf '%s\\n' \"$#\" \"$1\" > '" << out.string() << "'\n";
  }
  std::filesystem::permissions(program, std::filesystem::perms::owner_all);
  DesktopUrlOpener opener(program.string());
  // Blanks, quotes, `&`, `;` and `$( )` all mean something to a shell. Had one read the address,
  // the argument would arrive split or altered, or a file named pwned would appear in the working
  // directory.
  const std::string tricky = "https://zarnick.example/a?b=1&c=$(touch pwned);d='x' \"y\"";
  EXPECT_TRUE(opener.open(tricky));
  // The program runs beside the game: wait (up to 10 s) for both lines it writes.
  std::string count, argument;
  // Waits on `argument` because it is the second line written, so once it is there the count has
  // been written too.
  for (int i = 0; i < 1000 && argument.empty(); ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
    std::ifstream read(out);
    std::getline(read, count);
    std::getline(read, argument);
  }
  EXPECT_EQ(count, "1");
  EXPECT_EQ(argument, tricky);
  EXPECT_FALSE(std::filesystem::exists(std::filesystem::current_path() / "pwned"));

  // The earlier run left its output behind; without removing it, the check below would find that
  // file and blame the refused address.
  std::filesystem::remove(out);
  EXPECT_FALSE(opener.open("file:///etc/passwd"));
  EXPECT_FALSE(std::filesystem::exists(out)) << "a refused address still ran the program";
  // An acceptable address still gives false when the program cannot be started.
  EXPECT_FALSE(DesktopUrlOpener("/no/such/program").open("https://zarnick.example"));
}

}  // namespace
}  // namespace zarnick::platform
