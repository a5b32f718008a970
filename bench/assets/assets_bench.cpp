// qm-bench-assets [rounds]: lookup_asset alone (path rules, Brotli decode into a fresh buffer,
// content type) against the pre-decoded baseline, for the start page's script and page.
// Prints one line per path: "<path> lookup_asset <us> us, pre-decoded <us> us" (best round).
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "assets/embedded_assets.hpp"
#include "assets/lookup_asset.hpp"
#include "assets/predecoded.hpp"

namespace {

constexpr int kCallsPerRound = 2000;

// Microseconds per call, best of `rounds`.
template <typename F>
double per_call_us(int rounds, F&& call) {
  double best = 1e300;
  std::size_t sink = 0;
  for (int r = 0; r < rounds; ++r) {
    auto start = std::chrono::steady_clock::now();
    for (int i = 0; i < kCallsPerRound; ++i) sink += call();
    std::chrono::duration<double, std::micro> took = std::chrono::steady_clock::now() - start;
    best = std::min(best, took.count() / kCallsPerRound);
  }
  if (sink == 0) std::abort();  // keeps the calls from being optimised away
  return best;
}

}  // namespace

int main(int argc, char** argv) {
  const int rounds = argc > 1 ? std::atoi(argv[1]) : 15;
  const auto& table = qm::assets::embedded_assets();
  const auto baseline = qm::assets::predecoded_lookup(table);
  for (std::string_view path : {"/assets/index-CopS0g3w.js", "/"}) {
    double ours =
        per_call_us(rounds, [&] { return qm::assets::lookup_asset(table, path)->bytes.size(); });
    double base = per_call_us(rounds, [&] { return baseline(path)->bytes.size(); });
    std::printf("%s lookup_asset %.2f us, pre-decoded %.2f us\n", std::string(path).c_str(), ours,
                base);
  }
}
