/*
 * Checks answer_command_line. It returns 0 and prints for the exact version and help flags, and it
 * returns nullopt with no output for any other argument list, so the application keeps those
 * arguments.
 */
#include "app/command_line.hpp"

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "config/constants.hpp"

namespace qm::app {
namespace {

// args is taken by value so the char pointers into its strings stay valid during the call; the
// printed text comes back through out.
std::optional<int> answer(std::vector<std::string> args, std::string& out) {
  std::vector<char*> argv;
  for (auto& a : args) argv.push_back(a.data());
  std::ostringstream stream;
  auto status = answer_command_line(argv, stream);
  out = stream.str();
  return status;
}

TEST(CommandLine, AnswersHelpAndVersionAndKeepsEverythingElse) {
  std::string out;
  for (const char* flag : {"--version", "-v"}) {
    EXPECT_EQ(answer({"quillmere", flag}, out), 0);
    EXPECT_EQ(out, "Quillmere " + std::string(config::kVersion) + "\n");
  }
  for (const char* flag : {"--help", "-h"}) {
    // Help is honoured even when another argument comes before it.
    EXPECT_EQ(answer({"quillmere", "x", flag}, out), 0);
    EXPECT_TRUE(out.starts_with("Usage: quillmere [--help | --version]\n")) << out;
  }
  // Lookalikes such as -version, -V, -H or a bare help are not flags, and --restarted passes
  // through untouched.
  for (auto args :
       {std::vector<std::string>{"quillmere"},
        std::vector<std::string>{"quillmere", "--restarted", "-version", "help", "-V", "-H"}}) {
    EXPECT_EQ(answer(args, out), std::nullopt);
    EXPECT_EQ(out, "");
  }
}

}  // namespace
}  // namespace qm::app
