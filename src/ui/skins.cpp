/*
 * Defines the colour tables of four schemes and the class that checks a table, looks schemes up by
 * id and switches between them. The four builders feed builtInSkins, whose table is copied into
 * each Skins made without a table of its own. The constructor sorts and checks its copy, then
 * points active_ into it, so the table must not be reordered or resized afterwards. setActiveSkin
 * moves that pointer and stores the id, while forEachColor walks a single scheme and needs no
 * Skins at all.
 */
#include "ui/skins.hpp"

#include <algorithm>
#include <stdexcept>
#include <string>

#include "core/settings.hpp"

namespace zarnick::ui {

namespace {

using platform::rgb255;

SkinData classic() {
  SkinData s;
  // The Skins constructor looks for this id and starts with its scheme, so it must stay "default"
  // even though the name shown differs.
  s.id = "default";
  s.index = 1;
  s.name = "classic";
  s.bkg = rgb255(251, 251, 251);
  s.loop = rgb255(128, 128, 128);
  s.winMessage = rgb255(255, 139, 15);
  // The braces fill the structs by position: an alert takes background, border and label.
  s.alert.light = {rgb255(215, 215, 215), rgb255(180, 180, 180), rgb255(23, 23, 23)};
  s.alert.dark = {rgb255(48, 48, 48), rgb255(90, 90, 90), rgb255(246, 246, 246)};
  s.badge = {rgb255(214, 0, 0), rgb255(253, 253, 253)};
  s.progressBorder = rgb255(23, 23, 23);
  s.progressFill = rgb255(255, 139, 15);
  // Each inner pair is box and label, one pair per variant. The first pair is the one forEachColor
  // calls ins[1], the second ins[2].
  s.ins = {{rgb255(0, 160, 0), rgb255(245, 255, 245)}, {rgb255(240, 119, 0), rgb255(255, 239, 231)}};
  s.outs = {{rgb255(214, 0, 0), rgb255(253, 217, 217)}, {rgb255(84, 84, 254), rgb255(234, 234, 255)}};
  s.any = {{rgb255(245, 245, 248), rgb255(158, 158, 165)}, {rgb255(244, 241, 0), rgb255(255, 255, 255)}};
  s.header = {rgb255(23, 23, 23), rgb255(128, 128, 128)};
  s.subheader = {rgb255(128, 128, 128), rgb255(64, 64, 64)};
  s.highlight.normal = rgb255(220, 96, 96);
  s.squareButton.bkg = {rgb255(232, 232, 232), rgb255(215, 215, 215)};
  // Three colours stand for normal, over and faded; pairs such as the background above have no
  // faded state.
  s.squareButton.label = {rgb255(77, 77, 77), rgb255(128, 128, 128), rgb255(192, 192, 192)};
  s.squareButton.sublabel = {rgb255(128, 128, 128), rgb255(128, 128, 128), rgb255(192, 192, 192)};
  // The outer pair is background and label, and each of them holds normal and over.
  s.navButton.light = {{rgb255(215, 215, 215), rgb255(180, 180, 180)},
                       {rgb255(23, 23, 23), rgb255(64, 64, 64)}};
  s.navButton.dark = {{rgb255(48, 48, 48), rgb255(90, 90, 90)},
                      {rgb255(246, 246, 246), rgb255(255, 255, 255)}};
  s.windowTitleBkg = rgb255(245, 245, 245);
  s.windowBorder = rgb255(215, 215, 215);
  return s;
}

// The schemes of our own keep in, out and blank cells apart for red-green colour blindness: in and
// out sit on the blue-orange axis (which deuteranopia and protanopia keep) and differ in lightness
// too, and blank cells are neutral with a lightness of their own. tests/ui/skinsTest.cpp checks the
// distances under simulated deuteranopia and protanopia.
SkinData ocean() {
  SkinData s;
  s.id = "ocean";
  s.index = 2;
  s.name = "ocean";
  s.bkg = rgb255(244, 248, 251);
  s.loop = rgb255(96, 112, 128);
  s.winMessage = rgb255(230, 159, 0);
  s.alert.light = {rgb255(214, 226, 236), rgb255(176, 194, 210), rgb255(20, 36, 52)};
  s.alert.dark = {rgb255(22, 48, 72), rgb255(52, 84, 112), rgb255(240, 246, 252)};
  s.badge = {rgb255(213, 94, 0), rgb255(255, 255, 255)};
  s.progressBorder = rgb255(20, 36, 52);
  s.progressFill = rgb255(0, 114, 178);
  // Weighted by 0.299, 0.587 and 0.114, the first box here has a lightness of about 87 and the
  // first of outs about 162, so the two differ in more than hue. Keep such a gap when changing
  // either. The label goes light on the dark box and dark on the light one.
  s.ins = {{rgb255(0, 114, 178), rgb255(225, 240, 252)}, {rgb255(86, 180, 233), rgb255(12, 52, 84)}};
  s.outs = {{rgb255(230, 159, 0), rgb255(82, 50, 0)}, {rgb255(213, 94, 0), rgb255(255, 232, 214)}};
  s.any = {{rgb255(236, 239, 243), rgb255(140, 146, 156)}, {rgb255(196, 201, 208), rgb255(92, 98, 108)}};
  s.header = {rgb255(20, 36, 52), rgb255(96, 112, 128)};
  s.subheader = {rgb255(96, 112, 128), rgb255(52, 66, 80)};
  s.highlight.normal = rgb255(213, 94, 0);
  s.squareButton.bkg = {rgb255(226, 234, 241), rgb255(208, 220, 230)};
  s.squareButton.label = {rgb255(52, 72, 92), rgb255(96, 112, 128), rgb255(180, 192, 204)};
  s.squareButton.sublabel = {rgb255(96, 112, 128), rgb255(96, 112, 128), rgb255(180, 192, 204)};
  s.navButton.light = {{rgb255(208, 222, 234), rgb255(176, 196, 214)},
                       {rgb255(20, 36, 52), rgb255(52, 72, 92)}};
  s.navButton.dark = {{rgb255(22, 60, 96), rgb255(44, 88, 130)},
                      {rgb255(240, 246, 252), rgb255(255, 255, 255)}};
  s.windowTitleBkg = rgb255(236, 242, 247);
  s.windowBorder = rgb255(200, 214, 226);
  return s;
}

// On this dark background the light and dark styles both carry light labels and differ in how dark
// their boxes are. Pressed button backgrounds grow lighter here, as in squareButton from 48, 52,
// 60 to 64, 68, 78, where the other schemes darken that role.
SkinData night() {
  SkinData s;
  s.id = "night";
  s.index = 3;
  s.name = "night";
  s.bkg = rgb255(28, 30, 36);
  s.loop = rgb255(170, 176, 188);
  s.winMessage = rgb255(255, 176, 40);
  s.alert.light = {rgb255(64, 68, 78), rgb255(92, 97, 110), rgb255(236, 238, 242)};
  s.alert.dark = {rgb255(12, 13, 16), rgb255(50, 53, 60), rgb255(250, 250, 252)};
  s.badge = {rgb255(230, 80, 70), rgb255(255, 255, 255)};
  s.progressBorder = rgb255(200, 204, 214);
  s.progressFill = rgb255(255, 176, 40);
  s.ins = {{rgb255(62, 140, 240), rgb255(232, 242, 255)}, {rgb255(150, 120, 235), rgb255(245, 240, 255)}};
  // Both boxes are bright and take dark labels, while those of ins take light ones, so the label
  // also helps to tell the two kinds apart.
  s.outs = {{rgb255(255, 176, 40), rgb255(74, 44, 0)}, {rgb255(236, 224, 70), rgb255(78, 70, 0)}};
  s.any = {{rgb255(52, 56, 64), rgb255(128, 134, 146)}, {rgb255(84, 89, 100), rgb255(168, 173, 184)}};
  s.header = {rgb255(236, 238, 242), rgb255(150, 155, 166)};
  s.subheader = {rgb255(150, 155, 166), rgb255(200, 204, 214)};
  s.highlight.normal = rgb255(255, 150, 120);
  s.squareButton.bkg = {rgb255(48, 52, 60), rgb255(64, 68, 78)};
  s.squareButton.label = {rgb255(210, 214, 222), rgb255(150, 155, 166), rgb255(90, 95, 106)};
  s.squareButton.sublabel = {rgb255(150, 155, 166), rgb255(150, 155, 166), rgb255(90, 95, 106)};
  s.navButton.light = {{rgb255(72, 77, 88), rgb255(96, 101, 114)},
                       {rgb255(236, 238, 242), rgb255(200, 204, 214)}};
  s.navButton.dark = {{rgb255(14, 15, 19), rgb255(40, 43, 50)},
                      {rgb255(236, 238, 242), rgb255(255, 255, 255)}};
  s.windowTitleBkg = rgb255(40, 43, 50);
  s.windowBorder = rgb255(70, 74, 84);
  return s;
}

SkinData sand() {
  SkinData s;
  s.id = "sand";
  s.index = 4;
  s.name = "sand";
  s.bkg = rgb255(251, 248, 240);
  s.loop = rgb255(120, 108, 92);
  s.winMessage = rgb255(224, 130, 50);
  s.alert.light = {rgb255(232, 224, 206), rgb255(200, 188, 164), rgb255(40, 34, 24)};
  s.alert.dark = {rgb255(60, 50, 38), rgb255(98, 86, 68), rgb255(250, 246, 236)};
  s.badge = {rgb255(196, 64, 40), rgb255(255, 250, 240)};
  s.progressBorder = rgb255(40, 34, 24);
  // The same colour as the first box of ins below, but written out twice: changing one does not
  // change the other.
  s.progressFill = rgb255(0, 104, 116);
  // The first box has a weighted lightness of about 74 against about 191 for the first of outs.
  s.ins = {{rgb255(0, 104, 116), rgb255(222, 246, 246)}, {rgb255(70, 90, 160), rgb255(232, 236, 255)}};
  s.outs = {{rgb255(242, 196, 36), rgb255(92, 70, 0)}, {rgb255(224, 130, 50), rgb255(255, 238, 222)}};
  s.any = {{rgb255(250, 246, 236), rgb255(170, 160, 140)}, {rgb255(226, 218, 200), rgb255(120, 110, 92)}};
  s.header = {rgb255(40, 34, 24), rgb255(120, 108, 92)};
  s.subheader = {rgb255(120, 108, 92), rgb255(70, 62, 50)};
  s.highlight.normal = rgb255(196, 96, 40);
  s.squareButton.bkg = {rgb255(238, 232, 218), rgb255(224, 216, 198)};
  s.squareButton.label = {rgb255(80, 70, 56), rgb255(120, 108, 92), rgb255(196, 188, 170)};
  s.squareButton.sublabel = {rgb255(120, 108, 92), rgb255(120, 108, 92), rgb255(196, 188, 170)};
  s.navButton.light = {{rgb255(228, 218, 196), rgb255(204, 192, 166)},
                       {rgb255(40, 34, 24), rgb255(80, 70, 56)}};
  // The dark button style is teal here, unlike the brown of alert.dark; the two roles are
  // independent.
  s.navButton.dark = {{rgb255(0, 84, 94), rgb255(0, 110, 122)},
                      {rgb255(246, 250, 250), rgb255(255, 255, 255)}};
  s.windowTitleBkg = rgb255(246, 241, 230);
  s.windowBorder = rgb255(224, 214, 194);
  return s;
}

}  // namespace

// The fields are listed by hand, so a colour added to SkinData is not visited until it gets a call
// here. A role path is often a temporary string, and fn must copy it to keep it beyond the call. A
// scheme with two variants of each cell kind gives 48 calls.
void forEachColor(const SkinData& s, const std::function<void(std::string_view, const Color&)>& fn) {
  auto states = [&](const std::string& role, const StateColors& c) {
    fn(role + ".default", c.normal);
    fn(role + ".over", c.over);
  };
  auto fadable = [&](const std::string& role, const FadableColors& c) {
    fn(role + ".default", c.normal);
    fn(role + ".over", c.over);
    fn(role + ".faded", c.faded);
  };
  auto alert = [&](const std::string& role, const AlertStyle& c) {
    fn(role + ".bkg", c.bkg);
    fn(role + ".border", c.border);
    fn(role + ".label", c.label);
  };
  auto cells = [&](const std::string& role, const std::vector<CellColors>& variants) {
    for (size_t i = 0; i < variants.size(); ++i) {
      // Variants are numbered from 1 in the path, so element 0 of ins gives "ins[1].box" and
      // "ins[1].label". An empty list gives no calls.
      const auto prefix = role + "[" + std::to_string(i + 1) + "]";
      fn(prefix + ".box", variants[i].box);
      fn(prefix + ".label", variants[i].label);
    }
  };
  fn("bkg", s.bkg);
  fn("loop", s.loop);
  fn("winMessage", s.winMessage);
  alert("alert.light", s.alert.light);
  alert("alert.dark", s.alert.dark);
  fn("badge.bkg", s.badge.bkg);
  fn("badge.label", s.badge.label);
  fn("progressBorder", s.progressBorder);
  fn("progressFill", s.progressFill);
  cells("ins", s.ins);
  cells("outs", s.outs);
  cells("any", s.any);
  states("header", s.header);
  states("subheader", s.subheader);
  fn("highlight.default", s.highlight.normal);
  states("squareButton.bkg", s.squareButton.bkg);
  fadable("squareButton.label", s.squareButton.label);
  fadable("squareButton.sublabel", s.squareButton.sublabel);
  states("navButton.light.bkg", s.navButton.light.bkg);
  states("navButton.light.label", s.navButton.light.label);
  states("navButton.dark.bkg", s.navButton.dark.bkg);
  states("navButton.dark.label", s.navButton.dark.label);
  fn("windowTitleBkg", s.windowTitleBkg);
  fn("windowBorder", s.windowBorder);
}

const std::vector<SkinData>& builtInSkins() {
  // Built on the first call and kept until the program ends, so the returned reference stays
  // valid.
  static const std::vector<SkinData> table = {classic(), ocean(), night(), sand()};
  return table;
}

Skins::Skins(core::Settings& settings) : Skins(settings, builtInSkins()) {}

Skins::Skins(core::Settings& settings, std::vector<SkinData> table)
    : settings_(settings), table_(std::move(table)) {
  // Sorting lets callers pass the schemes in any order. It has to come before any pointer into
  // table_ is taken, since it moves the elements.
  std::sort(table_.begin(), table_.end(),
            [](const SkinData& a, const SkinData& b) { return a.index < b.index; });
  for (size_t i = 0; i < table_.size(); ++i) {
    // After the sort, position i must hold index i + 1. Indexes 1, 2, 4 fail at i = 2, where 4 is
    // not 3, and a repeated 1, 1, 2 fails at i = 1.
    if (table_[i].index != static_cast<int>(i) + 1) {
      throw std::invalid_argument("colour scheme indexes must run 1, 2, 3 ... without gaps");
    }
    // The lookup returns the first scheme with the id, so a later one with the same id finds an
    // address other than its own.
    if (getSkinData(table_[i].id) != &table_[i]) {
      throw std::invalid_argument("two colour schemes share the id " + table_[i].id);
    }
  }
  // The stored setting is not read here: every Skins starts with "default" until setActiveSkin is
  // called. An empty table passes the loop and is rejected by the check below.
  active_ = getSkinData("default");
  if (active_ == nullptr) {
    throw std::invalid_argument("the colour schemes must include \"default\"");
  }
}

void Skins::setActiveSkin(const Record& id) {
  // The parameter is a Record, so a value of any type can be passed in; the type is checked before
  // the string reference is taken.
  if (!id.is_string()) {
    return;
  }
  const auto* skin = getSkinData(id.get_ref<const std::string&>());
  if (skin == nullptr) {
    return;
  }
  // The pointer moves before the setting is written, so the new scheme is already active while set
  // runs. Choosing the scheme that is already active writes the setting again.
  active_ = skin;
  settings_.set(Record{{"skin", skin->id}});
}

std::vector<std::string> Skins::getSkinsAsArray() const {
  std::vector<std::string> ids;
  ids.reserve(table_.size());
  // The constructor's sort gives the order by index, so no sorting is needed here.
  for (const auto& s : table_) {
    ids.push_back(s.id);
  }
  return ids;
}

// Matches the id exactly, not the shown name: among the built-in schemes "default" is found and
// "classic" gives null. The pointer leads into table_ and is valid as long as this Skins lives.
const SkinData* Skins::getSkinData(std::string_view id) const {
  auto it = std::find_if(table_.begin(), table_.end(), [&](const SkinData& s) { return s.id == id; });
  return it == table_.end() ? nullptr : &*it;
}

}  // namespace zarnick::ui
