// URL Pattern through its C++ interface: constructor strings, the access policy's remote
// pattern, results, errors, and the regexp engine underneath.
#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <string_view>
#include <thread>

#include "web/regex.hpp"
#include "web/urlpattern.hpp"

namespace qm::web {

// gtest finds it by argument lookup: print inits field by field.
void PrintTo(const UrlPatternInit& init, std::ostream* out) {
  auto field = [&](const char* name, const std::optional<std::string>& value) {
    *out << name << '=' << (value ? '"' + *value + '"' : std::string("none")) << ' ';
  };
  field("protocol", init.protocol);
  field("username", init.username);
  field("password", init.password);
  field("hostname", init.hostname);
  field("port", init.port);
  field("pathname", init.pathname);
  field("search", init.search);
  field("hash", init.hash);
  field("baseURL", init.base_url);
}

namespace {

using Init = UrlPatternInit;

TEST(UrlPatternConstructorString, SplitsComponents) {
  struct Case {
    std::string_view input;
    Init expected;
  };
  const Case cases[] = {
      {"https://example.com/*",
       {.protocol = "https", .hostname = "example.com", .port = "", .pathname = "/*"}},
      // ":" starts a named group, so separators that follow a name are escaped.
      {"https://u\\:p@example.com:8080/a?q=1#h",
       {"https", "u", "p", "example.com", "8080", "/a", "q=1", "h", std::nullopt}},
      {"https://example.com?q",
       {.protocol = "https",
        .hostname = "example.com",
        .port = "",
        .pathname = "/",
        .search = "q"}},
      {"/foo?bar", {.pathname = "/foo", .search = "bar"}},
      {"#frag", {.hash = "frag"}},
      {"data\\:text/plain,x",
       {.protocol = "data", .hostname = "", .port = "", .pathname = "text/plain,x"}},
      {"data:text/plain,x", {.pathname = "data:text/plain,x"}},
      {"https://{sub.}?example.com/:id(\\d+)",
       {.protocol = "https",
        .hostname = "{sub.}?example.com",
        .port = "",
        .pathname = "/:id(\\d+)"}},
      {"http{s}?://[\\:\\:1]:8080/",
       {.protocol = "http{s}?", .hostname = "[\\:\\:1]", .port = "8080", .pathname = "/"}},
  };
  for (const Case& c : cases) {
    auto init = parse_url_pattern_constructor_string(c.input);
    ASSERT_TRUE(init) << c.input << ": " << init.error();
    EXPECT_EQ(*init, c.expected) << c.input;
  }
}

// The access policy's reading of a remote grant: a constructor string whose absent or empty
// search and hash, and absent, empty or "/" pathname, become "*".
UrlPattern remote_pattern(std::string_view text) {
  auto init = parse_url_pattern_constructor_string(text);
  EXPECT_TRUE(init);
  for (auto* part : {&init->search, &init->hash}) {
    if (!*part || (*part)->empty()) *part = "*";
  }
  if (!init->pathname || init->pathname->empty() || *init->pathname == "/") init->pathname = "*";
  auto pattern = UrlPattern::create(*init);
  EXPECT_TRUE(pattern) << pattern.error();
  return *pattern;
}

TEST(UrlPatternRemoteGrant, AcceptsExactlyTheSchemeAndHost) {
  struct Case {
    std::string_view url;
    bool match;
  };
  const Case cases[] = {
      {"https://quillmere.com/", true},
      {"https://quillmere.com", true},
      {"https://quillmere.com/a/b/c?x=1&y#frag", true},
      {"https://QUILLMERE.com/a", true},  // hosts are lower-cased by the URL parser
      {"https://quillmere.com:443/a", true},
      {"https://user@quillmere.com/", true},
      {"http://quillmere.com/", false},
      {"https://sub.quillmere.com/", false},
      {"https://quillmere.com.evil.example/", false},
      {"https://quillmere.com:8443/", false},
      {"wss://quillmere.com/", false},
      {"not a url", false},
      {"", false},
  };
  for (std::string_view text :
       {"https://quillmere.com/*", "https://quillmere.com", "https://quillmere.com/"}) {
    const UrlPattern pattern = remote_pattern(text);
    for (const Case& c : cases)
      EXPECT_EQ(pattern.matches(c.url), c.match) << text << " ~ " << c.url;
  }
}

TEST(UrlPattern, RefusesInvalidPatterns) {
  struct Case {
    std::string_view input;
    std::optional<std::string_view> base;
  };
  const Case cases[] = {
      {"/relative/without/base", std::nullopt},
      {"https://example.com/(café)", std::nullopt},  // regexp groups are ASCII
      {"https://example.com/:a/:a", std::nullopt},   // duplicate group name
      {"https://example.com/{a", std::nullopt},      // unclosed group
      {"https://example.com/(\\m)", std::nullopt},   // not a valid v-flag regexp
      {"https://example.com/([a-)", std::nullopt},
      {"https://bad%host/", std::nullopt},            // forbidden domain code point
      {"https://example.com:100000/", std::nullopt},  // port out of range
      {"/foo", "not a base URL"},
  };
  for (const Case& c : cases) {
    auto pattern = UrlPattern::create(c.input, c.base);
    ASSERT_FALSE(pattern) << c.input;
    EXPECT_FALSE(pattern.error().empty());
  }
  auto pattern = UrlPattern::create(Init{.pathname = "/*"});
  ASSERT_TRUE(pattern);
  // An init cannot be combined with a base URL: the standard's TypeError.
  EXPECT_FALSE(pattern->test(Init{.pathname = "/a"}, "https://example.com"));
  EXPECT_FALSE(pattern->exec(Init{.pathname = "/a"}, "https://example.com"));
}

TEST(UrlPattern, ExecReportsGroupsInPatternOrder) {
  auto pattern = UrlPattern::create("https://:sub.example.com/:a/:b?/(\\d+)/*");
  ASSERT_TRUE(pattern) << pattern.error();
  EXPECT_TRUE(pattern->has_regexp_groups());
  auto result = pattern->exec(std::string("https://www.example.com/x/12/rest/of/it"));
  ASSERT_TRUE(result && *result);
  const UrlPatternResult& r = **result;
  ASSERT_EQ(r.inputs.size(), 1u);
  EXPECT_EQ(std::get<std::string>(r.inputs[0]), "https://www.example.com/x/12/rest/of/it");
  using Groups = std::vector<std::pair<std::string, std::optional<std::string>>>;
  EXPECT_EQ(r.hostname.input, "www.example.com");
  EXPECT_EQ(r.hostname.groups, (Groups{{"sub", "www"}}));
  EXPECT_EQ(r.pathname.input, "/x/12/rest/of/it");
  // ":b?" gives way to "(\d+)", which then leaves "*" the rest.
  EXPECT_EQ(r.pathname.groups,
            (Groups{{"a", "x"}, {"b", std::nullopt}, {"0", "12"}, {"1", "rest/of/it"}}));
  EXPECT_EQ(r.search.groups, (Groups{{"0", ""}}));

  auto with_base = pattern->exec(std::string("/x/1/"), "https://a.example.com/ignored");
  ASSERT_TRUE(with_base && *with_base);
  EXPECT_EQ((*with_base)->inputs.size(), 2u);
  EXPECT_EQ((*with_base)->hostname.groups, (Groups{{"sub", "a"}}));

  auto miss = pattern->exec(std::string("https://example.com/x/1"));
  ASSERT_TRUE(miss);
  EXPECT_FALSE(*miss);
}

TEST(UrlPattern, PatternStringsAndFlags) {
  auto plain = UrlPattern::create(Init{.pathname = "/books/:id"});
  ASSERT_TRUE(plain);
  EXPECT_FALSE(plain->has_regexp_groups());
  EXPECT_EQ(plain->protocol(), "*");
  EXPECT_EQ(plain->pathname(), "/books/:id");

  auto folded = UrlPattern::create(Init{.pathname = "/Books/:id"}, {.ignore_case = true});
  ASSERT_TRUE(folded);
  EXPECT_TRUE(folded->matches("https://x.test/bOOKS/7"));
  EXPECT_FALSE(plain->matches("https://x.test/BOOKS/7"));

  auto canonical = UrlPattern::create("https://EXAMPLE.com:443/caf\u00e9");
  ASSERT_TRUE(canonical) << canonical.error();
  EXPECT_EQ(canonical->protocol(), "https");
  EXPECT_EQ(canonical->hostname(), "example.com");
  EXPECT_EQ(canonical->port(), "");
  EXPECT_EQ(canonical->pathname(), "/caf%C3%A9");

  // As the standard has it: a fixed text canonicalised to nothing (tabs or newlines, "a/..")
  // is an empty part that still separates "/*" from "*+", but the pattern string drops it, so
  // "/**+" does not compile again, and "{}?" compiles to no part (the fuzz target's round
  // trip allows for both).
  auto vanished = UrlPattern::create(Init{.pathname = "/*\r*+"});
  ASSERT_TRUE(vanished) << vanished.error();
  EXPECT_EQ(vanished->pathname(), "/**+");
  EXPECT_FALSE(UrlPattern::create(Init{.pathname = vanished->pathname()}));
  auto resolved = UrlPattern::create(Init{.pathname = "/{a/..}?x"});
  ASSERT_TRUE(resolved) << resolved.error();
  EXPECT_EQ(resolved->pathname(), "/{}?x");
  auto again = UrlPattern::create(Init{.pathname = resolved->pathname()});
  ASSERT_TRUE(again) << again.error();
  EXPECT_EQ(again->pathname(), "/x");
}

// Page addresses are page-controlled: a huge one must neither crash nor stall the check.
TEST(UrlPattern, LongAddressesStaySafe) {
  std::string path;
  for (int i = 0; i < 50000; ++i) path += "/s";
  const std::string url = "https://quillmere.com" + path;
  EXPECT_TRUE(remote_pattern("https://quillmere.com/*").matches(url));

  // A repeated group recurses per segment; past the stack budget it reports no match.
  auto segments = UrlPattern::create(Init{.pathname = "/:seg+"});
  ASSERT_TRUE(segments);
  EXPECT_TRUE(segments->matches("https://a.test/x/y/z"));
  EXPECT_FALSE(segments->matches(url));
  bool on_thread = true;
  std::thread([&] { on_thread = segments->matches(url); }).join();
  EXPECT_FALSE(on_thread);
}

// Nested quantifiers backtrack exponentially on a failing subject: the step budget gives such
// matches up as no match, while ordinary patterns on long subjects still match.
TEST(Regex, BacktrackingIsBoundedAndOrdinaryMatchesAreNot) {
  const std::string as(30, 'a');
  const std::string long_path = "/" + std::string(100000, 'p');
  struct Row {
    std::string_view pattern;
    std::string input;
    bool matches;
  };
  const Row rows[] = {
      {"^(?:a+)+$", as + "b", false},
      {"^(?:a+)+$", as, true},
      {"^(a|aa)+$", as + as + "b", false},
      {"^(?:a*)*b$", as + as, false},
      {"^(?:(.*)(.*)(.*)(.*)(.*)(.*)(.*)(.*)(.*)(.*)x)$", std::string(40, 'y'), false},
      {"^(?:(.*)(.*)(.*)(.*)(.*)(.*)(.*)(.*)(.*)(.*)x)$", std::string(40, 'y') + "x", true},
      // Linear patterns over a long subject stay within the budget.
      {"^(?:\\/([^\\/]+?))$", long_path, true},
      {"^(.*)$", long_path + long_path, true},
      {"(a|b)c", std::string(5000, 'a') + "bc", true},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.pattern);
    auto regex = Regex::compile(row.pattern);
    ASSERT_TRUE(regex) << regex.error();
    EXPECT_EQ(regex->test(row.input), row.matches);
  }

