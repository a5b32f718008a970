// The remembered permission answers and their file.
#include <gtest/gtest.h>

#include "shell/core/permission_answers.hpp"

namespace qm::shell::core {
namespace {

TEST(PermissionAnswers, ReadsWritesAndForgetsNothingElse) {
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
  EXPECT_EQ(answers.allowed("http://127.0.0.1:8080", PermissionKind::Notifications), true);
  EXPECT_EQ(answers.allowed("http://127.0.0.1:8081", PermissionKind::Notifications), std::nullopt);
  EXPECT_EQ(answers.allowed("https://quillmere.example", PermissionKind::Camera), true);
  EXPECT_EQ(answers.allowed("https://quillmere.example", PermissionKind::Microphone), std::nullopt);
  EXPECT_EQ(answers.allowed("https://a.example", PermissionKind::Geolocation), std::nullopt);
  EXPECT_EQ(answers.allowed("https://quillmere.example", PermissionKind::ClipboardRead), false);
  EXPECT_EQ(answers.serialize(),
            "allow notifications http://127.0.0.1:8080\n"
            "allow camera https://quillmere.example\n"
            "block clipboard-read https://quillmere.example\n");
  EXPECT_EQ(PermissionAnswers::parse(answers.serialize()).serialize(), answers.serialize());
}

TEST(PermissionAnswers, OriginsPerKindAndAnswer) {
  PermissionAnswers answers;
  answers.set("http://a.test", PermissionKind::Notifications, true);
  answers.set("http://b.test", PermissionKind::Notifications, false);
  answers.set("http://c.test", PermissionKind::Notifications, true);
  answers.set("http://c test\nallow camera http://d.test", PermissionKind::Camera, true);
  EXPECT_EQ(answers.origins(PermissionKind::Notifications, true),
            (std::vector<std::string>{"http://a.test", "http://c.test"}));
  EXPECT_EQ(answers.origins(PermissionKind::Notifications, false),
            (std::vector<std::string>{"http://b.test"}));
  EXPECT_TRUE(answers.origins(PermissionKind::Camera, true).empty());
  for (auto kind : {PermissionKind::Notifications, PermissionKind::Camera,
                    PermissionKind::Microphone, PermissionKind::DisplayCapture,
                    PermissionKind::Geolocation, PermissionKind::ClipboardRead}) {
    EXPECT_EQ(parse_permission_kind(permission_kind_name(kind)), kind);
  }
}

TEST(PermissionAnswers, ForgettingOneAnswerLeavesTheOthersInOrder) {
  auto answers = PermissionAnswers::parse(
      "allow notifications http://a.test\n"
      "block camera http://a.test\n"
      "allow notifications http://b.test\n");
  EXPECT_TRUE(answers.forget("http://a.test", PermissionKind::Notifications));
  EXPECT_FALSE(answers.forget("http://a.test", PermissionKind::Notifications));
  EXPECT_FALSE(answers.forget("http://b.test", PermissionKind::Camera));
  EXPECT_EQ(answers.allowed("http://a.test", PermissionKind::Notifications), std::nullopt);
  ASSERT_EQ(answers.all().size(), 2u);
  EXPECT_EQ(answers.all()[0].origin, "http://a.test");
  EXPECT_EQ(answers.all()[0].kind, PermissionKind::Camera);
  EXPECT_EQ(answers.serialize(),
            "block camera http://a.test\n"
            "allow notifications http://b.test\n");
}

}  // namespace
}  // namespace qm::shell::core
