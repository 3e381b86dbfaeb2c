// The presentation kit's per-frame cost: 1000 live tweens (four properties of a display object each,
// as many as the busiest screens run at once and then some) advanced by one frame. The program
// replaces operator new so it can count what a frame allocates; the steady state must allocate
// nothing, and the counter `allocsPerFrame` says so.
#include <benchmark/benchmark.h>

#include <atomic>
#include <cstdlib>
#include <memory>
#include <new>
#include <vector>

#include "platform/clock.hpp"
#include "platform/display.hpp"
#include "platform/runtime.hpp"
#include "ui/plimTransition.hpp"

namespace {
std::atomic<long long> allocations{0};
}  // namespace

// Not inlined, so the compiler sees a matched pair wherever they are used.
[[gnu::noinline]] void* operator new(std::size_t size) {
  allocations.fetch_add(1, std::memory_order_relaxed);
  if (void* p = std::malloc(size ? size : 1)) {
    return p;
  }
  throw std::bad_alloc();
}
[[gnu::noinline]] void operator delete(void* p) noexcept {
  std::free(p);
}
[[gnu::noinline]] void operator delete(void* p, std::size_t) noexcept {
  std::free(p);
}

namespace {

using namespace zarnick;

void BM_Tweens1000(benchmark::State& state) {
  platform::Runtime runtime(std::make_unique<platform::ManualClock>());
  ui::PlimTransition tweens(runtime);
  const long long atStart = allocations.load();
  std::vector<std::shared_ptr<platform::Shape>> objects;
  const char* curves[] = {"outElastic", "inOutQuad", "outBounce", "inBack", "linear", "outExpo"};
  for (int i = 0; i < 1000; ++i) {
    auto object = platform::newRect(10, 10);
    // Long enough never to finish while the benchmark runs.
    tweens.to(*object, ui::TweenOptions{.time = 1e12, .transition = curves[i % 6], .onFrac = [] {}}
                           .set("x", 300)
                           .set("y", 400)
                           .set("alpha", 0)
                           .set("xScale", 2));
    objects.push_back(std::move(object));
  }
  double now = 0;
  tweens.advance(now += platform::Runtime::kFrameMs);
  long long frames = 0;
  const long long before = allocations.load();
  for (auto _ : state) {
    tweens.advance(now += platform::Runtime::kFrameMs);
    benchmark::ClobberMemory();
    ++frames;
  }
  const long long allocated = allocations.load() - before;
  // What making the tweens allocated: proof that the counter counts.
  state.counters["setupAllocs"] = static_cast<double>(before - atStart);
  state.counters["allocsPerFrame"] =
      frames ? static_cast<double>(allocated) / static_cast<double>(frames) : 0;
  state.counters["tweens"] = static_cast<double>(tweens.activeCount());
  benchmark::DoNotOptimize(objects.front()->x);
}
BENCHMARK(BM_Tweens1000)->Unit(benchmark::kMicrosecond)->Repetitions(5)->ReportAggregatesOnly(true);

}  // namespace

BENCHMARK_MAIN();
