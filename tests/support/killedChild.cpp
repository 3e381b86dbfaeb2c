/*
 * Forks a worker, reads up to two of its step reports, kills it after a random pause and collects
 * the reports left in the pipe.
 */
#include "support/killedChild.hpp"

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

namespace zarnick::testkit {

void tellParent(int fd, long n) {
  if (write(fd, &n, sizeof n) != static_cast<ssize_t>(sizeof n))
    _exit(1);
}

KilledChild runAndKill(std::mt19937& rng, long start, const std::function<void(int fd)>& work) {
  KilledChild result{.acknowledged = start};
  int fds[2];
  if (pipe(fds) != 0)
    return result;
  const pid_t child = fork();
  if (child < 0) {
    close(fds[0]);
    close(fds[1]);
    return result;
  }
  if (child == 0) {
    close(fds[0]);
    work(fds[1]);
    _exit(1);
  }
  result.started = true;
  // With the parent's write end closed, the final read loop meets end of file once the child is
  // dead instead of blocking.
  close(fds[1]);
  long n = 0;
  for (int wanted = static_cast<int>(rng() % 3); wanted > 0; --wanted) {
    if (read(fds[0], &n, sizeof n) == static_cast<ssize_t>(sizeof n))
      result.acknowledged = n;
  }
  usleep(static_cast<useconds_t>(rng() % 4000));
  kill(child, SIGKILL);
  int status = 0;
  waitpid(child, &status, 0);
  result.killed = WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL;
  // Steps reported between the last read and the kill are still in the pipe and count as
  // acknowledged.
  while (read(fds[0], &n, sizeof n) == static_cast<ssize_t>(sizeof n))
    result.acknowledged = n;
  close(fds[0]);
  return result;
}

}  // namespace zarnick::testkit
