// The template scene through the whole game, headless: the pattern every scene test copies. Open the
// scene, act as a player would (taps, the back key), move the clock, and check what the player sees
// and that nothing of a visit outlives it.
#include "ui/templateScene.hpp"

#include <gtest/gtest.h>

#include <filesystem>

#include "support/app/testApp.hpp"
#include "ui/galleryScenes.hpp"

namespace zarnick::app {
namespace {

using testkit::TestApp;

ui::TemplateScene& templateScene(TestApp& t) {
  auto* scene = dynamic_cast<ui::TemplateScene*>(t.scenes().scene(ui::TemplateScene::kName));
  EXPECT_NE(scene, nullptr);
  return *scene;
}

// Taps the middle of the scene's button, wherever the layout put it.
void tapButton(TestApp& t, ui::TemplateScene& scene) {
  ASSERT_NE(scene.button(), nullptr);
  const platform::Bounds box = scene.button()->contentBounds();
  t.tap((box.xMin + box.xMax) / 2, (box.yMin + box.yMax) / 2);
}

const std::string kGallery = ui::kFirstScene;

TEST(TemplateScene, CountsTapsLeavesOnBackAndItsDelayedStepsEndWithTheVisit) {
  TestApp t;
  ASSERT_TRUE(t.isShowing(kGallery));
  ASSERT_TRUE(t.open(ui::TemplateScene::kName));
  ui::TemplateScene& scene = templateScene(t);
  t.advance(1000);  // the items pop in
  EXPECT_FALSE(t.scenes().isCreated(kGallery)) << "the scene left is purged";

  tapButton(t, scene);
  tapButton(t, scene);
  EXPECT_EQ(scene.taps(), 2);
  EXPECT_EQ(scene.button()->label(), "tapped 2");

  t.advance(2000);
  EXPECT_EQ(scene.status(), "3 s here");

  EXPECT_TRUE(t.key("back"));
  t.advance(1000);  // the items slide out, then the switch
  EXPECT_TRUE(t.isShowing(kGallery)) << "the back route leads to the gallery";
  EXPECT_FALSE(t.scenes().isCreated(ui::TemplateScene::kName));
  EXPECT_EQ(scene.button(), nullptr) << "the items of a purged visit are gone";
  const int shown = scene.secondsShown();
  t.advance(5000);
  EXPECT_EQ(scene.secondsShown(), shown) << "the visit's timer outlived the visit";

  // The gallery sets no back route: there the back key ends the app.
  EXPECT_FALSE(t.runtime().exitRequested());
  EXPECT_TRUE(t.key("back"));
  EXPECT_TRUE(t.runtime().exitRequested());
}

TEST(TemplateScene, ASecondVisitStartsAfreshWithOneTimerOnly) {
  TestApp t;
  ui::TemplateScene& scene = templateScene(t);
  ASSERT_TRUE(t.open(ui::TemplateScene::kName));
  t.advance(1000);
  tapButton(t, scene);
  t.advance(2000);
  ASSERT_TRUE(t.open(kGallery));
  ASSERT_TRUE(t.open(ui::TemplateScene::kName));
  EXPECT_EQ(scene.taps(), 0);
  EXPECT_EQ(scene.status(), "0 s here");
  EXPECT_EQ(scene.button()->label(), "tap me");
  t.advance(1000);
  EXPECT_EQ(scene.status(), "1 s here") << "each second is counted once: one timer per visit";
}

TEST(TemplateScene, IsDrawnInTheSchemeActiveWhenItWasBuilt) {
  TestApp t;
  t.app().skins().setActiveSkin("night");
  ASSERT_TRUE(t.open(ui::TemplateScene::kName));
  // The night scheme's background, 28 30 36, at a corner far from every item.
  EXPECT_EQ(t.pixel(2, 2), 0x1C1E24FFU);

  const auto file = t.documents() / "template.png";
  ASSERT_TRUE(t.screenshot(file));
  EXPECT_GT(std::filesystem::file_size(file), 1000U);
}

}  // namespace
}  // namespace zarnick::app
