// Which names in the temporary folder are a shell's socket folders, and whose.
#include "shell/gtk/leftover_folders.hpp"

#include <gtest/gtest.h>

#include <unistd.h>

namespace qm::shell::gtk {
namespace {

TEST(LeftoverFolders, NamesTellTheirProcess) {
  const std::pair<std::string_view, std::optional<pid_t>> rows[] = {
      {"quillmere-4242-Ab12xz", 4242},
      {"quillmere-4242-Ab12_z", std::nullopt},
      {"quillmere-Ab12Cd", 0},  // older shells: no pid in the name
      {"quillmere-1-aaaaaa", 1},
      {"quillmere-04242-Ab12Cd", std::nullopt},
      {"quillmere--Ab12Cd", std::nullopt},
      {"quillmere-4242-Ab12C", std::nullopt},
      {"quillmere-4242-Ab12Cde", std::nullopt},
      {"quillmere-42x2-Ab12Cd", std::nullopt},
      {"quillmere-99999999999999999999-Ab12Cd", std::nullopt},
      {"Quillmere-0.1.8-updater-Ab12Cd", std::nullopt},  // an update's staging folder
      {"quillmere-Ab1/Cd", std::nullopt},
      {"qm-e2e-home-abc", std::nullopt},
  };
  for (const auto& [name, owner] : rows) EXPECT_EQ(socket_folder_owner(name), owner) << name;
  const std::string own = socket_folder_prefix() + "Zz99zz";
  EXPECT_EQ(socket_folder_owner(own), getpid());
}

}  // namespace
}  // namespace qm::shell::gtk
