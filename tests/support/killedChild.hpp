// The shape of the crash tests: a child process works in a loop and tells the parent, through a pipe,
// the number of each step it has completed; the parent lets it finish up to two steps, waits a random
// moment of the steps that follow and kills it with SIGKILL. What the next start reads is then checked
// against the last step the child reported.
#pragma once

#include <functional>
#include <random>

namespace zarnick::testkit {

struct KilledChild {
  long acknowledged = 0;  // the last step the child reported, or the start value
  bool started = false;   // false: no pipe or no child could be made
  bool killed = false;    // false: the child ended on its own before the kill
};

// Tells the parent that step n is complete; a write to a pipe this small is never split. Ends the
// child when the parent has gone.
void tellParent(int fd, long n);

// Forks a child that runs work(fd) (which never returns; it calls tellParent after each step), kills
// it at a random moment within the first few milliseconds after up to two steps, and reaps it.
KilledChild runAndKill(std::mt19937& rng, long start, const std::function<void(int fd)>& work);

}  // namespace zarnick::testkit
