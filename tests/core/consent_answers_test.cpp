// The remembered consent answers and their file's text.
#include <gtest/gtest.h>

#include "shell/core/consent_answers.hpp"

namespace qm::shell::core {
namespace {

TEST(ConsentAnswers, ReadsWritesAndForgetsNothingElse) {
  // Each line reads "allow|block <kind> <origin>". Unknown kinds, words other than allow or block,
  // a missing origin, an extra field and blank lines are all dropped. A second answer for the same
  // origin and kind replaces the first.
  const auto answers = ConsentAnswers::parse(
      "allow notifications http://127.0.0.1:8080\n"
      "block camera https://quillmere.example\n"
      "allow camera https://quillmere.example\n"  // a later answer wins
      "allow teleport https://quillmere.example\n"
      "maybe microphone https://quillmere.example\n"
      "allow microphone\n"
      "allow geolocation https://a.example extra\n"
      "\n"
      "block clipboard-read https://quillmere.example");
  EXPECT_EQ(answers.allowed("http://127.0.0.1:8080", ConsentKind::Notifications), true);
  // Answers match the exact origin text, so another port finds no answer.
  EXPECT_EQ(answers.allowed("http://127.0.0.1:8081", ConsentKind::Notifications), std::nullopt);
  EXPECT_EQ(answers.allowed("https://quillmere.example", ConsentKind::Camera), true);
  // Both microphone lines were dropped (one said "maybe", one had no origin), so there is no
  // answer at all rather than a refusal.
  EXPECT_EQ(answers.allowed("https://quillmere.example", ConsentKind::Microphone), std::nullopt);
  EXPECT_EQ(answers.allowed("https://a.example", ConsentKind::Geolocation), std::nullopt);
  // The answer is tri-state: `false` is a remembered block, while `std::nullopt` means no answer
  // is kept.
  EXPECT_EQ(answers.allowed("https://quillmere.example", ConsentKind::ClipboardRead), false);
  // Only the three kept answers are written, one per line, each ending in a newline, even though
  // the input's last line had none.
  EXPECT_EQ(answers.serialize(),
            "allow notifications http://127.0.0.1:8080\n"
            "allow camera https://quillmere.example\n"
            "block clipboard-read https://quillmere.example\n");
  // Reading back what was written gives the same text, so a save after a load changes nothing.
  EXPECT_EQ(ConsentAnswers::parse(answers.serialize()).serialize(), answers.serialize());
}

// A file from an older build or edited by hand: each bad line is dropped with a warning that
// names it, and the good ones are kept.
TEST(ConsentAnswers, BadLinesAreIgnoredWithAWarning) {
  struct Case {
    std::string line, warning;
  };
  // Each warning is compared only as a substring, so most cases check just the telling part of the
  // message.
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
    // The bad line sits third, after a valid line and a blank one, between two valid answers.
    const auto answers =
        ConsentAnswers::parse("allow camera https://quillmere.example\n\n" + c.line +
                                  "\nblock notifications http://[::1]:5173\n",
                              &warnings);
    // Exactly one warning per case shows that the blank line itself raises none.
    ASSERT_EQ(warnings.size(), 1u);
    EXPECT_TRUE(warnings[0].starts_with("line 3 ")) << warnings[0];
    EXPECT_NE(warnings[0].find(c.warning), std::string::npos) << warnings[0];
    // The good lines on either side survive in order, and the bad line leaves no trace.
    EXPECT_EQ(answers.serialize(),
              "allow camera https://quillmere.example\nblock notifications http://[::1]:5173\n");
  }
}

TEST(ConsentAnswers, OriginsPerKindAndAnswer) {
  ConsentAnswers answers;
  answers.set("http://a.test", ConsentKind::Notifications, true);
  answers.set("http://b.test", ConsentKind::Notifications, false);
  answers.set("http://c.test", ConsentKind::Notifications, true);
  // This origin holds a space and a newline that would read as a second line when written out. The
  // check below shows it leaves no camera answer at all.
  answers.set("http://c test\nallow camera http://d.test", ConsentKind::Camera, true);
  // `origins` filters by both kind and answer and keeps the order in which answers were set.
  EXPECT_EQ(answers.origins(ConsentKind::Notifications, true),
            (std::vector<std::string>{"http://a.test", "http://c.test"}));
  EXPECT_EQ(answers.origins(ConsentKind::Notifications, false),
            (std::vector<std::string>{"http://b.test"}));
  EXPECT_TRUE(answers.origins(ConsentKind::Camera, true).empty());
  for (auto kind :
       {ConsentKind::Notifications, ConsentKind::Camera, ConsentKind::Microphone,
        ConsentKind::DisplayCapture, ConsentKind::Geolocation, ConsentKind::ClipboardRead}) {
    // Every kind's name parses back to the same kind, so names written to the file can be read
    // again.
    EXPECT_EQ(parse_consent_kind(consent_kind_name(kind)), kind);
  }
}

TEST(ConsentAnswers, ForgettingOneAnswerLeavesTheOthersInOrder) {
  auto answers = ConsentAnswers::parse(
      "allow notifications http://a.test\n"
      "block camera http://a.test\n"
      "allow notifications http://b.test\n");
  // `forget` returns whether something was removed, so a second forget of the same pair gives
  // `false`.
  EXPECT_TRUE(answers.forget("http://a.test", ConsentKind::Notifications));
  EXPECT_FALSE(answers.forget("http://a.test", ConsentKind::Notifications));
  // b.test has an answer, but not for camera, so nothing matches and nothing is removed.
  EXPECT_FALSE(answers.forget("http://b.test", ConsentKind::Camera));
  EXPECT_EQ(answers.allowed("http://a.test", ConsentKind::Notifications), std::nullopt);
  // `all()` keeps the surviving answers in their file order.
  ASSERT_EQ(answers.all().size(), 2u);
  EXPECT_EQ(answers.all()[0].origin, "http://a.test");
  EXPECT_EQ(answers.all()[0].kind, ConsentKind::Camera);
  EXPECT_EQ(answers.serialize(),
            "block camera http://a.test\n"
            "allow notifications http://b.test\n");
}

}  // namespace
}  // namespace qm::shell::core
