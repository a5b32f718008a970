// Which calls count as the shell's own pages (local): the top-level document at the one origin
// the running backend serves itself.
#include <gtest/gtest.h>

#include "access/origin.hpp"

namespace qm::access {
namespace {

constexpr std::string_view kCustomScheme = "velmar://localhost";      // the GTK backend's
constexpr std::string_view kIntercepted = "http://velmar.localhost";  // the WebView2 backend's

struct Row {
  std::string_view url;
  bool local_on_custom_scheme;
  bool local_when_intercepted;
};

const Row kRows[] = {
    {"velmar://localhost/", true, false},
    {"velmar://localhost/index.html", true, false},
    {"VELMAR://localhost/index.html", true, false},
    {"velmar://localhost", true, false},
    {"http://velmar.localhost", false, true},
    {"http://velmar.localhost/index.html?x=1#top", false, true},
    {"http://velmar.localhost:80/assets/app.js", false, true},
    {"HTTP://VELMAR.LOCALHOST/", false, true},
    // Other ports, hosts and schemes are other origins.
    {"http://velmar.localhost:8080/", false, false},
    {"http://velmar.localhost:0/", false, false},
    {"http://velmar.localhost./", false, false},
    {"https://velmar.localhost/", false, false},
    {"http://sub.velmar.localhost/", false, false},
    {"http://velmar.localhost.example.com/", false, false},
    {"http://localhost/", false, false},
    {"velmar://other/", false, false},
    {"velmar://localhost:8080/", false, false},
    {"velmar:localhost", false, false},
    {"https://quillmere.com/", false, false},
    {"about:blank", false, false},
    {"null", false, false},
    {"not a url", false, false},
    {"", false, false},
};

TEST(ClassifyOrigin, OnlyTheBackendsOwnOriginIsLocalAndOnlyAsTheTopLevelDocument) {
  const BuiltinOrigin custom(kCustomScheme);
  const BuiltinOrigin intercepted(kIntercepted);
  for (const Row& row : kRows) {
    SCOPED_TRACE(row.url);
    const Origin remote = RemoteOrigin{std::string(row.url)};
    const auto expect = [&](const BuiltinOrigin& builtin, bool local) {
      EXPECT_EQ(classify_origin(row.url, builtin, true), local ? Origin(LocalOrigin{}) : remote);
      // In a frame of any page, a built-in page is only its address.
      EXPECT_EQ(classify_origin(row.url, builtin, false), remote);
    };
    expect(custom, row.local_on_custom_scheme);
    expect(intercepted, row.local_when_intercepted);
  }
}

TEST(ClassifyOrigin, TextThatIsNoOriginServesNothing) {
  for (std::string_view text : {"", "velmar:", "http://velmar.localhost/index.html",
                                "http://velmar.localhost/?x", "not an origin"}) {
    SCOPED_TRACE(text);
    const BuiltinOrigin builtin(text);
    EXPECT_FALSE(builtin.serves(text));
    EXPECT_FALSE(builtin.serves("http://velmar.localhost/"));
    EXPECT_FALSE(builtin.serves("velmar://localhost/"));
  }
}

}  // namespace
}  // namespace qm::access
