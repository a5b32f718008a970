// Globs as the access policy (window and webview labels) and the opener's scopes (URL and
// path patterns) use them.
#include <gtest/gtest.h>

#include <string>
#include <string_view>

#include "web/glob.hpp"

namespace qm::web {
namespace {

// One pattern, one text, and whether the pattern must match that text.
struct Case {
  std::string_view pattern;
  std::string_view text;
  bool match;
};

// Besides the match result, checks that text() returns the pattern exactly as it was written.
void expect_matches(const Case& c, GlobMatchOptions options,
                    GlobSeparators separators = GlobSeparators::slash) {
  auto glob = Glob::compile(c.pattern, separators);
  ASSERT_TRUE(glob) << c.pattern << ": " << glob.error().message();
  EXPECT_EQ(glob->matches(c.text, options), c.match) << c.pattern << " ~ " << c.text;
  EXPECT_EQ(glob->text(), c.pattern);
}

// Default options: case-sensitive, the whole label must match, and "*" crosses "/", as the last
// case shows. In "[]]" a "]" right after "[" is a member, not the end. "?" takes one whole
// character, so it matches a multi-byte letter.
TEST(LabelGlob, MatchesTheWholeLabel) {
  const Case cases[] = {
      {"main", "main", true},
      {"main", "main2", false},
      {"main", "Main", false},
      {"main", "xmain", false},
      {"main", "", false},
      {"*", "", true},
      {"m*", "main", true},
      {"*-view", "side-view", true},
      {"*-view", "side-vie", false},
      {"?ain", "main", true},
      {"?ain", "ain", false},
      {"[mn]ain", "nain", true},
      {"[mn]ain", "rain", false},
      {"win-[0-9]", "win-7", true},
      {"win-[0-9]", "win-x", false},
      {"[!m]ain", "main", false},
      {"[!m]ain", "rain", true},
      {"[]]", "]", true},
      {"[!]]x", "]x", false},
      {"a*b*c", "a-b-b-c", true},
      {"a*b*c", "a-b-b-", false},
      {"é?", "éx", true},
      {"?", "é", true},
      {"main/*", "main/a/b", true},
  };
  for (const Case& c : cases) expect_matches(c, {});
}

// The opener's URL entries: case-sensitive over the whole text, `*` crossing "/".
TEST(ScopeGlob, UrlPatterns) {
  const Case cases[] = {
      {"https://*", "https://example.com/a/b?c#d", true},
      {"https://*", "https://", true},
      {"https://*", "HTTPS://example.com", false},
      {"https://*", " https://example.com", false},
      {"https://*", "http://example.com", false},
      {"http://*", "https://example.com", false},
      {"tel:*", "tel:", true},
      {"tel:*", "tel:+1-555", true},
      {"mailto:*", "mailto:", true},
      {"mailto:*", "Mailto:a@b", false},
      {"mailto:*", "file:///etc/passwd", false},
      {"https://*", "data:text/html,x", false},
      {"https://example.com/*", "https://example.com/", true},
      {"https://example.com/*", "https://example.com.evil/", false},
      {"https://??.com", "https://ab.com", true},
      {"https://??.com", "https://a.com", false},
      {"https://[a-c]x.com/*", "https://bx.com/y", true},
      {"https://[a-c]x.com/*", "https://dx.com/y", false},
      {"https://**", "https://a/b/c", true},
      {"https://x/**/y", "https://x/y", true},
      {"https://x/**/y", "https://x/a/b/y", true},
      {"https://x/**/y", "https://x/ay", false},
  };
  for (const Case& c : cases) expect_matches(c, {});
}

// The opener's path entries: letter case ignored, `*` and `?` stop at separators, `**` spans
// whole components, and a leading "." only when asked to match literally.
TEST(ScopeGlob, PathPatterns) {
  // The same options as the opener's path entries. Ignoring case extends beyond ASCII, as the
  // accented and Greek cases show.
  const GlobMatchOptions path{.case_sensitive = false, .require_literal_separator = true};
  const Case cases[] = {
      {"/home/u/*", "/home/u/file.txt", true},
      {"/home/u/*", "/HOME/U/File.TXT", true},
      {"/home/u/*", "/home/u/dir/file", false},
      {"/home/u/**", "/home/u/dir/file", true},
      {"/home/u/**", "/home/u", false},
      {"/home/u/**/*.pdf", "/home/u/a/b/c.PDF", true},
      {"/home/u/**/*.pdf", "/home/u/c.pdf", true},
      {"/home/u/**/*.pdf", "/home/u/a/c.txt", false},
      {"/home/u/?", "/home/u/a", true},
      {"/home/u/?", "/home/u//", false},
      {"/home/u/[!a]", "/home/u/b", true},
      {"/home/u/[!a]", "/home/u/A", false},
      {"/home/u/[a-c]x", "/home/u/Bx", true},
      {"/home/u/[!/]x", "/home/u//x", false},
      {"/home/u/*", "/home/u/.hidden", true},
      // Case beyond ASCII: a deny pattern for a folder is not dodged by writing it in capitals.
      {"/home/u/Données/*", "/home/u/DONNÉES/a", true},
      {"/home/u/Σ/*", "/home/u/σ/a", true},
      {"/home/u/é", "/home/u/e", false},
  };
  for (const Case& c : cases) expect_matches(c, path);

  // A leading "." in a component must then be matched by a literal ".": neither "*", "?" nor "**"
  // may consume it.
  GlobMatchOptions dot = path;
  dot.require_literal_leading_dot = true;
  const Case dot_cases[] = {
      {"/home/u/*", "/home/u/.hidden", false},       {"/home/u/.*", "/home/u/.hidden", true},
      {"/home/u/?hidden", "/home/u/.hidden", false}, {"/home/u/**/x", "/home/u/.git/x", false},
      {"/home/u/*.txt", "/home/u/a.b.txt", true},
  };
  for (const Case& c : dot_cases) expect_matches(c, dot);
}

// Each star may take any run up to a separator, so a naive matcher tries every split of the
// run between the stars: n^5 here.
TEST(ScopeGlob, ManyStarsAgainstALongText) {
  auto glob = Glob::compile("*a*a*a*a*a*b", GlobSeparators::slash);
  ASSERT_TRUE(glob);
  const GlobMatchOptions path{.require_literal_separator = true};
  const std::string text(300, 'a');
  // Every "*" stops at the "/", and no "b" comes before it, so this must fail. The check is on the
  // result and on finishing in reasonable time against 300 letters.
  EXPECT_FALSE(glob->matches(text + "/", path));
  EXPECT_TRUE(glob->matches(text + "b", path));
}

TEST(ScopeGlob, WindowsSeparators) {
  const GlobMatchOptions path{.case_sensitive = false, .require_literal_separator = true};
  // With slash_and_backslash, a separator in the pattern matches either separator in the text, so
  // the backslash pattern matches "C:/Users/u/a.txt".
  const Case cases[] = {
      {"C:\\Users\\u\\*", "c:\\users\\u\\a.txt", true},
      {"C:\\Users\\u\\*", "C:/Users/u/a.txt", true},
      {"C:\\Users\\u\\*", "C:\\Users\\u\\d\\a.txt", false},
      {"C:\\Users\\**\\a.txt", "C:\\Users\\u\\d\\a.txt", true},
  };
  for (const Case& c : cases) expect_matches(c, path, GlobSeparators::slash_and_backslash);
  // With "/" as the only separator a backslash is an ordinary character.
  expect_matches({"a\\**", "a\\b\\c", true}, {}, GlobSeparators::slash_and_backslash);
  // Under slash alone, "**" follows "a\" inside one component, so the pattern does not compile.
  EXPECT_FALSE(Glob::compile("a\\**", GlobSeparators::slash));
  // With "/" as the only separator, a backslash in the pattern does not match "/".
  expect_matches({"a\\*", "a/b", false}, {}, GlobSeparators::slash);
}

TEST(ScopeGlob, SyntaxErrors) {
  struct Error {
    std::string_view pattern;
    std::string_view message;
  };
  const Error errors[] = {
      {"***",
       "Pattern syntax error near position 2: wildcards are either regular `*` or "
       "recursive `**`"},
      {"https://x/****",
       "Pattern syntax error near position 12: wildcards are either regular "
       "`*` or recursive `**`"},
      {"a**",
       "Pattern syntax error near position 0: recursive wildcards must form a single "
       "path component"},
      {"https://a**",
       "Pattern syntax error near position 8: recursive wildcards must form a "
       "single path component"},
      {"/a/**b",
       "Pattern syntax error near position 5: recursive wildcards must form a single "
       "path component"},
      {"**x",
       "Pattern syntax error near position 2: recursive wildcards must form a single "
       "path component"},
      {"[", "Pattern syntax error near position 0: invalid range pattern"},
      {"ab[c", "Pattern syntax error near position 2: invalid range pattern"},
      {"[]", "Pattern syntax error near position 0: invalid range pattern"},
      {"[!]", "Pattern syntax error near position 0: invalid range pattern"},
      {"é[", "Pattern syntax error near position 1: invalid range pattern"},
  };
  for (const Error& e : errors) {
    auto glob = Glob::compile(e.pattern, GlobSeparators::slash);
    ASSERT_FALSE(glob) << e.pattern;
    EXPECT_EQ(glob.error().message(), e.message);
  }
}

}  // namespace
}  // namespace qm::web
