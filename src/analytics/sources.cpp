#include "analytics/sources.hpp"

#include "puzzle/progress.hpp"
#include "ui/storyboardManager.hpp"

namespace zarnick::analytics {

std::optional<std::int64_t> ProgressReadings::getScore() const {
  return progress_.getScore();
}

std::optional<std::string> ProgressReadings::getRank() const {
  return progress_.getRank();
}

std::optional<std::int64_t> ProgressReadings::getNumSolved() const {
  return progress_.getNumSolved();
}

std::optional<std::string> SceneReadings::currentSceneName() const {
  const std::string& name = storyboard_.currentSceneName();
  return name.empty() ? std::nullopt : std::optional<std::string>(name);
}

Record SceneReadings::sceneParams() const {
  return storyboard_.getSceneParams();
}

}  // namespace zarnick::analytics
