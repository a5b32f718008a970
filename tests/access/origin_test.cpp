// Which page addresses count as the shell's own (local) pages.
#include <gtest/gtest.h>

#include "access/origin.hpp"

namespace qm::access {
namespace {

struct Row {
  std::string_view url;
  bool local;
};

const Row kRows[] = {
    // The built-in origin on Windows, at any path; the default port is the same origin.
    {"http://velmar.localhost", true},
    {"http://velmar.localhost/", true},
    {"http://velmar.localhost/index.html?x=1#top", true},
    {"http://velmar.localhost:80/assets/app.js", true},
    {"HTTP://VELMAR.LOCALHOST/", true},
    // The Linux shell's built-in scheme.
    {"velmar://localhost/", true},
    {"velmar://localhost/index.html", true},
    {"VELMAR://localhost/index.html", true},
    // Everything else is remote, other ports of the built-in host included.
    {"http://velmar.localhost:8080/", false},
    {"http://velmar.localhost:81", false},
    {"http://velmar.localhost:443/", false},
    {"http://velmar.localhost:0/", false},
    {"http://velmar.localhost:65535/index.html", false},
    {"http://velmar.localhost./", false},
    {"https://velmar.localhost/", false},
    {"http://velmar.localhost.example.com/", false},
    {"http://sub.velmar.localhost/", false},
    {"http://other.localhost/", false},
    {"http://localhost/", false},
    {"http://127.0.0.1/", false},
    {"velmar://other/", false},
    {"velmar://localhost:8080/", false},
    {"velmar:localhost", false},
    {"https://quillmere.com/", false},
    {"about:blank", false},
    {"not a url", false},
    {"", false},
};

TEST(ClassifyOrigin, BuiltinPagesAreLocalAndEveryOtherAddressRemoteWithItsWholeText) {
  for (const Row& row : kRows) {
    SCOPED_TRACE(row.url);
    const Origin origin = classify_origin(row.url);
    if (row.local) {
      EXPECT_TRUE(std::holds_alternative<LocalOrigin>(origin));
    } else {
      EXPECT_EQ(origin, Origin(RemoteOrigin{std::string(row.url)}));
    }
  }
}

TEST(ClassifyOrigin, OtherRegisteredSchemesCountToo) {
  const std::string_view schemes[] = {"velmar", "assets"};
  EXPECT_TRUE(
      std::holds_alternative<LocalOrigin>(classify_origin("http://assets.localhost/x", schemes)));
  EXPECT_TRUE(
      std::holds_alternative<LocalOrigin>(classify_origin("assets://localhost/x", schemes)));
  EXPECT_FALSE(std::holds_alternative<LocalOrigin>(
      classify_origin("http://assets.localhost:8080/x", schemes)));
  EXPECT_FALSE(std::holds_alternative<LocalOrigin>(classify_origin("assets://localhost/x")));
}

}  // namespace
}  // namespace qm::access