  struct PatternRow {
    std::string_view pattern;
    std::string url;
    bool matches;
  };
  const PatternRow patterns[] = {
      {"https://a.b/**********x", "https://a.b/" + std::string(40, 'y'), false},
      {"https://a.b/**********x", "https://a.b/" + std::string(40, 'y') + "x", true},
      {"https://a.b/(a+)+", "https://a.b/" + as + "b", false},
      {"https://a.b/:x(a+)+/*", "https://a.b/" + as + "/b", true},
      {"https://a.b/(.*)*/*/*/*/*/*z", "https://a.b/" + std::string(40, '/'), false},
  };
  for (const PatternRow& row : patterns) {
    SCOPED_TRACE(row.pattern);
    auto pattern = UrlPattern::create(row.pattern);
    ASSERT_TRUE(pattern) << pattern.error();
    EXPECT_EQ(pattern->matches(row.url), row.matches);
  }
}

TEST(Regex, ExecAndGroups) {
  auto regex = Regex::compile("(?<year>\\d{4})-(\\d\\d)?");
  ASSERT_TRUE(regex);
  EXPECT_EQ(regex->group_count(), 2u);
  EXPECT_EQ(regex->group_name(1), "year");
  EXPECT_EQ(regex->group_name(2), "");
  auto match = regex->exec("é 2024-x");
  ASSERT_TRUE(match);
  EXPECT_EQ(match->index, 2u);  // code points, not bytes
  EXPECT_EQ(match->groups,
            (std::vector<std::optional<std::string>>{"2024-", "2024", std::nullopt}));

  auto error = Regex::compile("a{2,1}");
  ASSERT_FALSE(error);
  EXPECT_TRUE(error.error().starts_with("Invalid regular expression: ")) << error.error();
}

}  // namespace
}  // namespace qm::web
