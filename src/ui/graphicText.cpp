/*
 * Turns a string with embedded image tokens into one group of texts and images on a line.
 * splitMarkup cuts the string at the marks, make builds an Item per piece with its size and
 * spacing, and the x positions are set in one go at the end, once all widths are known.
 * inlineImageToken is the writing side and produces the tokens that make reads.
 */
#include "ui/graphicText.hpp"

#include "core/plimLib.hpp"
#include "platform/record.hpp"

namespace zarnick::ui {

// Writes widthFactor every time, so make ignores pre and post for these tokens, and no color key,
// so they stay untinted.
std::string inlineImageToken(const InlineImage& image) {
  const Record token{{"key", image.key},
                     {"xScale", image.xScale},
                     {"yScale", image.yScale},
                     {"yOffset", image.yOffset},
                     {"widthFactor", image.widthFactor}};
  return "##" + record::encode(token) + "##";
}

// A piece counts as an image if it decodes to an object, whatever its position between marks.
// Empty text gives one empty piece, and so does a mark at the very start.
std::vector<MarkupSegment> splitMarkup(std::string_view text) {
  std::vector<MarkupSegment> out;
  std::size_t start = 0;
  while (true) {
    const std::size_t mark = text.find("##", start);
    const std::string_view piece =
        text.substr(start, mark == std::string_view::npos ? std::string_view::npos : mark - start);
    if (mark == std::string_view::npos && piece.empty() && start > 0) {
      break;  // the text ended with a mark
    }
    const Record decoded = record::decode(piece);
    out.push_back({decoded.is_object(), std::string(piece)});
    if (mark == std::string_view::npos) {
      break;
    }
    // This may equal the text's length, for which substr returns an empty piece; the check above
    // then ends the loop.
    start = mark + 2;
  }
  return out;
}

namespace {
struct Item {
  platform::ObjectPtr object;  // null: a token without a frame
  double width = 0, height = 0;
  double before = 0, after = 0;
  // A fraction of the item's own height, not a distance: a height of 30 with -0.05 moves the image
  // by -1.5.
  double shift = 0;
};

// A missing key and a value of another type both give the fallback.
double number(const Record& token, const char* key, double fallback) {
  const auto it = token.find(key);
  return it != token.end() && it->is_number() ? it->get<double>() : fallback;
}
}  // namespace

std::shared_ptr<platform::Group> GraphicText::make(const GraphicTextOptions& o) const {
  auto group = platform::newGroup();
  std::vector<Item> items;
  for (const MarkupSegment& segment : splitMarkup(o.text)) {
    Item item;
    if (!segment.isImage) {
      auto text = platform::newText(fonts_, {segment.text, o.font, o.fontSize, 0, platform::TextAlign::left});
      if (o.fillColor) {
        text->fill = *o.fillColor;
      }
      item.width = text->width();
      item.height = text->height();
      item.object = text;
      items.push_back(std::move(item));
      continue;
    }
    const Record token = record::decode(segment.text);
    const auto key = token.find("key");
    const TextureSet* main = textures_.main();
    std::shared_ptr<platform::Image> image;
    if (key != token.end() && key->is_string() && main) {
      image = main->newImage(key->get<std::string>());
    }
    if (!image) {
      log_.write("graphicText: no atlas frame for the token " + segment.text);
      // No item is added, so the neighbours close up as if the token were not there.
      continue;
    }
    image->xScale = number(token, "xScale", 1);
    image->yScale = number(token, "yScale", 1);
    if (record::truthy(token, "color") && o.fillColor) {
      image->fill = *o.fillColor;
    }
    item.width = image->width() * image->xScale;
    item.height = image->height() * image->yScale;
    if (token.contains("widthFactor") && token["widthFactor"].is_number()) {
      // Makes the image count for only part of its width by pulling both neighbours in. A width of
      // 40 with a factor of 0.625 gives -7.5 on each side, so it takes up 25; a factor of 1 gives
      // no change.
      item.before = item.after = -item.width * (1 - token["widthFactor"].get<double>()) / 2;
    } else {
      item.before = number(token, "pre", 0);
      item.after = number(token, "post", 0);
    }
    item.shift = number(token, "yOffset", 0);
    item.object = image;
    items.push_back(std::move(item));
  }
  std::vector<double> widths, gaps;
  for (std::size_t i = 0; i < items.size(); ++i) {
    widths.push_back(items[i].width);
    // The space after an item joins its own after with the next one's before. The last item adds
    // only its after, and the first one's before is not used.
    gaps.push_back(items[i].after + (i + 1 < items.size() ? items[i + 1].before : 0));
  }
  const std::vector<double> centres = core::plimLib::calcCenters(widths, gaps);
  for (std::size_t i = 0; i < items.size(); ++i) {
    items[i].object->x = centres[i];
    items[i].object->y = items[i].height * items[i].shift;
    group->insert(items[i].object);
  }
  return group;
}

}  // namespace zarnick::ui
