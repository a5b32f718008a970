// Batch peer for the differential test: reads one JSON array [input, base-or-null] per line on
// stdin and answers one line each: {"href": ...} or {"failure": ...}.
#include <iostream>
#include <nlohmann/json.hpp>
#include <string>

#include "web/url.hpp"

int main() {
  std::ios::sync_with_stdio(false);
  std::string line;
  while (std::getline(std::cin, line)) {
    const auto request = nlohmann::json::parse(line, nullptr, false);
    nlohmann::json answer;
    if (!request.is_array() || request.size() != 2 || !request[0].is_string()) {
      answer["error"] = "bad request line";
    } else {
      const std::string input = request[0];
      const auto url = request[1].is_string()
                           ? qm::web::parse_url(input, request[1].get<std::string>())
                           : qm::web::parse_url(input);
      if (url) {
        answer["href"] = url->href();
      } else {
        answer["failure"] = qm::web::failure_text(url.error());
      }
    }
    std::cout << answer.dump() << '\n';
  }
  return 0;
}
