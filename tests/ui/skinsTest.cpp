/*
 * Checks colour schemes at three levels: the Skins object that picks and stores the active one,
 * the Colors reader on top of it, and the built-in colour values themselves. The fixture tests run
 * on settings backed by real files, so a choice can be followed from setActiveSkin to the stored
 * "skin" value. The table tests hand their own lists of schemes to the constructor. The vision
 * tests need no settings: they convert sRGB colours to CIELAB as a red-green blind eye would see
 * them and measure distances, with a separate test for the simulation itself.
 */
#include "ui/skins.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "ui/colors.hpp"
#include "uiFixture.hpp"

namespace zarnick::ui {
namespace {

using platform::rgb255;

// GoogleTest builds a new fixture for each test, so a scheme chosen in one test does not carry
// over to the next through the members.
class SkinsTest : public ::testing::Test {
 protected:
  testkit::SettingsHarness h;
  // Must stay below h: members are built in declaration order, and this one is constructed from
  // h.settings.
  Skins skins{h.settings};
};

TEST_F(SkinsTest, DefaultIsActiveAndHoldsTheClassicColours) {
  EXPECT_EQ(skins.getActiveSkin(), "default");
  const SkinData& s = skins.getActiveSkinData();
  EXPECT_EQ(s.index, 1);
  EXPECT_EQ(s.name, "classic");
  // One row per colour role; the role text serves as the failure message, since the colour values
  // alone would not tell which row went wrong.
  struct Case {
    const char* role;
    Color actual;
    Color expected;
  };
  // Role texts count cell variants from 1 while the vectors count from 0, so "ins[1].box" reads
  // s.ins.at(0).box. The part called "default" in a role is the member normal, because default is
  // a C++ keyword.
  const std::vector<Case> cases = {
      {"bkg", s.bkg, rgb255(251, 251, 251)},
      {"loop", s.loop, rgb255(128, 128, 128)},
      {"winMessage", s.winMessage, rgb255(255, 139, 15)},
      {"alert.light.bkg", s.alert.light.bkg, rgb255(215, 215, 215)},
      {"alert.light.border", s.alert.light.border, rgb255(180, 180, 180)},
      {"alert.light.label", s.alert.light.label, rgb255(23, 23, 23)},
      {"alert.dark.bkg", s.alert.dark.bkg, rgb255(48, 48, 48)},
      {"alert.dark.border", s.alert.dark.border, rgb255(90, 90, 90)},
      {"alert.dark.label", s.alert.dark.label, rgb255(246, 246, 246)},
      {"badge.bkg", s.badge.bkg, rgb255(214, 0, 0)},
      {"badge.label", s.badge.label, rgb255(253, 253, 253)},
      {"progressBorder", s.progressBorder, rgb255(23, 23, 23)},
      {"progressFill", s.progressFill, rgb255(255, 139, 15)},
      {"ins[1].box", s.ins.at(0).box, rgb255(0, 160, 0)},
      {"ins[1].label", s.ins.at(0).label, rgb255(245, 255, 245)},
      {"ins[2].box", s.ins.at(1).box, rgb255(240, 119, 0)},
      {"ins[2].label", s.ins.at(1).label, rgb255(255, 239, 231)},
      {"outs[1].box", s.outs.at(0).box, rgb255(214, 0, 0)},
      {"outs[1].label", s.outs.at(0).label, rgb255(253, 217, 217)},
      {"outs[2].box", s.outs.at(1).box, rgb255(84, 84, 254)},
      {"outs[2].label", s.outs.at(1).label, rgb255(234, 234, 255)},
      {"any[1].box", s.any.at(0).box, rgb255(245, 245, 248)},
      {"any[1].label", s.any.at(0).label, rgb255(158, 158, 165)},
      {"any[2].box", s.any.at(1).box, rgb255(244, 241, 0)},
      {"any[2].label", s.any.at(1).label, rgb255(255, 255, 255)},
      {"header.default", s.header.normal, rgb255(23, 23, 23)},
      {"header.over", s.header.over, rgb255(128, 128, 128)},
      {"subheader.default", s.subheader.normal, rgb255(128, 128, 128)},
      {"subheader.over", s.subheader.over, rgb255(64, 64, 64)},
      {"highlight.default", s.highlight.normal, rgb255(220, 96, 96)},
      {"squareButton.bkg.default", s.squareButton.bkg.normal, rgb255(232, 232, 232)},
      {"squareButton.bkg.over", s.squareButton.bkg.over, rgb255(215, 215, 215)},
      {"squareButton.label.default", s.squareButton.label.normal, rgb255(77, 77, 77)},
      {"squareButton.label.over", s.squareButton.label.over, rgb255(128, 128, 128)},
      {"squareButton.label.faded", s.squareButton.label.faded, rgb255(192, 192, 192)},
      {"squareButton.sublabel.default", s.squareButton.sublabel.normal, rgb255(128, 128, 128)},
      {"squareButton.sublabel.over", s.squareButton.sublabel.over, rgb255(128, 128, 128)},
      {"squareButton.sublabel.faded", s.squareButton.sublabel.faded, rgb255(192, 192, 192)},
      {"navButton.light.bkg.default", s.navButton.light.bkg.normal, rgb255(215, 215, 215)},
      {"navButton.light.bkg.over", s.navButton.light.bkg.over, rgb255(180, 180, 180)},
      {"navButton.light.label.default", s.navButton.light.label.normal, rgb255(23, 23, 23)},
      {"navButton.light.label.over", s.navButton.light.label.over, rgb255(64, 64, 64)},
      {"navButton.dark.bkg.default", s.navButton.dark.bkg.normal, rgb255(48, 48, 48)},
      {"navButton.dark.bkg.over", s.navButton.dark.bkg.over, rgb255(90, 90, 90)},
      {"navButton.dark.label.default", s.navButton.dark.label.normal, rgb255(246, 246, 246)},
      {"navButton.dark.label.over", s.navButton.dark.label.over, rgb255(255, 255, 255)},
      {"windowTitleBkg", s.windowTitleBkg, rgb255(245, 245, 245)},
      {"windowBorder", s.windowBorder, rgb255(215, 215, 215)},
  };
  for (const auto& c : cases) {
    // EXPECT rather than ASSERT lets the loop go on, so one run lists all the wrong roles.
    EXPECT_EQ(c.actual, c.expected) << c.role;
  }
  // The rows above would already throw from at() if a variant were missing; these sizes catch an
  // extra one that no row covers.
  EXPECT_EQ(s.ins.size(), 2U);
  EXPECT_EQ(s.outs.size(), 2U);
  EXPECT_EQ(s.any.size(), 2U);
}

TEST_F(SkinsTest, EverySchemeIsCompleteAndListedByIndex) {
  const auto ids = skins.getSkinsAsArray();
  ASSERT_GE(ids.size(), 4U);
  // A later check relies on "default" being a usable id, and the order matters too: the scheme
  // with index 1 comes first.
  EXPECT_EQ(ids.front(), "default");
  for (size_t i = 0; i < ids.size(); ++i) {
    const SkinData* s = skins.getSkinData(ids[i]);
    // ASSERT, because the rest of the loop body dereferences s.
    ASSERT_NE(s, nullptr);
    SCOPED_TRACE(s->id);
    // Positions count from 0 and indices from 1: ids[0] must have index 1 and ids[3] index 4. A
    // gap or a repeated index breaks the match from that place on.
    EXPECT_EQ(s->index, static_cast<int>(i) + 1);
    EXPECT_FALSE(s->name.empty());
    // Just the ASCII capitals A to Z are rejected; digits, spaces and other characters pass.
    EXPECT_TRUE(std::none_of(s->name.begin(), s->name.end(), [](char c) { return c >= 'A' && c <= 'Z'; }));
    // Every scheme carries every role of the default scheme; only the number of cell variants may
    // differ.
    auto fixedRoles = [](const SkinData& skin) {
      std::vector<std::string> roles;
      // One walk does two jobs: it checks each colour's range, cell variants included, and
      // collects the role names to compare.
      forEachColor(skin, [&](std::string_view role, const Color& c) {
        EXPECT_TRUE(c.r >= 0 && c.r <= 1 && c.g >= 0 && c.g <= 1 && c.b >= 0 && c.b <= 1) << role;
        // Each scheme colour has to be fully opaque; a see-through one fails here even when its
        // red, green and blue are in range.
        EXPECT_EQ(c.a, 1) << role;
        // A bracket marks a numbered cell variant. Leaving those roles out lets a scheme with
        // three variants still equal the default, which has two.
        if (role.find('[') == std::string_view::npos) {
          roles.emplace_back(role);
        }
      });
      return roles;
    };
    // Vectors compare by order as well as content, so a missing role, an extra one or a different
    // sequence fails.
    EXPECT_EQ(fixedRoles(*s), fixedRoles(*skins.getSkinData("default")));
    // Two is the lower limit per cell kind, the number the default scheme has; more are allowed.
    EXPECT_GE(s->ins.size(), 2U);
    EXPECT_GE(s->outs.size(), 2U);
    EXPECT_GE(s->any.size(), 2U);
  }
}

TEST_F(SkinsTest, SetActiveSkinAcceptsOnlyExistingIdsAndStoresThem) {
  struct Case {
    const char* what;
    Record id;
  };
  // The last two rows come close to being valid: 2 is an existing scheme's index but not an id,
  // and the table holds a real id one level too deep. Both have to be ignored like the plain
  // misses.
  const std::vector<Case> ignored = {{"unknown id", "chartreuse"},
                                     {"empty id", ""},
                                     {"nothing", Record()},
                                     {"a number", 2},
                                     {"a table", {{"id", "night"}}}};
  for (const auto& c : ignored) {
    skins.setActiveSkin(c.id);
    EXPECT_EQ(skins.getActiveSkin(), "default") << c.what;
    // This asks whether the file exists, so it has to run before the first accepted id; after that
    // the file is there and would hide a wrong write.
    EXPECT_FALSE(h.settingsFileWritten()) << c.what;
  }

  skins.setActiveSkin("night");
  EXPECT_EQ(skins.getActiveSkin(), "night");
  EXPECT_EQ(skins.getActiveSkinData().id, "night");
  // The setting is read separately from getActiveSkin, so a change made in memory without being
  // stored would show.
  EXPECT_EQ(h.settings.get("skin"), "night");
  EXPECT_TRUE(h.settingsFileWritten());

  // A later bad id leaves both the scheme and the stored choice alone.
  skins.setActiveSkin("chartreuse");
  EXPECT_EQ(skins.getActiveSkin(), "night");
  EXPECT_EQ(h.settings.get("skin"), "night");
}

TEST_F(SkinsTest, UnknownIdHasNoData) {
  // An unknown id gives null instead of falling back to the default scheme, so callers have to
  // test the pointer.
  EXPECT_EQ(skins.getSkinData("chartreuse"), nullptr);
}

TEST_F(SkinsTest, ColorsReadTheSchemeActiveAtEachRead) {
  Colors colors(skins);
  const Color builtBefore = colors.bkg();  // what a screen built now keeps
  // Held by value like builtBefore: a reference into the scheme could not show what a finished
  // screen keeps after the switch.
  const Color inBefore = colors.ins().at(0).box;
  skins.setActiveSkin("night");
  EXPECT_EQ(colors.bkg(), skins.getSkinData("night")->bkg);
  EXPECT_EQ(colors.ins().at(0).box, skins.getSkinData("night")->ins.at(0).box);
  // Holds because the two schemes have different backgrounds; with equal ones the checks above
  // could pass without any switch.
  EXPECT_NE(colors.bkg(), builtBefore);
  EXPECT_EQ(builtBefore, skins.getSkinData("default")->bkg);
  EXPECT_EQ(inBefore, skins.getSkinData("default")->ins.at(0).box);
}

TEST(SkinTable, OrdersByIndexAndRejectsBrokenTables) {
  testkit::SettingsHarness h;
  // Copies a complete built-in scheme and changes just id and index, so whatever the constructor
  // rejects below has to come from those two fields.
  auto scheme = [](const char* id, int index) {
    SkinData s = builtInSkins().front();
    s.id = id;
    s.index = index;
    return s;
  };
  {
    Skins one(h.settings, {scheme("default", 1)});
    EXPECT_EQ(one.getSkinsAsArray(), std::vector<std::string>{"default"});
  }
  {
    Skins shuffled(h.settings, {scheme("c", 3), scheme("default", 1), scheme("b", 2)});
    // Given in the order 3, 1, 2, the ids come back in the order 1, 2, 3.
    EXPECT_EQ(shuffled.getSkinsAsArray(), (std::vector<std::string>{"default", "b", "c"}));
  }
  const std::vector<std::vector<SkinData>> broken = {
      {scheme("default", 1), scheme("b", 3)},        // gap
      {scheme("default", 2)},                        // not from 1
      {scheme("a", 1), scheme("b", 2)},              // no default
      {scheme("default", 1), scheme("default", 2)},  // same id twice
      {},
  };
  for (const auto& table : broken) {
    // The table has to fail during construction, so no Skins object exists with a gap in its order
    // or without a default to start from.
    EXPECT_THROW(Skins(h.settings, table), std::invalid_argument);
  }
}

// Colour-blindness simulation (Machado, Oliveira and Fernandes 2009, full severity, applied in
// linear RGB) and CIE76 distances in CIELAB.
using Matrix = std::array<std::array<double, 3>, 3>;
// The identity matrix sends normal sight through the same steps as the others, so its distances
// can be compared with theirs.
constexpr Matrix kNormal = {{{1, 0, 0}, {0, 1, 0}, {0, 0, 1}}};
// Each row gives one output channel as weights of red, green and blue. The rows sum to about 1
// (0.367322 + 0.860646 - 0.227968 = 1), which keeps greys grey.
constexpr Matrix kDeuteranopia = {
    {{0.367322, 0.860646, -0.227968}, {0.280085, 0.672501, 0.047413}, {-0.011820, 0.042940, 0.968881}}};
constexpr Matrix kProtanopia = {
    {{0.152286, 1.052583, -0.204868}, {0.114503, 0.786281, 0.099216}, {-0.003882, -0.048116, 1.051998}}};

// Expects channels from 0 to 1 in sRGB. They are first made linear, because the matrices mix
// amounts of light and not the encoded values.
std::array<double, 3> seenAsLab(const Color& c, const Matrix& m) {
  auto linear = [](double v) { return v <= 0.04045 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4); };
  const std::array<double, 3> in = {linear(c.r), linear(c.g), linear(c.b)};
  std::array<double, 3> rgb{};
  for (int i = 0; i < 3; ++i) {
    // Negative weights can leave the displayable range: pure blue gives a red of -0.228 under
    // kDeuteranopia, which becomes 0 here.
    rgb[i] = std::clamp(m[i][0] * in[0] + m[i][1] * in[1] + m[i][2] * in[2], 0.0, 1.0);
  }
  // Dividing by the white point brings white to about 1 on all three axes, so it ends as L = 116 *
  // 1 - 16 = 100 with the other two values near 0.
  const double x = (0.4124 * rgb[0] + 0.3576 * rgb[1] + 0.1805 * rgb[2]) / 0.95047;
  const double y = 0.2126 * rgb[0] + 0.7152 * rgb[1] + 0.0722 * rgb[2];
  const double z = (0.0193 * rgb[0] + 0.1192 * rgb[1] + 0.9505 * rgb[2]) / 1.08883;
  // A straight line replaces the cube root near zero, where the root is too steep. The two meet at
  // 0.008856, where both give about 0.207.
  auto f = [](double t) { return t > 0.008856 ? std::cbrt(t) : 7.787 * t + 16.0 / 116.0; };
  return {116 * f(y) - 16, 500 * (f(x) - f(y)), 200 * (f(y) - f(z))};
}

double seenDistance(const Color& a, const Color& b, const Matrix& m) {
  const auto p = seenAsLab(a, m);
  const auto q = seenAsLab(b, m);
  // Straight-line distance in Lab: 0 for equal colours, about 100 between black and white.
  return std::hypot(p[0] - q[0], p[1] - q[1], p[2] - q[2]);
}

// Holds a pointer, so the matrix has to outlive it; the rows below point at namespace-level
// constants.
struct Vision {
  const char* name;
  const Matrix* matrix;
};
const std::vector<Vision> kVisions = {
    {"normal", &kNormal}, {"deuteranopia", &kDeuteranopia}, {"protanopia", &kProtanopia}};

// Distances below about 20 read as "the same colour" at a glance on a small tile.
constexpr double kMinTileDistance = 25;
// The same number as the tile limit but a separate rule: it compares a cell's label with its own
// box, not two tiles with each other.
constexpr double kMinMarkDistance = 25;

TEST(SkinVision, SimulationMergesRedAndGreenButNotBlueAndOrange) {
  // Guards the check below: a simulation that changed nothing would pass every scheme.
  const Color green = rgb255(0, 160, 0);
  const Color red = rgb255(214, 0, 0);
  EXPECT_GT(seenDistance(green, red, kNormal), 60);
  EXPECT_LT(seenDistance(green, red, kDeuteranopia), 15);
  // The counterpart: blue and orange must stay apart, so a simulation that merged all colours
  // would fail here.
  EXPECT_GT(seenDistance(rgb255(0, 114, 178), rgb255(230, 159, 0), kDeuteranopia), 40);
  EXPECT_GT(seenDistance(rgb255(0, 114, 178), rgb255(230, 159, 0), kProtanopia), 40);
}

TEST(SkinVision, OurSchemesKeepInOutAndBlankApartForRedGreenBlindness) {
  for (const auto& s : builtInSkins()) {
    if (s.id == "default") {
      continue;  // the classic colours are the game's given look
    }
    // Pointers avoid copying the lists; they stay valid because s lives through the whole loop
    // body.
    const std::vector<std::pair<const char*, const std::vector<CellColors>*>> kinds = {
        {"ins", &s.ins}, {"outs", &s.outs}, {"any", &s.any}};
    for (const auto& vision : kVisions) {
      SCOPED_TRACE(s.id + " " + vision.name);
      for (size_t a = 0; a < kinds.size(); ++a) {
        // Starting at a + 1 takes each pair of kinds once: ins-outs, ins-any, outs-any. Variants
        // of one kind are not compared with each other, so two "ins" tiles may look alike.
        for (size_t b = a + 1; b < kinds.size(); ++b) {
          for (size_t va = 0; va < kinds[a].second->size(); ++va) {
            for (size_t vb = 0; vb < kinds[b].second->size(); ++vb) {
              // With two variants per kind this makes 3 * 4 = 12 comparisons for each kind of
              // sight. One close pair is enough to fail the scheme.
              EXPECT_GE(seenDistance((*kinds[a].second)[va].box, (*kinds[b].second)[vb].box, *vision.matrix),
                        kMinTileDistance)
                  << kinds[a].first << "[" << va + 1 << "] against " << kinds[b].first << "[" << vb + 1
                  << "]";
            }
          }
        }
        // Sits outside the pair loop so that the last kind, which has no partner left, still gets
        // its labels checked.
        for (size_t v = 0; v < kinds[a].second->size(); ++v) {
          const auto& cell = (*kinds[a].second)[v];
          EXPECT_GE(seenDistance(cell.box, cell.label, *vision.matrix), kMinMarkDistance)
              << kinds[a].first << "[" << v + 1 << "] mark on its tile";
        }
      }
    }
  }
}

}  // namespace
}  // namespace zarnick::ui
