#include "core/testing.hpp"

#include "core/storage.hpp"

namespace zarnick::core {

namespace {
constexpr const char* kFile = "testing.txt";
}  // namespace

std::string Testing::groupForDraw(int draw) {
  if (draw <= 45) {
    return "A";
  }
  return draw <= 90 ? "B" : "C";
}

void Testing::initialize() {
  const Record saved = storage_.load({.filename = kFile}).value;
  const Record& group = record::get(saved, "group");
  // A loaded group is kept as it is, never redrawn: the install stays in its arm of every test.
  if (group.is_string() && !group.get<std::string>().empty()) {
    group_ = group.get<std::string>();
    return;
  }
  group_ = groupForDraw(random_.upTo(100));
  storage_.save({.filename = kFile, .data = Record{{"group", group_}}});
}

}  // namespace zarnick::core
