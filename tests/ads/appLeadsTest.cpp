// The AppLeads page fragment: the options the network's web script reads, per view, and nothing
// outside text can break out of.
#include "ads/appLeads.hpp"

#include <gtest/gtest.h>

namespace zarnick::ads {
namespace {

// A complete, valid page for the given view. The tests below change single fields from here, so a
// difference in the result comes from that field.
AppLeadsPage page(const std::string& view) {
  return {.view = view,
          .appID = "4711",
          .showMultiAd = true,
          .advertisingIdentifier = "6D92078A-8246",
          .isiOS = true,
          .scriptHost = "http://127.0.0.1:8766",
          .scheme = "zarnickdev"};
}

bool has(const std::string& text, const std::string& part) {
  return text.find(part) != std::string::npos;
}

TEST(AppLeads, EachViewSetsItsPageAndExitButton) {
  const struct {
    const char* view;
    bool newPage, exitBtn;
  } cases[] = {{"300x50", true, false}, {"300x250", false, false}, {"singleoffer", false, true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.view);
    const auto fragment = appLeadsFragment(page(c.view));
    ASSERT_TRUE(fragment);
    EXPECT_TRUE(has(*fragment, std::string("view: \"") + c.view + "\""));
    EXPECT_TRUE(has(*fragment, std::string("newPage: ") + (c.newPage ? "true" : "false")));
    EXPECT_TRUE(has(*fragment, std::string("exitBtn: ") + (c.exitBtn ? "true" : "false")));
    // The app ID is written bare, as a number, and the comma shows that nothing follows it; the
    // view and the identifier stand in quotes.
    EXPECT_TRUE(has(*fragment, "pid: 4711,"));
    EXPECT_TRUE(has(*fragment, "showMultiAd: true"));
    EXPECT_TRUE(has(*fragment, "IDFA: \"6D92078A-8246\""));
    EXPECT_TRUE(has(*fragment, R"(window.location = "zarnickdev://nofill")"));
    EXPECT_TRUE(has(*fragment, R"(src="http://127.0.0.1:8766/html-sdk/mobilewebAds.js")"));
  }
}

TEST(AppLeads, AnAppIdThatIsNoWholeNumberMakesNoPageAndTextStaysText) {
  AppLeadsPage bad = page("300x50");
  // Since the ID goes into the script without quotes, other text there would run as code. The
  // fragment is refused as a whole, and so is one with an empty ID.
  bad.appID = "1; alert(1)";
  EXPECT_FALSE(appLeadsFragment(bad));
  bad.appID = "";
  EXPECT_FALSE(appLeadsFragment(bad));

  AppLeadsPage android = page("300x50");
  android.isiOS = false;
  android.advertisingIdentifier = "id\"}; steal(); //";
  const auto fragment = appLeadsFragment(android);
  ASSERT_TRUE(fragment);
  // The quote inside the identifier is escaped with a backslash, so the brace and the call after
  // it stay part of the string. With isiOS false the key changes from IDFA to AndroidID.
  EXPECT_TRUE(has(*fragment, R"(AndroidID: "id\"}; steal(); //")"));
  EXPECT_FALSE(has(*fragment, "IDFA"));
}

}  // namespace
}  // namespace zarnick::ads
