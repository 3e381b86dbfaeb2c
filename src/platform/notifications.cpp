/*
 * Keeps notifications in memory: schedule numbers each from 1 upwards and stores it as both
 * pending and history, and cancelling touches only the pending ones.
 */
#include "platform/notifications.hpp"

#include <algorithm>

namespace zarnick::platform {

std::uint64_t LocalNotifications::schedule(LocalNotification notification) {
  notification.id = nextId_++;
  history_.push_back(notification);
  pending_.push_back(std::move(notification));
  return pending_.back().id;
}

bool LocalNotifications::cancel(std::uint64_t id) {
  return std::erase_if(pending_, [id](const LocalNotification& n) { return n.id == id; }) > 0;
}

void LocalNotifications::cancelAll() {
  pending_.clear();
  ++cancelAllCount_;
}

}  // namespace zarnick::platform
