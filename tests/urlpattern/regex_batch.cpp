// Batch peer for the regexp differential test: reads one JSON array [pattern, flags, input]
// per line on stdin and answers one line each: {"error": true}, {"match": null} or
// {"index": code-point offset, "groups": [...]} with null for an unmatched group.
#include <iostream>
#include <nlohmann/json.hpp>
#include <string>

#include "web/regex.hpp"

int main() {
  std::ios::sync_with_stdio(false);
  std::string line;
  while (std::getline(std::cin, line)) {
    const auto request = nlohmann::json::parse(line, nullptr, false);
    nlohmann::json answer;
    if (!request.is_array() || request.size() != 3) {
      answer["bad"] = "request line";
    } else {
      const std::string flags = request[1];
      auto regex = qm::web::Regex::compile(request[0].get<std::string>(),
                                           {.ignore_case = flags.find('i') != std::string::npos});
      if (!regex) {
        answer["error"] = true;
      } else if (auto match = regex->exec(request[2].get<std::string>())) {
        answer["index"] = match->index;
        answer["groups"] = nlohmann::json::array();
        for (const auto& group : match->groups) {
          answer["groups"].push_back(group ? nlohmann::json(*group) : nlohmann::json(nullptr));
        }
      } else {
        answer["match"] = nullptr;
      }
    }
    std::cout << answer.dump() << '\n';
  }
  return 0;
}
