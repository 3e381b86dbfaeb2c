// Rich one-line text layout and the logo's tiles and colours.
#include <string>
#include <vector>

#include "kitFixture.hpp"
#include "ui/graphicText.hpp"
#include "ui/logo.hpp"

namespace zarnick::ui {
namespace {

// Follows marked-up text from string to placed sprites, then checks the logo built from the same
// fonts, textures and skins. splitMarkup cuts a string at its ## marks into text and image
// segments, and graphicText.make sets the pieces side by side, centred on x = 0. Expected
// positions are worked out from textWidth(), which measures with the same fonts, so no glyph width
// is fixed here. The Markup tests need only strings and therefore do without the fixture.
class GraphicTextTest : public KitTest {
 protected:
  GraphicText graphicText{fonts, textures, t.runtime().log()};

  std::shared_ptr<platform::Group> line(const std::string& text) {
    return graphicText.make({.text = text, .fillColor = platform::Color{0.2, 0.4, 0.6, 1}});
  }
  double textWidth(const std::string& text) { return platform::newText(fonts, {text})->width(); }
};

// A token made in code reads back as one image with every value it was given.
TEST(Markup, AnInlineImageTokenIsOneImageSegment) {
  // The literals around the token contain no ## marks, so inlineImageToken must supply its own.
  // The spaces beside the token belong to the text segments and must survive the cut.
  const auto segments =
      splitMarkup("x " +
                  inlineImageToken(
                      {.key = "coin", .xScale = 0.4, .yScale = 0.5, .yOffset = -0.05, .widthFactor = 0.625}) +
                  " y");
  ASSERT_EQ(segments.size(), 3U);
  ASSERT_TRUE(segments[1].isImage);
  const Record token = record::decode(segments[1].text);
  EXPECT_EQ(record::text(token, "key"), "coin");
  EXPECT_DOUBLE_EQ(record::number(token, "xScale"), 0.4);
  EXPECT_DOUBLE_EQ(record::number(token, "yScale"), 0.5);
  EXPECT_DOUBLE_EQ(record::number(token, "yOffset"), -0.05);
  EXPECT_DOUBLE_EQ(record::number(token, "widthFactor"), 0.625);
  EXPECT_EQ(segments[2].text, " y");
}

TEST(Markup, SegmentsAreCutAtMarksAndOnlyJsonObjectsAreImages) {
  struct Case {
    std::string text;
    std::vector<std::pair<bool, std::string>> segments;
  };
  // An empty piece is kept at the front, and an empty string still gives one segment, but a
  // closing mark at the very end adds nothing after it. Between marks, a JSON array, a number or a
  // malformed object stays text.
  const std::vector<Case> cases = {
      {"plain", {{false, "plain"}}},
      {"", {{false, ""}}},
      {"a##{\"key\":\"coin\"}##b", {{false, "a"}, {true, "{\"key\":\"coin\"}"}, {false, "b"}}},
      {"a##{\"key\":\"coin\"}", {{false, "a"}, {true, "{\"key\":\"coin\"}"}}},
      {"a##{\"key\":\"coin\"}##", {{false, "a"}, {true, "{\"key\":\"coin\"}"}}},
      {"##{\"key\":\"coin\"}##x", {{false, ""}, {true, "{\"key\":\"coin\"}"}, {false, "x"}}},
      {"a##[1,2]##7##{bad}##b",
       {{false, "a"}, {false, "[1,2]"}, {false, "7"}, {false, "{bad}"}, {false, "b"}}},
  };
  for (const Case& c : cases) {
    const auto segments = splitMarkup(c.text);
    // Stops the test on a wrong count, since the loop below indexes both lists with the same i.
    ASSERT_EQ(segments.size(), c.segments.size()) << c.text;
    for (std::size_t i = 0; i < segments.size(); ++i) {
      EXPECT_EQ(segments[i].isImage, c.segments[i].first) << c.text << " #" << i;
      EXPECT_EQ(segments[i].text, c.segments[i].second) << c.text << " #" << i;
    }
  }
}

TEST_F(GraphicTextTest, PlainTextIsOneRunCentredOnZero) {
  auto g = line("ten coins");
  ASSERT_EQ(g->numChildren(), 1U);
  // With a single run of width w the centre is -w/2 + w/2, hence exactly zero.
  EXPECT_EQ(g->child(0)->x, 0);
  EXPECT_EQ(g->child(0)->y, 0);
  EXPECT_EQ(g->child(0)->kind(), platform::Kind::text);
  EXPECT_EQ(static_cast<platform::Text&>(*g->child(0)).fill, (platform::Color{0.2, 0.4, 0.6, 1}));
}

TEST_F(GraphicTextTest, ATextAndAFullWidthCoinAreCentredTogether) {
  auto g = line("25##{\"key\":\"coin\",\"widthFactor\":1}");
  ASSERT_EQ(g->numChildren(), 2U);
  const double tw = textWidth("25");
  // The unscaled coin is 32 wide. If the text were 20 wide, the total would be 52, with the text
  // centred at -16 and the coin at 10.
  const double total = tw + 32;
  EXPECT_NEAR(g->child(0)->x, -total / 2 + tw / 2, 1e-9);
  EXPECT_NEAR(g->child(1)->x, total / 2 - 16, 1e-9);
  EXPECT_EQ(g->child(1)->kind(), platform::Kind::image);
  // Untinted without "color".
  EXPECT_EQ(static_cast<platform::Image&>(*g->child(1)).fill, platform::Color{});
}

TEST_F(GraphicTextTest, AWidthFactorCutsBothSidesButOnlyTheLastCutCounts) {
  // A scaled width of 40 with widthFactor 0.5: 10 cut on each side.
  const std::string coin = "{\"key\":\"coin\",\"xScale\":1.25,\"yScale\":1.25,\"widthFactor\":0.5}";
  auto alone = line("##" + coin + "##");
  ASSERT_EQ(alone->numChildren(), 2U);  // the empty first run, then the coin
  // A string without marks that is itself a JSON object is taken as an image, so no empty run
  // precedes it.
  auto lone = graphicText.make({.text = coin});
  ASSERT_EQ(lone->numChildren(), 1U);
  // Only the right-hand cut shortens the line here: 40 - 10 = 30 wide, so the left edge is at -15
  // and the image's centre at -15 + 20 = 5.
  EXPECT_NEAR(lone->child(0)->x, 5, 1e-9);
  auto pair = line("ab##" + coin);
  const double tw = textWidth("ab");
  // Text then image overlapping it by 10: occupied width tw + 20, centred.
  EXPECT_NEAR(pair->child(0)->x, -(tw + 20) / 2 + tw / 2, 1e-9);
  // From the text's centre, tw / 2 reaches its right edge, 10 goes back for the left cut, and 20
  // is half the image. With tw = 20 the text sits at -10 and the coin at 10.
  EXPECT_NEAR(pair->child(1)->x, pair->child(0)->x + tw / 2 - 10 + 20, 1e-9);
}

TEST_F(GraphicTextTest, PreAndPostSpaceAndTheVerticalShift) {
  auto g =
      line("a##{\"key\":\"energy\",\"yScale\":0.5,\"yOffset\":-0.05,\"pre\":6,\"post\":4,\"color\":true}##b");
  ASSERT_EQ(g->numChildren(), 3U);
  const double a = textWidth("a"), b = textWidth("b");
  // "pre" and "post" are gaps in content units on either side of the 32 wide image. If a were 10
  // wide and b 8, the total would be 60 and the centres -25, 2 and 26.
  const double total = a + 6 + 32 + 4 + b;
  EXPECT_NEAR(g->child(0)->x, -total / 2 + a / 2, 1e-9);
  EXPECT_NEAR(g->child(1)->x, -total / 2 + a + 6 + 16, 1e-9);
  EXPECT_NEAR(g->child(2)->x, total / 2 - b / 2, 1e-9);
  EXPECT_NEAR(g->child(1)->y, -0.8, 1e-12);  // 5 % of a scaled height of 16
  // "color":true gives the image the fill of the line.
  EXPECT_EQ(static_cast<platform::Image&>(*g->child(1)).fill, (platform::Color{0.2, 0.4, 0.6, 1}));
}

TEST_F(GraphicTextTest, ATokenWithoutAFrameIsSkippedAndLogged) {
  // One token names a frame the atlas lacks and the other has no key at all. Both must vanish
  // without leaving a gap, so a and b are laid out as if they touched.
  auto g = line("a##{\"key\":\"../../etc/passwd\"}##{\"xScale\":2}##b");
  ASSERT_EQ(g->numChildren(), 2U);
  const double a = textWidth("a"), b = textWidth("b");
  EXPECT_NEAR(g->child(0)->x, -(a + b) / 2 + a / 2, 1e-9);
  EXPECT_TRUE(t.log().contains("no atlas frame for the token {\"key\":\"../../etc/passwd\"}"));
  EXPECT_TRUE(t.log().contains("no atlas frame for the token {\"xScale\":2}"));
}

TEST_F(GraphicTextTest, TheLogoCarriesTheDefaultSchemeColoursOnOverlappingTiles) {
  auto logo = newLogo(fonts, textures, skins);
  const auto& tiles = logo->tiles();
  EXPECT_EQ(tiles[0].group->x, -110);
  EXPECT_EQ(tiles[1].group->x, 0);
  EXPECT_EQ(tiles[2].group->x, 110);
  // Right over middle over left.
  EXPECT_EQ(*logo->indexOf(tiles[0].group.get()), 0U);
  EXPECT_EQ(*logo->indexOf(tiles[2].group.get()), 2U);
  struct Expect {
    platform::Color box, word;
  };
  // One row per tile from left to right, box colour first and then the word's colour.
  const Expect expected[] = {{platform::rgb255(0, 160, 0), platform::rgb255(245, 255, 245)},
                             {platform::rgb255(245, 245, 248), platform::rgb255(158, 158, 165)},
                             {platform::rgb255(214, 0, 0), platform::rgb255(253, 217, 217)}};
  for (std::size_t i = 0; i < 3; ++i) {
    // The square is dereferenced next, so a missing one has to end the test here.
    ASSERT_TRUE(tiles[i].square);
    EXPECT_EQ(tiles[i].square->fill, expected[i].box) << i;
    EXPECT_EQ(tiles[i].word->fill, expected[i].word) << i;
    EXPECT_EQ(tiles[i].word->text(), Logo::kWords[i]);
  }
}

TEST_F(GraphicTextTest, TheLogoTakesItsSchemeOrTheActiveOne) {
  const SkinData& night = *skins.getSkinData("night");
  auto fixed = newLogo(fonts, textures, skins, "night");
  // An unknown name falls back to the active scheme and does not stay tied to it: after the switch
  // to "sand" below, color() gives this logo the sand colours.
  auto unknown = newLogo(fonts, textures, skins, "no such scheme");
  auto following = newLogo(fonts, textures, skins);
  EXPECT_EQ(fixed->tiles()[0].square->fill, night.ins.front().box);
  EXPECT_EQ(unknown->tiles()[0].square->fill, skins.getActiveSkinData().ins.front().box);
  skins.setActiveSkin("sand");
  const SkinData& sand = *skins.getSkinData("sand");
  // Nothing changes until color() is called.
  EXPECT_NE(following->tiles()[2].square->fill, sand.outs.front().box);
  following->color();
  // A logo made with a known scheme name keeps that scheme when recoloured, whichever one is
  // active.
  fixed->color();
  unknown->color();
  EXPECT_EQ(following->tiles()[2].square->fill, sand.outs.front().box);
  EXPECT_EQ(following->tiles()[1].word->fill, sand.any.front().label);
  EXPECT_EQ(fixed->tiles()[2].square->fill, night.outs.front().box);
  EXPECT_EQ(unknown->tiles()[2].square->fill, sand.outs.front().box);
}

}  // namespace
}  // namespace zarnick::ui
