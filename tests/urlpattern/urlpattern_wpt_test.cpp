// web-platform-tests urlpatterntestdata.json, run the way the WPT harness (urlpattern.any.js)
// runs it: construct, compare the component pattern strings, then test() and exec().
#include <gtest/gtest.h>

#include <cctype>
#include <fstream>
#include <iterator>
#include <map>
#include <nlohmann/json.hpp>
#include <string>

#include "web/url.hpp"
#include "web/urlpattern.hpp"

namespace qm::web {
namespace {

using Json = nlohmann::json;

constexpr const char* kComponents[] = {"protocol", "username", "password", "hostname",
                                       "port",     "pathname", "search",   "hash"};

bool is_surrogate_escape(std::string_view text, std::size_t at, char low, char high) {
  if (at + 6 > text.size() || text[at] != '\\' || text[at + 1] != 'u') return false;
  const char c = static_cast<char>(std::toupper(static_cast<unsigned char>(text[at + 3])));
  return (text[at + 2] == 'D' || text[at + 2] == 'd') && c >= low && c <= high;
}

// The data holds lone surrogates ("\uD83D "), which JSON readers refuse; the API takes
// USVStrings, whose conversion turns each lone surrogate into U+FFFD, so do that first.
std::string replace_lone_surrogates(std::string text) {
  // The bound i + 6 <= size means every escape this loop looks at is complete. Each replacement
  // keeps the text the same length, so the bound stays correct as the text changes.
  for (std::size_t i = 0; i + 6 <= text.size(); ++i) {
    if (text[i] == '\\' && text[i + 1] == '\\') {
      ++i;
    } else if (is_surrogate_escape(text, i, '8', 'B')) {
      // A high surrogate followed at once by a low one is a valid pair, so it is kept. Adding 11
      // here and 1 from the loop moves past all twelve characters.
      if (is_surrogate_escape(text, i + 6, 'C', 'F')) {
        i += 11;
      } else {
        // A high surrogate with no low one after it is rewritten in place. Adding 5 here and 1
        // from the loop moves past the six characters of the new escape.
        text.replace(i, 6, "\\uFFFD");
        i += 5;
      }
    } else if (is_surrogate_escape(text, i, 'C', 'F')) {
      text.replace(i, 6, "\\uFFFD");
      i += 5;
    }
  }
  return text;
}

// The data is read and parsed only once, on the first call. INSTANTIATE_TEST_SUITE_P calls this at
// registration to count the entries, so the file is loaded before any entry runs.
const Json& data() {
  static const Json json = [] {
    std::ifstream in(std::string(QM_DATA_DIR) + "/wpt/urlpatterntestdata.json");
    const std::string text{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    return Json::parse(replace_lone_surrogates(text));
  }();
  return json;
}

// Maps a dictionary key to its field. Keys the init has no field for give null, so to_init skips
// them.
std::optional<std::string>* slot(UrlPatternInit& init, std::string_view key) {
  if (key == "protocol") return &init.protocol;
  if (key == "username") return &init.username;
  if (key == "password") return &init.password;
  if (key == "hostname") return &init.hostname;
  if (key == "port") return &init.port;
  if (key == "pathname") return &init.pathname;
  if (key == "search") return &init.search;
  if (key == "hash") return &init.hash;
  if (key == "baseURL") return &init.base_url;
  return nullptr;
}

// Builds an init from the entry's dictionary. Each known key must hold a string.
UrlPatternInit to_init(const Json& object) {
  UrlPatternInit init;
  for (const auto& [key, value] : object.items()) {
    if (auto* s = slot(init, key)) *s = value.get<std::string>();
  }
  return init;
}

// Any name other than the first seven returns hash, so callers pass only names from kComponents.
const std::string& component_of(const UrlPattern& p, std::string_view name) {
  if (name == "protocol") return p.protocol();
  if (name == "username") return p.username();
  if (name == "password") return p.password();
  if (name == "hostname") return p.hostname();
  if (name == "port") return p.port();
  if (name == "pathname") return p.pathname();
  if (name == "search") return p.search();
  return p.hash();
}

const UrlPatternComponentResult& result_of(const UrlPatternResult& r, std::string_view name) {
  if (name == "protocol") return r.protocol;
  if (name == "username") return r.username;
  if (name == "password") return r.password;
  if (name == "hostname") return r.hostname;
  if (name == "port") return r.port;
  if (name == "pathname") return r.pathname;
  if (name == "search") return r.search;
  return r.hash;
}

// The constructor's overloads as JavaScript resolves them: (input, baseURL, options) for
// three arguments, (input, options) or (input, baseURL) for two.
std::expected<UrlPattern, std::string> construct(const Json& args) {
  // With no arguments, the pattern is built from an empty init, as with new URLPattern().
  if (args.empty()) return UrlPattern::create(UrlPatternInit{});
  UrlPatternOptions options;
  std::optional<std::string> base;
  if (args.size() == 3) {
    // With three arguments, the third must be an options dictionary. Otherwise construction fails,
    // as it does in the harness.
    if (!args[2].is_object()) return std::unexpected("options must be a dictionary");
    // A base URL that is not a string is turned into a string the way JavaScript does it, which
    // gives "[object Object]".
    base = args[1].is_string() ? args[1].get<std::string>() : "[object Object]";
    options.ignore_case = args[2].value("ignoreCase", false);
  } else if (args.size() == 2) {
    // With two arguments, a string second argument is the base URL, and anything else is read as
    // options.
    if (args[1].is_string()) {
      base = args[1].get<std::string>();
    } else {
      options.ignore_case = args[1].value("ignoreCase", false);
    }
  }
  if (args[0].is_string()) return UrlPattern::create(args[0].get<std::string>(), base, options);
  // An init input cannot take a separate base URL; the base belongs in its baseURL field.
  if (base) return std::unexpected("a base URL cannot be given with a URLPatternInit");
  return UrlPattern::create(to_init(args[0]), options);
}

// Whether the component appears in the entry's array under key. An entry without that key lists
// nothing.
bool listed(const Json& entry, const char* key, std::string_view component) {
  if (!entry.contains(key)) return false;
  for (const Json& c : entry[key]) {
    if (c == component) return true;
  }
  return false;
}

// The harness's default for a component the entry does not spell out.
std::string expected_component(const Json& entry, std::string_view component) {
  // A component spelled out in expected_obj wins over every default worked out below.
  const Json& expected_obj = entry.value("expected_obj", Json::object());
  if (expected_obj.contains(component)) return expected_obj[std::string(component)];
  const Json& args = entry["pattern"];
  std::optional<Url> base;
  if (!args.empty() && args[0].is_object() && args[0].contains("baseURL")) {
    base = *parse_url(args[0]["baseURL"].get<std::string>());
  } else if (args.size() > 1 && args[1].is_string()) {
    base = *parse_url(args[1].get<std::string>());
  }
  static const std::map<std::string_view, std::vector<std::string_view>> earlier = {
      {"protocol", {}},
      {"hostname", {"protocol"}},
      {"port", {"protocol", "hostname"}},
      {"username", {}},
      {"password", {}},
      {"pathname", {"protocol", "hostname", "port"}},
      {"search", {"protocol", "hostname", "port", "pathname"}},
      {"hash", {"protocol", "hostname", "port", "pathname", "search"}},
  };
  // Matches JavaScript truthiness for a string member: the member must be present and non-empty.
  auto truthy = [&](std::string_view key) {
    return !args.empty() && args[0].is_object() && args[0].contains(key) &&
           !args[0][std::string(key)].get<std::string>().empty();
  };
  // The order of checks matters. An exactly empty component comes first, then a value the init
  // gives, then "*" because an earlier component is set, then the base URL's value, and last "*".
  if (listed(entry, "exactly_empty_components", component)) return "";
  if (truthy(component)) return args[0][std::string(component)];
  for (std::string_view e : earlier.at(component)) {
    if (!args.empty() && args[0].is_object() && args[0].contains(e)) return "*";
  }
  if (base && component != "username" && component != "password") {
    if (component == "protocol") return std::string(base->scheme());
    if (component == "hostname") return std::string(base->hostname());
    if (component == "port") return std::string(base->port());
    if (component == "pathname") return std::string(base->pathname());
    // The base's search and hash lose their leading "?" or "#". For example, "?q=1" gives "q=1",
    // and an empty search stays empty.
    if (component == "search")
      return std::string(base->search().substr(base->search().empty() ? 0 : 1));
    if (component == "hash") return std::string(base->hash().substr(base->hash().empty() ? 0 : 1));
  }
  return "*";
}

UrlPatternInput to_input(const Json& value) {
  if (value.is_string()) return value.get<std::string>();
  return to_init(value);
}

// Checks inputs one by one. Each expected string must be a string input, and each expected object
// must be an equal init.
void check_inputs(const UrlPatternResult& result, const Json& expected) {
  ASSERT_EQ(result.inputs.size(), expected.size()) << "exec() result.inputs.length";
  for (std::size_t i = 0; i < expected.size(); ++i) {
    if (expected[i].is_string()) {
      ASSERT_TRUE(std::holds_alternative<std::string>(result.inputs[i]));
      EXPECT_EQ(std::get<std::string>(result.inputs[i]), expected[i].get<std::string>());
    } else {
      ASSERT_TRUE(std::holds_alternative<UrlPatternInit>(result.inputs[i]));
      EXPECT_EQ(std::get<UrlPatternInit>(result.inputs[i]), to_init(expected[i]));
    }
  }
}

void check_component(const Json& entry, const UrlPatternResult& result,
                     std::string_view component) {
  const Json& expected_match = entry["expected_match"];
  Json expected;
  if (expected_match.contains(component)) {
    expected = expected_match[std::string(component)];
  } else {
    // A component missing from expected_match is taken to have matched the empty string against
    // "*", so its group "0" is "". An exactly empty component has an empty pattern, so it has no
    // groups.
    expected = {{"input", ""}, {"groups", Json::object()}};
    if (!listed(entry, "exactly_empty_components", component)) expected["groups"]["0"] = "";
  }
  const UrlPatternComponentResult& actual = result_of(result, component);
  EXPECT_EQ(actual.input, expected["input"].get<std::string>()) << "exec() input of " << component;
  Json groups = Json::object();
  for (const auto& [name, value] : actual.groups) {
    groups[name] = value ? Json(*value) : Json(nullptr);
  }
  EXPECT_EQ(groups, expected["groups"]) << "exec() groups of " << component;
}

class UrlPatternWpt : public testing::TestWithParam<std::size_t> {};

TEST_P(UrlPatternWpt, Entry) {
  const std::size_t index = GetParam();
  const Json& entry = data()[index];
  SCOPED_TRACE(entry.dump());

  // A missing expected_obj reads as null, so only the literal "error" calls for construction to
  // fail.
  auto pattern = construct(entry["pattern"]);
  if (entry.value("expected_obj", Json()) == "error") {
    EXPECT_FALSE(pattern) << "construction must fail";
    return;
  }
  ASSERT_TRUE(pattern) << pattern.error();
  for (const char* component : kComponents) {
    EXPECT_EQ(component_of(*pattern, component), expected_component(entry, component))
        << "compiled pattern property '" << component << "'";
  }

  const Json& inputs = entry["inputs"];
  // With no inputs, the call matches an empty init, as test() with no arguments would. A second
  // input is the base URL string.
  const UrlPatternInput input =
      inputs.empty() ? UrlPatternInput(UrlPatternInit{}) : to_input(inputs[0]);
  std::optional<std::string> base;
  if (inputs.size() > 1) base = inputs[1].get<std::string>();

  const Json& expected_match = entry["expected_match"];
  const auto tested = pattern->test(input, base);
  const auto executed = pattern->exec(input, base);
  // "error" means both calls are refused. Null means both succeed with no match: test() returns
  // false and exec() returns an empty optional.
  if (expected_match == "error") {
    EXPECT_FALSE(tested) << "test() must fail";
    EXPECT_FALSE(executed) << "exec() must fail";
    return;
  }
  ASSERT_TRUE(tested) << tested.error();
  ASSERT_TRUE(executed) << executed.error();
  EXPECT_EQ(*tested, !expected_match.is_null()) << "test() result";
  if (expected_match.is_null()) {
    EXPECT_FALSE(executed->has_value()) << "exec() failed match result";
    return;
  }
  ASSERT_TRUE(executed->has_value()) << "exec() result";
  const UrlPatternResult& result = **executed;
  // The expected inputs are taken from expected_match when it lists them. Otherwise they are the
  // inputs passed in, or [{}] when none were passed, to match the empty init used above.
  check_inputs(result, expected_match.contains("inputs")
                           ? expected_match["inputs"]
                           : (inputs.empty() ? Json::array({Json::object()}) : inputs));
  for (const char* component : kComponents) check_component(entry, result, component);
}

// Each entry's index names its test, for example entry_12, so a single entry can be picked with a
// gtest filter.
INSTANTIATE_TEST_SUITE_P(Data, UrlPatternWpt, testing::Range<std::size_t>(0, data().size()),
                         [](const testing::TestParamInfo<std::size_t>& param) {
                           return "entry_" + std::to_string(param.param);
                         });

}  // namespace
}  // namespace qm::web
