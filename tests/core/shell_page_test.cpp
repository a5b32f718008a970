// The shell's own pages as shown: the card in the shared frame, the fields filled as text.
#include "shell/core/shell_page.hpp"

#include <gtest/gtest.h>

namespace qm::shell::core {
namespace {

// Counts occurrences of part, resuming one character past each match, so overlapping matches
// count: "aaa" holds "aa" twice.
std::size_t count(const std::string& text, std::string_view part) {
  std::size_t n = 0;
  for (auto at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++n;
  return n;
}

// Each case names a page, its fields as name and value pairs, and a button text that only that
// page shows.
TEST(ShellPage, EachPageIsOneWholeDocumentWithEveryFieldFilled) {
  struct Case {
    std::string_view name;
    std::vector<PageField> fields;
    std::string_view says;
  };
  const Case cases[] = {
      {"offline",
       {{"tab title", "Down – Quillmere"},
        {"title", "Down"},
        {"what", "The server at a.test refused the connection."},
        {"address", "http://a.test/"}},
       ">Retry</button>"},
      {"unreachable",
       {{"tab title", "Quillmere"},
        {"title", "This site cannot be reached"},
        {"what", "The connection to a.test failed."},
        {"address", "http://a.test/"}},
       ">Back</button>"},
      {"crashed", {{"tab title", "Quillmere"}, {"address", "http://a.test/"}}, ">Reload</button>"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const auto page = shell_page(c.name, c.fields);
    ASSERT_TRUE(page);
    EXPECT_TRUE(page->starts_with("<!doctype html>"));
    // One style block and one main element mean the card was placed into the shared frame exactly
    // once.
    EXPECT_EQ(count(*page, "<style>"), 1u);
    EXPECT_EQ(count(*page, "<main>"), 1u);
    // The button must come after the end of the frame's SVG drawing and inside main.
    EXPECT_LT(page->find("</svg>"), page->find(c.says));
    EXPECT_LT(page->find(c.says), page->find("</main>"));
    // The first field, "tab title", becomes the document title.
    EXPECT_NE(page->find("<title>" + std::string(c.fields[0].value) + "</title>"),
              std::string::npos);
    // The crashed page gets only two fields, yet no placeholder may remain, so it must not use the
    // others.
    EXPECT_EQ(page->find("{{"), std::string::npos) << "a field left unfilled";
  }
}

TEST(ShellPage, ValuesAreTextNeverMarkupOrFields) {
  const auto page = shell_page("unreachable", {{"tab title", "Quillmere"},
                                               {"title", "{{address}}"},
                                               {"what", "<b>'x'</b> & \"y\""},
                                               {"address", "http://a.test/?q=\"><script>"}});
  ASSERT_TRUE(page);
  // The title value itself looks like a placeholder and stays literal, so filling is a single
  // pass.
  EXPECT_NE(page->find(">{{address}}</h2>"), std::string::npos);  // not filled a second time
  // <, >, ', & and " are each replaced by their entity.
  EXPECT_NE(page->find("&lt;b&gt;&#39;x&#39;&lt;/b&gt; &amp; &quot;y&quot;"), std::string::npos);
  // The address is also written into a double-quoted data-address attribute, where its quote
  // cannot end the attribute.
  EXPECT_NE(page->find("data-address=\"http://a.test/?q=&quot;&gt;&lt;script&gt;\""),
            std::string::npos);
  EXPECT_EQ(page->find("<script>\""), std::string::npos);
}

// The shared frame is not a page of its own, and unknown and empty names give no page either.
TEST(ShellPage, OnlyThePagesAreShown) {
  for (std::string_view name : {"frame", "missing", ""}) {
    EXPECT_FALSE(shell_page(name, {})) << name;
  }
}

}  // namespace
}  // namespace qm::shell::core
