// The offer window's body: rows stacked with their overlap under a heading, texts on their sides, a
// footer line under the last row, and rows that act only while their window is active.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "economy/offerWindow.hpp"
#include "economyKitFixture.hpp"

namespace zarnick::economy {
namespace {

using OfferWindowTest = EconomyKitTest;

TEST_F(OfferWindowTest, RowsStackUnderTheHeadingOverlappingByTwelve) {
  OfferContent content(kit, nullptr);
  content.addLine("a heading", 18, colors.header().normal);
  // Taken before any row is added, since bottom moves down with each line and row.
  const double headingBottom = content.bottom();
  for (const char* name : {"one", "two", "three"}) {
    content.addRow({.name = name, .caption = "a caption", .label = "$0.99"});
  }
  content.addLine("a footer", 16, colors.subheader().normal, 10);

  const double rowHeight = textures.main()->size("button_row").height;
  const auto& rows = content.rows();
  ASSERT_EQ(rows.size(), 3U);
  // A row's y is its centre, so half the height is taken off to get its top edge.
  EXPECT_DOUBLE_EQ(rows[0]->y - rowHeight / 2, headingBottom) << "the first row starts under the heading";
  for (std::size_t i = 1; i < rows.size(); ++i) {
    // The overlap makes each step smaller than a row, so the frames of neighbours cover each other
    // by kRowOverlap.
    EXPECT_DOUBLE_EQ(rows[i]->y - rows[i - 1]->y, rowHeight - OfferContent::kRowOverlap);
  }
  const double lastBottom = rows.back()->y + rowHeight / 2;
  // The footer was added last, so it is the last child of the group.
  const platform::DisplayObject& footer = *content.group()->children().back();
  // The 10 is the gap passed as the last argument of addLine.
  EXPECT_NEAR(footer.y - footer.height() / 2, lastBottom + 10, 1e-9);
  EXPECT_DOUBLE_EQ(content.bottom(), footer.y + footer.height() / 2);
}

TEST_F(OfferWindowTest, ALineWiderThanTheWindowIsShrunkToFit) {
  OfferContent content(kit, nullptr);
  platform::Group& narrow = content.addLine("short", 18, colors.header().normal);
  const double narrowBottom = content.bottom();
  platform::Group& wide = content.addLine("a heading far too long to stand on one line of any window", 18,
                                          colors.header().normal);
  EXPECT_DOUBLE_EQ(narrow.xScale, 1);
  EXPECT_LT(wide.xScale, 1);
  // width() does not include the object's own scale, so the shown width is the product of the two.
  EXPECT_NEAR(wide.width() * wide.xScale, OfferContent::kLineWidth, 1e-9);
  // The content grows by the scaled height; using the unscaled one would leave a gap under a
  // shrunk line.
  EXPECT_NEAR(content.bottom() - narrowBottom, wide.height() * wide.yScale, 1e-9)
      << "the next line goes under the shrunk height";
}

TEST_F(OfferWindowTest, NameAndCaptionStandLeftThePriceRight) {
  OfferContent content(kit, nullptr);
  platform::Button& row =
      content.addRow({.name = "pack of 1,000 coins", .caption = "for hints", .label = "$0.99"});
  // The row's children after its two frames and its own empty label: name, caption, price.
  const auto& parts = row.children();
  ASSERT_GE(parts.size(), 3U);
  // Counted from the end, so the frames and the empty label in front do not affect the indexes.
  const platform::DisplayObject& name = *parts[parts.size() - 3];
  const platform::DisplayObject& caption = *parts[parts.size() - 2];
  const platform::DisplayObject& price = *parts[parts.size() - 1];
  EXPECT_EQ(joinedTexts(name), "pack of 1,000 coins");
  EXPECT_EQ(joinedTexts(price), "$0.99");
  const double halfWidth = textures.main()->size("button_row").width / 2;
  // Positions are relative to the row's centre: its left edge is at -halfWidth and its right edge
  // at halfWidth, and each text is placed by its own centre.
  EXPECT_DOUBLE_EQ(name.x - name.width() / 2, -halfWidth + OfferContent::kRowMargin) << "left-aligned";
  EXPECT_DOUBLE_EQ(caption.x - caption.width() / 2, -halfWidth + OfferContent::kRowMargin);
  EXPECT_DOUBLE_EQ(price.x + price.width() / 2, halfWidth - OfferContent::kRowMargin) << "right-aligned";
  EXPECT_DOUBLE_EQ(price.y, name.y) << "the price is on the name's line";
  EXPECT_GT(caption.y, name.y) << "the caption is under the name";
}

TEST_F(OfferWindowTest, ARowActsOnlyWhileItsWindowIsActive) {
  int released = 0;
  OfferContent content(kit, nullptr);
  content.addRow({.name = "row", .label = "free", .onRelease = [&] { ++released; }});
  auto window = makeOfferWindow(kit, content, "a title");
  window->show();
  // No time has passed since show, so the window is still popping in and the press must be
  // ignored.
  press(*content.rows()[0]);
  EXPECT_EQ(released, 0) << "not while popping in";
  // Lets the pop-in finish, after which the same press counts.
  t.advance(1000);
  ASSERT_TRUE(window->isActive());
  press(*content.rows()[0]);
  EXPECT_EQ(released, 1);
  // Time is not advanced after hide, so the window still exists and is closing when the row is
  // pressed.
  window->hide("external");
  press(*content.rows()[0]);
  EXPECT_EQ(released, 1) << "not while closing";
  EXPECT_NE(joinedTexts(*window).find("a title"), std::string::npos);
}

}  // namespace
}  // namespace zarnick::economy
