// The pack selection: the entry to casual play from the main menu. The sixteen packs on two pages the
// player swipes between (the small and medium sizes, then the giant ones), each a row with its name,
// description and the stars earned in it, or its price while it is locked; on each page a row sells
// the bundle of that page's lockable packs while it is worth more than the packs still to buy. An
// open pack leads to its puzzle list (after a one-time warning when a giant pack is opened on a
// phone), a locked one is bought, the bundle is bought and the screen comes back rebuilt.
//
// Nothing is kept between visits: locks, counts, prices and the bundle rows are worked out anew.
#pragma once

#include <string>
#include <vector>

#include "play/pager.hpp"
#include "play/selectionServices.hpp"
#include "ui/sceneNames.hpp"
#include "ui/screen.hpp"

namespace zarnick::play {

class PackSelectScene : public ui::Screen {
 public:
  static constexpr const char* kName = ui::scenes::packSelectQuest;
  static constexpr int kPages = 2;
  static constexpr double kPageWidthBeyondHalf = 125;  // W = visible width / 2 + 125
  static constexpr double kRowOverlap = 16;
  static constexpr double kRowTextInset = 120;  // the row's texts, left and right of its centre
  static constexpr double kBottomMargin = 32;

  struct Row {
    int page = 1;
    std::string packID;  // empty: the bundle row
    bool locked = false;
    platform::DisplayHandle<platform::Group> group;
    platform::DisplayHandle<platform::Text> name, detail, right;
  };

  PackSelectScene(Frame frame, PlayServices services);

  // The visit's state, for tests and scripts.
  [[nodiscard]] int pageOnView() const { return page_; }
  [[nodiscard]] const std::vector<Row>& rows() const { return rows_; }
  [[nodiscard]] Pager* pager() const { return pager_.get(); }
  // Whether a pack shows locked (not bought, lockable, nothing solved in it).
  [[nodiscard]] bool isLocked(const std::string& packID) const;
  [[nodiscard]] std::string bundleProductID(int page) const;

 protected:
  void build(platform::Group& view, const Record& params) override;
  void leaving(const Record& params) override;
  [[nodiscard]] std::vector<std::pair<std::string, const platform::DisplayObject*>> scriptTargets()
      const override;

 private:
  void buildPage(int page, double top);
  void addRow(Row row, double y, const std::string& name, const std::string& detail, const std::string& right,
              bool showStar, bool fullStars);
  void tapRow(const Row& row);
  void openPack(const std::string& packID);
  void buyPack(const std::string& packID);
  void buyBundle(int page);
  void tintDots();

  PlayServices s_;
  platform::DisplayHandle<Pager> pager_;
  std::vector<platform::DisplayHandle<platform::Image>> dots_;
  std::vector<platform::DisplayHandle<platform::Text>> titles_;
  std::vector<Row> rows_;
  int page_ = 1;
  double pageWidth_ = 0;
};

}  // namespace zarnick::play
