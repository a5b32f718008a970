// Parses and serialises every [input, base] line of a JSON-lines file in a loop and prints
// "<urls per second> <checksum>" for the best of several rounds. The Node half of the
// benchmark (run) does the same with new URL(input, base).href over the same file.
#include <chrono>
#include <cstdio>
#include <fstream>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

#include "web/url.hpp"

namespace {

struct Entry {
  std::string input;
  std::optional<std::string> base;
};

std::size_t parse_all(const std::vector<Entry>& entries) {
  std::size_t checksum = 0;
  for (const Entry& e : entries) {
    const auto url = e.base ? qm::web::parse_url(e.input, *e.base) : qm::web::parse_url(e.input);
    checksum += url ? url->href().size() : 1;
  }
  return checksum;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: qm-bench-url <list.jsonl> [rounds]\n");
    return 2;
  }
  std::vector<Entry> entries;
  std::ifstream file(argv[1]);
  for (std::string line; std::getline(file, line);) {
    const auto j = nlohmann::json::parse(line);
    entries.push_back({j[0], j[1].is_string() ? std::optional<std::string>(j[1]) : std::nullopt});
  }
  const int rounds = argc > 2 ? std::atoi(argv[2]) : 7;
  using Clock = std::chrono::steady_clock;
  double best = 0;
  std::size_t checksum = 0;
  for (int round = 0; round < rounds; ++round) {
    std::size_t parsed = 0;
    const auto start = Clock::now();
    double seconds = 0;
    while (seconds < 0.3) {
      checksum = parse_all(entries);
      parsed += entries.size();
      seconds = std::chrono::duration<double>(Clock::now() - start).count();
    }
    best = std::max(best, double(parsed) / seconds);
  }
  std::printf("%.0f %zu\n", best, checksum);
  return 0;
}
