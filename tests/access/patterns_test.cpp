// Label globs and remote URL patterns as grants use them.
#include <gtest/gtest.h>

#include "access/label_pattern.hpp"
#include "access/remote_pattern.hpp"

namespace qm::access {
namespace {

// One row per check: a pattern, an input, and whether the pattern should match it.
struct Case {
  std::string_view pattern;
  std::string_view input;
  bool match;
};

// Label patterns are case-sensitive globs over the whole label: * may match nothing, ? matches
// exactly one character, and [..] takes a set or a range.
TEST(LabelPattern, MatchesTheWholeLabel) {
  const Case cases[] = {
      {"main", "main", true},
      {"main", "main2", false},
      {"main", "Main", false},
      {"main", "xmain", false},
      {"main", "", false},
      {"m*", "main", true},
      {"*", "", true},
      {"*-view", "side-view", true},
      {"?ain", "main", true},
      {"?ain", "ain", false},
      {"[mn]ain", "nain", true},
      {"[mn]ain", "rain", false},
      {"win-[0-9]", "win-7", true},
      {"win-[0-9]", "win-x", false},
  };
  for (const Case& c : cases) {
    // Each pattern must compile and keep its source text, which is the form grants show.
    auto p = LabelPattern::compile(c.pattern);
    ASSERT_TRUE(p) << c.pattern << ": " << p.error();
    EXPECT_EQ(p->matches(c.input), c.match) << c.pattern << " ~ " << c.input;
    EXPECT_EQ(p->text(), c.pattern);
  }
}

// Remote patterns compare scheme, host and port exactly, so a default port written out still
// matches; a missing path, or "/", accepts any path, query and fragment.
TEST(RemotePattern, EmptyPathSearchAndHashBecomeWildcards) {
  const Case cases[] = {
      {"https://quillmere.com/*", "https://quillmere.com", true},
      {"https://quillmere.com/*", "https://quillmere.com/a/b?c=d#e", true},
      {"https://quillmere.com/*", "https://quillmere.com:443/", true},
      {"https://quillmere.com/*", "https://quillmere.com:444/", false},
      {"https://quillmere.com/*", "http://quillmere.com/", false},
      {"https://quillmere.com/*", "https://a.quillmere.com/", false},
      {"https://quillmere.com/*", "https://quillmere.com.evil.example/", false},
      {"https://quillmere.com/*", "no url", false},
      // No path, or the path "/", covers every path.
      {"https://quillmere.com", "https://quillmere.com/deep/page?q#h", true},
      {"https://quillmere.com/", "https://quillmere.com/deep/page?q#h", true},
      // A real path stays exact; query and fragment stay open unless given.
      {"https://quillmere.com/app", "https://quillmere.com/app?x#y", true},
      {"https://quillmere.com/app", "https://quillmere.com/app/more", false},
      {"https://quillmere.com/app?mode=a", "https://quillmere.com/app?mode=a#y", true},
      {"https://quillmere.com/app?mode=a", "https://quillmere.com/app?mode=b", false},
      {"https://*.example.com/*", "https://sub.example.com/x", true},
      {"http://127.0.0.1:8123/*", "http://127.0.0.1:8123/index.html", true},
      {"http://127.0.0.1:8123/*", "http://127.0.0.1:8124/index.html", false},
  };
  for (const Case& c : cases) {
    auto p = RemotePattern::compile(c.pattern);
    ASSERT_TRUE(p) << c.pattern << ": " << p.error();
    EXPECT_EQ(p->matches(c.input), c.match) << c.pattern << " ~ " << c.input;
    EXPECT_EQ(p->text(), c.pattern);
  }
}

TEST(RemotePattern, InvalidPatternIsAnError) {
  // A "(" in the host makes compile fail instead of producing a pattern.
  EXPECT_FALSE(RemotePattern::compile("https://(quillmere.com/*"));
}

}  // namespace
}  // namespace qm::access
