// The answers file users already have: found in the profile folder under its old name, read,
// and written back in the same format.
#include "shell/gtk/consent/answer_store.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

namespace qm::shell::gtk {
namespace {

namespace fs = std::filesystem;
using core::ConsentKind;

std::string read(const fs::path& file) {
  std::ifstream in(file);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

TEST(ConsentStore, AProfileFromAnEarlierVersionKeepsItsAnswers) {
  const fs::path stored = fs::path(QM_CORE_DATA_DIR) / "stored-profile";
  const fs::path folder = fs::path(testing::TempDir()) / "consent-store-profile";
  fs::remove_all(folder);
  fs::create_directories(folder);
  fs::copy(stored, folder, fs::copy_options::recursive);
  const std::string before = read(folder / "permissions");

  ConsentStore store(answers_file(folder.string()));
  const std::string camera_site = "https://quillmere.example";
  EXPECT_EQ(store.decided("http://127.0.0.1:8080", {ConsentKind::Notifications}), true);
  EXPECT_EQ(store.decided("http://[::1]:5173", {ConsentKind::Geolocation}), true);
  // Camera and microphone together: one block refuses both; one unknown asks.
  EXPECT_EQ(store.decided(camera_site, {ConsentKind::Camera, ConsentKind::Microphone}), false);
  EXPECT_EQ(store.decided(camera_site, {ConsentKind::Microphone}), true);
  EXPECT_EQ(store.decided(camera_site, {ConsentKind::Microphone, ConsentKind::DisplayCapture}),
            std::nullopt);
  EXPECT_EQ(store.decided("http://127.0.0.1:8081", {ConsentKind::Notifications}), std::nullopt);

  // A new answer is added as a line of the same format; the old lines stay as they were.
  store.remember("http://a.test", ConsentKind::ClipboardRead, false);
  EXPECT_EQ(read(folder / "permissions"), before + "block clipboard-read http://a.test\n");
  store.forget("http://a.test", ConsentKind::ClipboardRead);
  EXPECT_EQ(read(folder / "permissions"), before);
  EXPECT_EQ(ConsentStore(answers_file(folder.string())).answers().serialize(), before);
  fs::remove_all(folder);
}

}  // namespace
}  // namespace qm::shell::gtk
