// What the prompt bar and the list of answers say about a request.
#include "shell/core/consent_words.hpp"

#include <gtest/gtest.h>

#include <set>

namespace qm::shell::core {
namespace {

using K = ConsentKind;

// The question names the full origin and joins the kinds with commas and a final "and". The
// subject drops the scheme and keeps host and port.
TEST(ConsentWords, QuestionAndButtonsNameTheOriginAndEveryKind) {
  struct Case {
    std::string_view origin;
    std::vector<K> kinds;
    std::string question, subject;
  };
  const Case cases[] = {
      {"http://127.0.0.1:8080",
       {K::Notifications},
       "http://127.0.0.1:8080 wants to show notifications.",
       "notifications for 127.0.0.1:8080"},
      {"https://a.test",
       {K::Camera, K::Microphone},
       "https://a.test wants to use your camera and use your microphone.",
       "camera and microphone for a.test"},
      {"http://[::1]:5173",
       {K::Geolocation, K::ClipboardRead, K::DisplayCapture},
       "http://[::1]:5173 wants to know your location, read your clipboard and share your screen.",
       "location, clipboard reading and screen sharing for [::1]:5173"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(consent_question(c.origin, c.kinds), c.question);
    EXPECT_EQ(consent_subject(c.origin, c.kinds), c.subject);
  }
}

TEST(ConsentWords, EveryKindHasWordsOfItsOwn) {
  std::set<std::string> questions, subjects;
  std::set<std::string_view> titles;
  // Each of the six kinds is fed to the question, subject and title functions on the same origin.
  for (K kind : {K::Notifications, K::Camera, K::Microphone, K::DisplayCapture, K::Geolocation,
                 K::ClipboardRead}) {
    questions.insert(consent_question("https://a.test", {kind}));
    subjects.insert(consent_subject("https://a.test", {kind}));
    // An empty title is skipped, so a kind without a title lowers the count below.
    if (!consent_kind_title(kind).empty()) titles.insert(consent_kind_title(kind));
  }
  // The sets drop duplicates, so six entries means no two kinds share the same words.
  EXPECT_EQ(questions.size(), 6u);
  EXPECT_EQ(subjects.size(), 6u);
  EXPECT_EQ(titles.size(), 6u);
}

}  // namespace
}  // namespace qm::shell::core
