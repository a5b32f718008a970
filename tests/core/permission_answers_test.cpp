// The remembered permission answers and their file.
#include <gtest/gtest.h>

#include "shell/core/permission_answers.hpp"

namespace qm::shell::core {
namespace {

// One text holds a case for each kind of line the parser keeps or drops: an answer that is
// overridden later, an unknown kind, an unknown answer word, a missing origin, an extra field, a
// blank line and a last line with no newline.
TEST(PermissionAnswers, ReadsWritesAndForgetsNothingElse) {
  // The second camera line repeats the first one's kind and origin, so only the later "allow" is
  // looked up and written back.
  const auto answers = PermissionAnswers::parse(
      "allow notifications http://127.0.0.1:8080\n"
      "block camera https://quillmere.example\n"
      "allow camera https://quillmere.example\n"  // a later answer wins
      "allow teleport https://quillmere.example\n"
      "maybe microphone https://quillmere.example\n"
      "allow microphone\n"
      "allow geolocation https://a.example extra\n"
      "\n"
      "block clipboard-read https://quillmere.example");
  // An allow answer reads as true, a block answer as false, and no remembered answer as
  // std::nullopt.
  EXPECT_EQ(answers.allowed("http://127.0.0.1:8080", PermissionKind::Notifications), true);
  // Answers are keyed by the exact origin text, so the same host on port 8081 finds nothing.
  EXPECT_EQ(answers.allowed("http://127.0.0.1:8081", PermissionKind::Notifications), std::nullopt);
  EXPECT_EQ(answers.allowed("https://quillmere.example", PermissionKind::Camera), true);
  // Both microphone lines were dropped: one has "maybe" as its answer, the other has no origin.
  EXPECT_EQ(answers.allowed("https://quillmere.example", PermissionKind::Microphone), std::nullopt);
  // A fourth field makes the whole line invalid rather than being ignored.
  EXPECT_EQ(answers.allowed("https://a.example", PermissionKind::Geolocation), std::nullopt);
  // The final line has no trailing newline and still parses.
  EXPECT_EQ(answers.allowed("https://quillmere.example", PermissionKind::ClipboardRead), false);
  // Only the kept answers are written, one per line, each ending in a newline; the replaced "block
  // camera" is not written.
  EXPECT_EQ(answers.serialize(),
            "allow notifications http://127.0.0.1:8080\n"
            "allow camera https://quillmere.example\n"
            "block clipboard-read https://quillmere.example\n");
  // Serialized text parses back to the same answers, so saving a loaded file again leaves it
  // unchanged.
  EXPECT_EQ(PermissionAnswers::parse(answers.serialize()).serialize(), answers.serialize());
}

// A file from an older build or edited by hand: each bad line is dropped with a warning that
// names it, and the good ones are kept.
TEST(PermissionAnswers, BadLinesAreIgnoredWithAWarning) {
  // Each case pairs one bad line with a fragment its warning must contain.
  struct Case {
    std::string line, warning;
  };
  // Origins are refused when they differ from their own normalized spelling, with the normalized
  // form named in the warning: case, a default port, a trailing slash, user info and a shortened
  // IPv4 address all count.
  const Case cases[] = {
      {"allow notifications http://127.0.0.2:PORTx",
       "ignored: the origin is not a URL (invalid port number)"},
      {"allow notifications http://127.0.0.2:70000", "ignored: the origin is not a URL"},
      {"allow notifications http://", "ignored: the origin is not a URL"},
      {"allow notifications HTTP://Quillmere.Example", "not written as http://quillmere.example"},
      {"allow notifications http://127.1", "not written as http://127.0.0.1"},
      {"allow notifications https://quillmere.example:443", "not written as"},
      {"allow notifications https://quillmere.example/", "not written as"},
      {"allow notifications http://user@quillmere.example", "not written as"},
      {"allow notifications file:///etc/passwd", "the origin is not http or https"},
      {"allow notifications velmar://localhost", "the origin is not http or https"},
      {"allow notifications null", "the origin is not a URL"},
      {"allow teleport https://quillmere.example", "unknown permission teleport"},
      {"maybe camera https://quillmere.example", "neither allow nor block"},
      {"allow camera", "not \"allow|block <kind> <origin>\""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.line);
    std::vector<std::string> warnings;
    // The bad line goes third, after a good line and a blank one, so the warning's line number
    // shows that numbering is 1-based and that blank lines are counted.
    const auto answers =
        PermissionAnswers::parse("allow camera https://quillmere.example\n\n" + c.line +
                                     "\nblock notifications http://[::1]:5173\n",
                                 &warnings);
    // The blank line and the two good lines raise no warnings, so exactly one is expected.
    ASSERT_EQ(warnings.size(), 1u);
    EXPECT_TRUE(warnings[0].starts_with("line 3 ")) << warnings[0];
    EXPECT_NE(warnings[0].find(c.warning), std::string::npos) << warnings[0];
    // The good lines on either side of the bad one survive, including an origin that is a
    // bracketed IPv6 address with a port.
    EXPECT_EQ(answers.serialize(),
              "allow camera https://quillmere.example\nblock notifications http://[::1]:5173\n");
  }
}

// origins() filters the remembered answers by both kind and answer.
TEST(PermissionAnswers, OriginsPerKindAndAnswer) {
  PermissionAnswers answers;
  answers.set("http://a.test", PermissionKind::Notifications, true);
  answers.set("http://b.test", PermissionKind::Notifications, false);
  answers.set("http://c.test", PermissionKind::Notifications, true);
  // This origin has a space and a newline that would put a second answer line into the file;
  // neither it nor the embedded d.test origin shows up among the camera answers.
  answers.set("http://c test\nallow camera http://d.test", PermissionKind::Camera, true);
  EXPECT_EQ(answers.origins(PermissionKind::Notifications, true),
            (std::vector<std::string>{"http://a.test", "http://c.test"}));
  EXPECT_EQ(answers.origins(PermissionKind::Notifications, false),
            (std::vector<std::string>{"http://b.test"}));
  EXPECT_TRUE(answers.origins(PermissionKind::Camera, true).empty());
  // Each of the six kinds survives the trip from its name back to the kind, so the names used in
  // the file stay readable.
  for (auto kind : {PermissionKind::Notifications, PermissionKind::Camera,
                    PermissionKind::Microphone, PermissionKind::DisplayCapture,
                    PermissionKind::Geolocation, PermissionKind::ClipboardRead}) {
    EXPECT_EQ(parse_permission_kind(permission_kind_name(kind)), kind);
  }
}

}  // namespace
}  // namespace qm::shell::core
