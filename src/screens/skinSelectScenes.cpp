/*
 * Lets the player choose a colour scheme by building the picker anew in the chosen colours. A tap
 * calls reload(), which switches to a bare reload scene with the skin id in the entry parameters;
 * that scene keeps them and passes them back to the screen it came from. Meanwhile leaving() has
 * moved the old objects to the overlay, so the picture holds until the returning prepare() removes
 * them and activates the skin. The two pickers share all this and differ in layout, in reveal
 * timing and in how they are left.
 */
#include "screens/skinSelectScenes.hpp"

#include <algorithm>

#include "screens/screenParts.hpp"
#include "ui/colors.hpp"
#include "ui/logo.hpp"
#include "ui/navButton.hpp"

namespace zarnick::screens {

namespace {

ui::ScreenValues listValues() {
  ui::ScreenValues values;
  values.returnTo = ui::scenes::settingsSelect;
  values.backLabel = "options";
  values.backLabelSize = 14;
  values.logo = true;
  values.balanceBar = true;
  values.header = "pick a color scheme";
  values.motions.logo = {0, 33};
  return values;
}

ui::ScreenValues offerValues() {
  ui::ScreenValues values;
  values.writesBackRoute = false;  // the back key follows the route of the screen before
  values.logo = true;
  values.header = "personalize your colors";
  values.motions.logo = {0, 67};
  values.motions.header = {67, 133};
  return values;
}

// The colour list's names: revealed 67 ms apart, dismissed 33 ms apart, from 133 ms.
ui::Motion listMotion(int i, bool reveal) {
  // i counts from 1, so the first name starts at 133 ms; the third is revealed at 267 ms and
  // dismissed at 199 ms. Without a reveal the first value is empty.
  const double n = i - 1;
  return {reveal ? std::optional<double>(133 + 67 * n) : std::nullopt, 133 + 33 * n};
}

}  // namespace

SkinPicker::SkinPicker(Frame frame, ui::ScreenValues values, SkinSelectServices services)
    : Screen(std::move(frame), std::move(values)), s_(std::move(services)) {}

// Has one entry per name built, and an entry is null when its button no longer exists.
std::vector<platform::Button*> SkinPicker::names() const {
  std::vector<platform::Button*> out;
  for (const auto& name : names_) {
    out.push_back(name.get());
  }
  return out;
}

// Must run before the names are built: they take their colours from the active skin, and the exit
// times are worked out from the size of names_, which old entries would inflate.
void SkinPicker::prepare(const Record& params) {
  for (const auto& object : carried_) {
    object->removeSelf();
  }
  carried_.clear();
  names_.clear();
  if (record::has(params, "skin")) {
    s_.skins.setActiveSkin(record::get(params, "skin"));
  }
}

// A missing direction counts as 0 and means a reload, since reload() names none; the "done" button
// gives -1 and so takes the ordinary exit.
void SkinPicker::leaving(const Record& params) {
  if (record::number(params, "direction", 0) != 0) {
    return;
  }
  // The reload: everything but the background moves above every scene, where it is, and stays.
  platform::Group& overlay = kit().stage.overlayLayer();
  // The objects are collected before any is moved, and the shared pointers then keep them alive in
  // carried_ until the next prepare().
  std::vector<std::shared_ptr<platform::DisplayObject>> objects;
  if (logo() != nullptr) {
    objects.push_back(logo()->shared_from_this());
  }
  for (const Element& element : elements()) {
    if (auto* object = element.object.get()) {
      objects.push_back(object->shared_from_this());
    }
  }
  for (const auto& object : objects) {
    // A new parent can change where the same x and y appear, so the position is measured on both
    // sides of the insert and the difference added: 200 before and 180 after moves x by 20.
    const platform::Point at = object->localToContent({0, 0});
    overlay.insert(object);
    const platform::Point now = object->localToContent({0, 0});
    object->x += at.x - now.x;
    object->y += at.y - now.y;
    carried_.push_back(object);
  }
  keepInPlace();
}

double SkinPicker::buildNames(platform::Group& view, double left, double top,
                              std::optional<int> firstInRightColumn, double columnGap,
                              ui::Motion (*motion)(int i, bool reveal), bool reveal) {
  const ui::Colors colors(kit().skins);
  const std::string active = kit().skins.getActiveSkin();
  double y = top;
  double lowest = top;
  int i = 0;
  for (const std::string& id : kit().skins.getSkinsAsArray()) {
    ++i;
    const ui::SkinData* skin = kit().skins.getSkinData(id);
    if (skin == nullptr) {
      continue;
    }
    double x = left;
    // With firstInRightColumn 4, names 1 to 3 fill the left column, the fourth starts again at
    // top, and later ones follow below it on the right.
    if (firstInRightColumn && i >= *firstInRightColumn) {
      if (i == *firstInRightColumn) {
        y = top;
      }
      x = left + columnGap;
    }
    auto button = view.insert(newTextButton(
        kit(), skin->name, kNameSize, id == active ? colors.header() : colors.subheader(),
        anyTime([this](platform::Button&, const platform::TouchEvent&) { playSound("click"); }),
        whileActive([this, id](platform::Button&, const platform::TouchEvent&) { picked(id); })));
    y = placeAt(*button, x, y);
    // y starts over in a second column, so the lowest edge is tracked separately; the offer places
    // its button under the longer column.
    lowest = std::max(lowest, y);
    y += kNameGap;
    names_.emplace_back(button);
    addElement(button, motion(i, reveal));
  }
  return lowest;
}

// The parameters travel as the next scene's entry and come back to prepare() by way of the reload
// scene. Both animations are suppressed so that the change of colours appears in place.
void SkinPicker::reload(const Record& params) {
  kit().storyboard.gotoScene(ui::scenes::skinSelectReload, {.nextScene = params},
                             {.suppressExit = true, .suppressEnter = true});
}

void SkinPicker::reportColors() const {
  s_.bus.dispatch(Record{
      {"name", "options"}, {"option", "Colors"}, {"params", Record{{"Skin", kit().skins.getActiveSkin()}}}});
}

SkinSelectScene::SkinSelectScene(Frame frame, SkinSelectServices services)
    : SkinPicker(std::move(frame), listValues(), std::move(services)) {}

void SkinSelectScene::prepare(const Record& params) {
  SkinPicker::prepare(params);
  // A rebuild after a pick shows everything at once.
  const bool reveal = !record::truthy(params, "isReload");
  // Each reveal is written in both cases, so the ones emptied for a reload get their defaults back
  // on the next ordinary visit.
  ui::ChromeMotions& m = chromeMotions();
  const ui::ChromeMotions defaults;
  m.back.reveal = reveal ? defaults.back.reveal : std::nullopt;
  m.energy.reveal = reveal ? defaults.energy.reveal : std::nullopt;
  m.coins.reveal = reveal ? defaults.coins.reveal : std::nullopt;
  m.header.reveal = reveal ? defaults.header.reveal : std::nullopt;
}

void SkinSelectScene::build(platform::Group& view, const Record& params) {
  s_.logger.log(s_.appLog, "Color theme selection screen displayed");
  const core::ScreenGeometry& g = geometry();
  buildNames(view, g.C.x - kNamesLeftOfCentre, g.C.y - kNamesAboveCentre, std::nullopt, 0, listMotion,
             !record::truthy(params, "isReload"));
  const double n = static_cast<double>(names().size());
  // The time grows with the sum of 0 to n - 1: four names give 133 + 33 * 6 = 331 ms, and the last
  // of them starts to leave at 232 ms.
  setExitTime(133 + 33 * n * (n - 1) / 2);
}

// The choice is reported on the way out, so trying several schemes sends one event with the final
// one.
void SkinSelectScene::backButtonReleased() {
  reportColors();
}

void SkinSelectScene::picked(const std::string& id) {
  reload(Record{{"skin", id}, {"isReload", true}});
}

SkinSelectInitialOfferScene::SkinSelectInitialOfferScene(Frame frame, SkinSelectServices services)
    : SkinPicker(std::move(frame), offerValues(), std::move(services)) {}

// A key that is missing or not a boolean counts as true.
bool SkinSelectInitialOfferScene::config(const char* key) const {
  const Record& value = record::path(s_.appConfig.get("ui"), {"onboarding", key});
  return value.is_boolean() ? value.get<bool>() : true;
}

void SkinSelectInitialOfferScene::prepare(const Record& params) {
  SkinPicker::prepare(params);
  // 0 on the first showing and one more after each pick; build() uses it to decide what is
  // revealed and whether "done" is there.
  reloadCount_ = static_cast<int>(record::number(params, "reloadCount", 0));
  ui::ChromeMotions& m = chromeMotions();
  m.header.reveal = reloadCount_ == 0 ? std::optional<double>(67) : std::nullopt;
}

void SkinSelectInitialOfferScene::build(platform::Group& view, const Record& /*params*/) {
  s_.logger.log(s_.appLog, "Color theme selection screen displayed");
  const core::ScreenGeometry& g = geometry();
  const bool first = reloadCount_ == 0;
  const double bottom = buildNames(
      view, g.C.x - kLeftColumnLeftOfCentre, g.C.y - kNamesAboveCentre, 4, kColumnGap,
      [](int i, bool reveal) {
        // The lambda captures nothing, which lets it convert to the plain function pointer
        // buildNames takes.
        const double k = i - 1;
        return ui::Motion{reveal ? std::optional<double>(133 + 67 * k) : std::nullopt, 133 + 33 * k};
      },
      first);
  const double n = static_cast<double>(names().size());

  platform::ButtonOptions b = ui::navButtonOptions(
      kit().textures, kit().skins, {.frame = "button", .fallbackWidth = 64, .fallbackHeight = 44});
  b.label = "done";
  b.font = kScreenFont;
  b.fontSize = 15;
  b.onPress = anyTime([this](platform::Button&, const platform::TouchEvent&) { playSound("click"); });
  b.onRelease = whileActive([this](platform::Button&, const platform::TouchEvent&) {
    reportColors();
    // Records the skin the player keeps, even when no name was tapped.
    see(kit().skins.getActiveSkin());
    kit().storyboard.gotoScene(ui::scenes::home, {.currentScene = {{"direction", -1}, {"logo", false}}});
  });
  auto done = view.insert(platform::newButton(kit().stage, std::move(b)));
  const platform::Bounds box = done->localBounds();
  done->x = g.C.x - (box.xMin + box.xMax) / 2;
  // The button's upper edge goes kDoneBelowNames under the lower of the two columns.
  done->y = bottom + kDoneBelowNames - box.yMin;
  done_ = done;
  // Offered from the start when the player may skip at once, else from the first pick on; after
  // later picks it is there at once.
  const bool canSkip = config("canSkipSkinsImmediately");
  // If skipping is allowed, "done" pops in at count 0 and is simply there from 1 on. If not, it is
  // hidden at 0, pops in at 1 and is simply there from 2 on.
  const bool popsIn = canSkip ? reloadCount_ == 0 : reloadCount_ == 1;
  std::optional<double> reveal;
  if (popsIn) {
    reveal = 200;
  } else if (first) {
    done->isVisible = false;
  }
  // "done" leaves one step after the last name: with six names they start at 331 ms and 298 ms,
  // and the exit time is 631 ms.
  addElement(done, {reveal, 133 + 33 * n});
  setExitTime(433 + 33 * n);
}

void SkinSelectInitialOfferScene::see(const std::string& id) {
  Record seen = s_.stats.getProperty(kSeen);
  // The first record starts with the active skin, since that one was on view without a tap:
  // picking B while A is active stores A and B.
  if (!seen.is_array()) {
    seen = Record::array({kit().skins.getActiveSkin()});
  }
  if (std::find(seen.begin(), seen.end(), Record(id)) == seen.end()) {
    seen.push_back(id);
  }
  s_.stats.setProperty(Record{{kSeen, seen}});
}

void SkinSelectInitialOfferScene::picked(const std::string& id) {
  // With this setting off, a tap on the current scheme does nothing; otherwise it reloads like any
  // other and raises the count.
  if (!config("canTapSameSkin") && id == kit().skins.getActiveSkin()) {
    return;
  }
  // Comes before the reload because the active skin is still the old one here, and see() may need
  // it to start the list.
  see(id);
  reload(Record{{"skin", id}, {"reloadCount", reloadCount_ + 1}});
}

// Draws only the background and the logo, in the colours of the old skin: the id in params is not
// applied until the picker's prepare().
void SkinSelectReloadScene::create(platform::Group& view, const Record& params) {
  const core::ScreenGeometry& g = kit_.geometry;
  auto background = view.insert(platform::newRect(g.W, g.H));
  background->x = (g.UL.x + g.BR.x) / 2;
  background->y = (g.UL.y + g.BR.y) / 2;
  background->fill = ui::Colors(kit_.skins).bkg();
  auto logo = view.insert(ui::newLogo(kit_.stage.fonts(), kit_.textures, kit_.skins));
  logo->xScale = logo->yScale = ui::Screen::kLogoScale;
  logo->x = g.C.x;
  // Puts the lower edge of the scaled logo kLogoAboveCentre above the centre, which is why yMax is
  // multiplied by the scale.
  logo->y = g.C.y - ui::Screen::kLogoAboveCentre - logo->localBounds().yMax * ui::Screen::kLogoScale;
  // Taking the previous scene's name lets this one scene serve both pickers.
  back_ = kit_.storyboard.library().previousSceneName();
  params_ = params.is_object() ? params : Record::object();
}

void SkinSelectReloadScene::enter(const Record& /*params*/) {
  // The way back is started only after the current switch is over, and its delay belongs to this
  // visit.
  kit_.storyboard.afterSwitch([this] {
    visit().after(kit_.stage.runtime().timers(), kBackAfterMs, [this] {
      kit_.storyboard.gotoScene(back_, {.nextScene = params_}, {.suppressExit = true, .suppressEnter = true});
    });
  });
}

}  // namespace zarnick::screens
