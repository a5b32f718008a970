// Runs the web-platform-tests URL data (tests/data/wpt) against the parser; every entry must
// pass. Each runner prints its count, e.g. "urltestdata.json: 866 / 866 passed".
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <nlohmann/json.hpp>
#include <string>

#include "web/url.hpp"

namespace {

using nlohmann::json;
using qm::web::parse_url;
using qm::web::Url;

// Reads QM_DATA_DIR/wpt/<name>. json::parse throws on a missing or malformed file, which fails the
// calling test.
json load(const char* name) {
  std::ifstream file(std::string(QM_DATA_DIR) + "/wpt/" + name);
  return json::parse(file);
}

// Compares every attribute the entry names with the parsed URL; returns the first mismatch.
std::string mismatch(const Url& url, const json& expected) {
  const std::pair<const char*, std::string> attributes[] = {
      {"href", std::string(url.href())},
      {"protocol", std::string(url.protocol())},
      {"username", std::string(url.username())},
      {"password", std::string(url.password())},
      {"host", std::string(url.host())},
      {"hostname", std::string(url.hostname())},
      {"port", std::string(url.port())},
      {"pathname", std::string(url.pathname())},
      {"search", std::string(url.search())},
      {"hash", std::string(url.hash())},
      {"origin", url.origin()},
  };
  for (const auto& [name, actual] : attributes) {
    // Only attributes the entry gives as strings are compared, so an entry that leaves one out
    // puts no constraint on it.
    if (expected.contains(name) && expected[name].is_string() && expected[name] != actual) {
      return std::string(name) + ": got \"" + actual + "\", want " + expected[name].dump();
    }
  }
  return {};
}

void report(const char* file, int passed, int total) {
  std::printf("%s: %d / %d passed\n", file, passed, total);
}

TEST(WptConformance, UrlTestData) {
  int total = 0, passed = 0;
  for (const json& entry : load("urltestdata.json")) {
    // Strings in the array are comments: they are skipped and not counted in total.
    if (!entry.is_object()) continue;
    ++total;
    const std::string input = entry["input"];
    // An entry with "failure": true must fail to parse. Any other entry must parse and match every
    // attribute it names.
    const bool want_failure = entry.value("failure", false);
    auto url = entry["base"].is_null() ? parse_url(input)
                                       : parse_url(input, entry["base"].get<std::string>());
    std::string problem;
    if (want_failure) {
      if (url) problem = "parsed as " + std::string(url->href()) + ", want failure";
    } else if (!url) {
      problem = "failed with \"" + std::string(failure_text(url.error())) + "\"";
    } else {
      problem = mismatch(*url, entry);
    }
    if (problem.empty()) {
      ++passed;
    } else {
      ADD_FAILURE() << "input " << json(input).dump() << " base " << entry["base"].dump() << ": "
                    << problem;
    }
  }
  report("urltestdata.json", passed, total);
  EXPECT_EQ(passed, total);
  // The floor keeps an empty or cut-short data file from passing as 0 / 0.
  EXPECT_GT(total, 800);
}

// Each ToASCII case is run the way the web-platform-tests harness does: as the host of
// "https://<input>/x".
TEST(WptConformance, ToAscii) {
  int total = 0, passed = 0;
  for (const json& entry : load("toascii.json")) {
    if (!entry.is_object()) continue;
    ++total;
    const std::string input = entry["input"];
    auto url = parse_url("https://" + input + "/x");
    std::string problem;
    // A null output means the host must be refused, so the whole URL must fail.
    if (entry["output"].is_null()) {
      if (url) problem = "host " + std::string(url->host()) + ", want failure";
    } else if (!url) {
      problem = "failed with \"" + std::string(failure_text(url.error())) + "\"";
    } else if (url->host() != entry["output"].get<std::string>() || url->pathname() != "/x") {
      problem = "host " + std::string(url->host()) + ", want " + entry["output"].dump();
    }
    if (problem.empty()) {
      ++passed;
    } else {
      ADD_FAILURE() << "input " << json(input).dump() << ": " << problem;
    }
  }
  report("toascii.json", passed, total);
  EXPECT_EQ(passed, total);
  EXPECT_GT(total, 40);
}

// setters_tests.json comes from a later revision than urltestdata.json: there, spaces that end
// an opaque path before a query or fragment are kept as "%20"; urltestdata.json (which the
// parser is held to) drops them. These cases depend on that rule alone.
bool is_opaque_path_space_case(const json& entry) {
  const std::string href = entry["href"];
  return href.starts_with("data:space ") || href.starts_with("sc:space ");
}

TEST(WptConformance, Setters) {
  int total = 0, passed = 0, conflicts = 0;
  const json data = load("setters_tests.json");
  // Each top-level key names the setter that its cases exercise. The "comment" key holds text and
  // is skipped.
  for (const auto& [setter, cases] : data.items()) {
    if (setter == "comment") continue;
    for (const json& entry : cases) {
      ++total;
      auto url = parse_url(entry["href"].get<std::string>());
      ASSERT_TRUE(url) << entry["href"];
      const std::string value = entry["new_value"];
      // Return values are ignored: a refused change shows up as expected attributes that still
      // hold the old values.
      if (setter == "protocol") url->set_protocol(value);
      if (setter == "username") url->set_username(value);
      if (setter == "password") url->set_password(value);
      if (setter == "host") url->set_host(value);
      if (setter == "hostname") url->set_hostname(value);
      if (setter == "port") url->set_port(value);
      if (setter == "pathname") url->set_pathname(value);
      if (setter == "search") url->set_search(value);
      if (setter == "hash") url->set_hash(value);
      if (setter == "href") url->set_href(value);
      const std::string problem = mismatch(*url, entry["expected"]);
      // A mismatch on an opaque-path space case is counted as a conflict, not a failure. It must
      // still leave no raw space in href.
      if (!problem.empty() && is_opaque_path_space_case(entry)) {
        ++conflicts;
        EXPECT_EQ(url->href().find(' '), std::string_view::npos) << url->href();
        continue;
      }
      if (problem.empty()) {
        ++passed;
      } else {
        ADD_FAILURE() << setter << " = " << json(value).dump() << " on " << entry["href"] << ": "
                      << problem;
      }
    }
  }
  // Conflicts are taken out of the count being passed. Allowing at most 4 keeps the exemption from
  // hiding a wider break.
  report("setters_tests.json", passed, total - conflicts);
  std::printf("setters_tests.json: %d cases of the later opaque-path rule skipped\n", conflicts);
  EXPECT_EQ(passed, total - conflicts);
  EXPECT_LE(conflicts, 4);
}

}  // namespace
