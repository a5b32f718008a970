// Worst cases of the URL Pattern matcher: patterns that backtrack exponentially on a subject
// that fails to match. Prints one line per case with its slowest time over several runs; the
// step budget is what keeps each one short.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <string>

#include "web/regex.hpp"
#include "web/urlpattern.hpp"

namespace {

template <class F>
double slowest_ms(F&& run) {
  double worst = 0;
  for (int i = 0; i < 5; ++i) {
    const auto start = std::chrono::steady_clock::now();
    run();
    worst = std::max(
        worst, std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start)
                   .count());
  }
  return worst;
}

}  // namespace

int main() {
  int failures = 0;
  const auto report = [&](const char* name, bool matched, double ms) {
    std::printf("%s: %.1f ms, %s\n", name, ms, matched ? "match (wrong)" : "no match");
    failures += matched;
  };
  const std::string subject = std::string(30, 'a') + "b";
  if (auto regex = qm::web::Regex::compile("^(?:a+)+$")) {
    bool matched = true;
    report("^(?:a+)+$ against 30 a and a b", matched,
           slowest_ms([&] { matched = regex->test(subject); }));
  }
  if (auto pattern = qm::web::UrlPattern::create("https://a.b/**********x")) {
    const std::string url = "https://a.b/" + std::string(40, 'y');
    bool matched = true;
    report("https://a.b/**********x against a 40-character path", matched,
           slowest_ms([&] { matched = pattern->matches(url); }));
  }
  return failures == 0 ? 0 : 1;
}
