// The opener's reveal on Windows paths: what reaches the revealer (the OS edge, recorded here)
// for each list of paths, or the exact error text, with the real Win32 path calls. Wine has no
// network shares, so a share's existence is the one answer given in their place.
#include <gtest/gtest.h>
#include <windows.h>

#include <set>

#include "opener/reveal.hpp"
#include "test_support.hpp"

namespace qm::windows_test {
namespace {

// Records one show_items call. The defaulted == compares folder and items in order, so expected
// lists must match exactly.
struct Shown {
  std::string folder;
  std::vector<std::string> items;
  friend bool operator==(const Shown&, const Shown&) = default;
};

class RecordingRevealer : public platform::ItemRevealer {
 public:
  std::vector<Shown> shown;
  // Every call is recorded and succeeds, so any error comes from reveal_items' own path handling.
  std::expected<void, platform::IoError> show_items(std::string_view folder,
                                                    std::span<const std::string> items) override {
    shown.push_back({std::string(folder), {items.begin(), items.end()}});
    return {};
  }
};

// The real calls, except that the named shares exist.
class CallsWithShares : public platform::windows::RevealPathCalls {
 public:
  // full_path_name always goes to the system. exists answers true for a listed share compared as
  // exact text, so "\\server\share\" and "\\server\share" are different entries.
  explicit CallsWithShares(std::set<std::u16string> shares) : shares_(std::move(shares)) {}
  std::expected<std::u16string, platform::IoError> full_path_name(
      const std::u16string& path) override {
    return native().full_path_name(path);
  }
  bool exists(const std::u16string& path) override {
    return shares_.contains(path) || native().exists(path);
  }

 private:
  static platform::windows::RevealPathCalls& native() {
    return platform::windows::native_reveal_path_calls();
  }
  std::set<std::u16string> shares_;
};

// Widens char by char, which holds only for ASCII paths like the ones used here.
std::string make_file(const std::string& folder, const std::string& name) {
  const std::string path = folder + "\\" + name;
  CloseHandle(CreateFileW(std::wstring(path.begin(), path.end()).c_str(), GENERIC_WRITE, 0, nullptr,
                          CREATE_NEW, 0, nullptr));
  return path;
}

struct RevealCase {
  std::string name;
  std::vector<std::string> paths;
  std::vector<Shown> shown;  // in order; empty when it fails or has nothing to show
  std::string error;         // empty when it succeeds
};

TEST(ServiceReveal, WindowsPathsReachTheRevealerAsTheRulesSay) {
  const std::string scratch = utf8(scratch_folder(L"service reveal"));
  const std::string other = utf8(scratch_folder(L"service reveal other"));
  const std::string a = make_file(scratch, "a.txt");
  const std::string b = make_file(scratch, "b c.txt");
  const std::string c = make_file(other, "c.txt");
  CreateDirectoryW(std::wstring(scratch.begin(), scratch.end()).append(L"\\sub").c_str(), nullptr);
  // Forward-slash form of scratch, assuming it starts with "C:\". For example, "C:\t\service
  // reveal" becomes "C:/t\service reveal", and with "/./sub/../a.txt" appended it must resolve to
  // a.
  const std::string scratch_slashes = "C:/" + scratch.substr(3);
  std::string nul = a;
  // Puts a NUL before ".txt", giving "...\a\0.txt".
  nul.insert(nul.size() - 4, 1, '\0');

  // In every failing case an earlier path is valid, yet shown stays empty. So each path is checked
  // before anything is shown.
  const std::vector<RevealCase> cases = {
      {"nothing to show", {}, {}, ""},
      {"drive root: the folder is the empty path", {"C:\\"}, {{"", {"C:\\"}}}, ""},
      {"share root: the folder is the server",
       {"\\\\server\\share\\"},
       {{"\\\\server", {"\\\\server\\share\\"}}},
       ""},
      {"a folder with a closing separator is the folder's item",
       {scratch + "\\sub\\"},
       {{scratch, {scratch + "\\sub\\"}}},
       ""},
      {"items grouped by folder in one pass, in their order",
       {b, c, scratch_slashes + "/./sub/../a.txt"},
       {{scratch, {b, a}}, {other, {c}}},
       ""},
      {"a safe verbatim path loses its prefix", {"\\\\?\\" + a}, {{scratch, {a}}}, ""},
      {"a NUL in the path", {a, nul}, {}, "strings passed to WinAPI cannot contain NULs"},
      {"a NUL after a verbatim prefix",
       {"\\\\?\\" + nul},
       {},
       "strings passed to WinAPI cannot contain NULs"},
      {"an empty path", {a, ""}, {}, "cannot make an empty path absolute"},
      {"one path missing: nothing is shown", {a, scratch + "\\gone.txt"}, {}, "path doesn't exist"},
      {"the root of a verbatim share has no parent",
       {a, "\\\\?\\UNC\\server\\share"},
       {},
       "Path doesn't have a parent: \\\\?\\UNC\\server\\share"},
  };
  // Both share forms are listed, so those cases get past the existence check.
  CallsWithShares calls({u"\\\\server\\share\\", u"\\\\?\\UNC\\server\\share"});
  for (const RevealCase& t : cases) {
    // A fresh revealer for each case, so shown holds only this case's calls.
    RecordingRevealer revealer;
    const auto revealed = opener::reveal_items(t.paths, revealer, calls);
    if (t.error.empty()) {
      EXPECT_TRUE(revealed.has_value()) << t.name << ": " << revealed.error();
    } else {
      // ASSERT ends the whole test at the first case that succeeds when it should fail.
      ASSERT_FALSE(revealed.has_value()) << t.name;
      EXPECT_EQ(revealed.error(), t.error) << t.name;
    }
    // Compared in both branches, so a failing case must have shown nothing.
    EXPECT_EQ(revealer.shown, t.shown) << t.name;
  }
}

}  // namespace
}  // namespace qm::windows_test
