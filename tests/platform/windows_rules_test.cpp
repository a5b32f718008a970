// The Windows rules of open_target that are plain text work: the ShellExecuteExW record of each
// step, the order of the folder calls, the \\?\ safe-prefix rule and argument quoting.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/windows/command_line.hpp"
#include "platform/windows/open_target.hpp"
#include "platform/windows/safe_prefix.hpp"
#include "platform/windows/utf16.hpp"

namespace qm::platform::windows {
namespace {

// The exact text of each argument, grouped by the documented CommandLineToArgvW reading rules
// (the arguments of its documented examples among them). That the system's own reader gives each
// back as one argument is checked under Wine (Relaunch in tests/windows).
TEST(QuoteArgument, PlainTextIsUnchangedAndEverythingElseIsQuotedToReadBackAsOneArgument) {
  // Each row pairs an input with its exact expected text. For example, R"(C:\with space\)" is
  // quoted for its blank, and its trailing backslash is doubled so the closing quote ends the
  // quoted part instead of reading as a literal quote.
  const std::pair<std::string_view, std::string_view> rows[] = {
      {"https://example.com/a?b=c", "https://example.com/a?b=c"},
      {R"(C:\dir\file.txt)", R"(C:\dir\file.txt)"},
      {"", R"("")"},
      {"https://example.com/a b", R"("https://example.com/a b")"},
      {"https://example.com/ --incognito", R"("https://example.com/ --incognito")"},
      {"tab\there", "\"tab\there\""},
      // Backslashes are literal unless a quote follows them.
      {R"(a\\\b)", R"(a\\\b)"},
      {R"(\)", R"(\)"},
      // 2n backslashes then a quote: n backslashes, and the quote ends the quoted part.
      {R"(C:\with space\)", R"("C:\with space\\")"},
      {R"(a\\b c)", R"("a\\b c")"},
      // 2n+1 backslashes then a quote: n backslashes and a literal quote.
      {R"(a\"b)", R"("a\\\"b")"},
      {R"(ab"c)", R"("ab\"c")"},
      {R"(say "hi")", R"("say \"hi\"")"},
      {R"(a\\"b c)", R"("a\\\\\"b c")"},
      {"de fg", R"("de fg")"},
  };
  for (const auto& [input, quoted] : rows) EXPECT_EQ(quote_argument(input), quoted) << input;
}

// Conversion does not fail on bad input: ill-formed bytes become U+FFFD while the well-formed text
// around them survives, and the four-byte emoji must come out as a surrogate pair.
TEST(Utf16, ConvertsAndReplacesIllFormedSequences) {
  // The "a\xFF" "b" input is split into two literals because a hex escape takes every following
  // hex digit, so "\xFFb" would be a single escape rather than 0xFF followed by 'b'.
  const std::pair<std::string_view, std::u16string_view> rows[] = {
      {"plain", u"plain"},
      {"C:\\Users\\J\xC3\xB6rg", u"C:\\Users\\J\u00F6rg"},
      {"\xE4\xB8\xAD\xE6\x96\x87", u"\u4E2D\u6587"},
      {"\xF0\x9F\x98\x80", u"\U0001F600"},
      {"a\xFF"
       "b",
       u"a\uFFFDb"},
      {"\xE4\xB8", u"\uFFFD"},                  // truncated: one replacement for the prefix
      {"\xC0\xAF", u"\uFFFD\uFFFD"},            // overlong
      {"\xED\xA0\x80", u"\uFFFD\uFFFD\uFFFD"},  // a surrogate
  };
  for (const auto& [input, expected] : rows) EXPECT_EQ(to_utf16(input), expected) << input;
}

// can_drop_verbatim_prefix decides and drop_safe_verbatim_prefix applies the same decision: the
// loop checks that a droppable path comes back without its first four units and any other path
// comes back unchanged. Drive letters of either case, a bare root and non-ASCII names pass;
// relative forms, . and .. components, empty components, trailing dots or blanks, forbidden
// characters and device stems do not.
TEST(SafePrefix, DropsThePrefixOnlyWhereThePlainPathNamesTheSameFile) {
  // A 255-unit component is accepted and a 256-unit one is refused, though both whole paths stay
  // well under 260.
  const std::u16string long_name(255, u'a');
  const std::u16string too_long_name(256, u'a');
  // "C:\" and 257 units more make 260 without the prefix; then one more.
  const std::u16string at_limit =
      u"\\\\?\\C:\\" + std::u16string(128, u'b') + u"\\" + std::u16string(128, u'c');
  const std::u16string over_limit = at_limit + u"b";
  struct Row {
    std::u16string path;
    bool droppable;
  };
  const Row rows[] = {
      {u"\\\\?\\C:\\Users\\me\\Documents", true},
      {u"\\\\?\\d:\\", true},
      {u"\\\\?\\Z:\\a b\\c.d.txt", true},
      {u"\\\\?\\C:\\" + long_name, true},
      {at_limit, true},
      {over_limit, false},
      {u"\\\\?\\C:\\" + too_long_name, false},
      {u"C:\\Users", false},                  // no prefix
      {u"\\\\?\\UNC\\server\\share", false},  // not a disk path
      {u"\\\\?\\C:", false},                  // "C:" alone is the drive's working folder
      {u"\\\\?\\C:dir", false},
      {u"\\\\?\\1:\\dir", false},
      {u"\\\\?\\C:\\a\\.\\b", false},
      {u"\\\\?\\C:\\a\\..\\b", false},
      {u"\\\\?\\C:\\a\\\\b", false},  // empty component
      {u"\\\\?\\C:\\a\\", false},
      {u"\\\\?\\C:\\trailing.", false},
      {u"\\\\?\\C:\\trailing ", false},
      {u"\\\\?\\C:\\a\x01z", false},
      {u"\\\\?\\C:\\a\x1fz", false},
      {u"\\\\?\\C:\\a\"b", false},
      {u"\\\\?\\C:\\a*b", false},
      {u"\\\\?\\C:\\a/b", false},
      {u"\\\\?\\C:\\a:b", false},
      {u"\\\\?\\C:\\a<b", false},
      {u"\\\\?\\C:\\a>b", false},
      {u"\\\\?\\C:\\a?b", false},
      {u"\\\\?\\C:\\a|b", false},
      {u"\\\\?\\C:\\dir\\CON", false},
      {u"\\\\?\\C:\\dir\\con.txt", false},
      {u"\\\\?\\C:\\dir\\Nul .tar", false},  // the stem loses its trailing blank
      {u"\\\\?\\C:\\dir\\aux..log", false},  // and its trailing dots
      {u"\\\\?\\C:\\dir\\com1", false},
      {u"\\\\?\\C:\\LPT9\\x", false},
      {u"\\\\?\\C:\\dir\\COM0", true},
      {u"\\\\?\\C:\\dir\\LPT10", true},
      {u"\\\\?\\C:\\dir\\CONSOLE", true},
      {u"\\\\?\\C:\\dir\\CON.tar.gz", true},  // the stem is what precedes the last dot
      {u"\\\\?\\C:\\dir\\.CON", true},
      {u"\\\\?\\C:\\\u4E2D\u6587", true},
  };
  for (const auto& row : rows) {
    // The UTF-16 path is narrowed unit by unit only to name the row in a failure message.
    const std::string shown(row.path.begin(), row.path.end());
    EXPECT_EQ(can_drop_verbatim_prefix(row.path), row.droppable) << shown;
    EXPECT_EQ(drop_safe_verbatim_prefix(row.path), row.droppable
                                                       ? std::u16string_view(row.path).substr(4)
                                                       : std::u16string_view(row.path))
        << shown;
  }
}

// Records each Win32 call in order; answers as configured.
struct FakeShell : ShellCalls {
  bool directory = false;
  // Left empty, GetFullPathNameW reports failure, which sends a folder target to the explore
  // fallback.
  std::optional<std::u16string> full_path;
  // False makes ILCreateFromPathW return nullptr.
  bool create_list = true;
  // Only an answer of 0 leads to a successful open in the tests below.
  std::int32_t open_result = 0;
  // False makes ShellExecuteExW fail, after which open_target asks for the last error.
  bool execute_ok = true;

  // Names of the calls in the order they happen, compared whole by each test.
  std::vector<std::string> calls;
  std::vector<ShellExecuteRecord> records;
  // The path handed to ILCreateFromPathW, which shows whether the safe prefix was dropped.
  std::u16string list_path;
  // Its address is the ItemIdList the fake returns, and the checks below compare against it.
  int list_token = 0;

  bool is_directory(const std::u16string&) override {
    calls.push_back("is_directory");
    return directory;
  }
  std::optional<std::u16string> full_path_name(const std::u16string&) override {
    calls.push_back("GetFullPathNameW");
    return full_path;
  }
  void co_initialize() override { calls.push_back("CoInitialize"); }
  ItemIdList il_create_from_path(const std::u16string& path) override {
    calls.push_back("ILCreateFromPathW");
    list_path = path;
    return create_list ? &list_token : nullptr;
  }
  std::int32_t open_folder_and_select_items(ItemIdList folder, std::span<const ItemIdList> items,
                                            std::uint32_t flags) override {
    calls.push_back("SHOpenFolderAndSelectItems");
    // The same list must serve as the folder and as the only selected item, with no flags.
    EXPECT_EQ(folder, &list_token);
    EXPECT_EQ(std::vector<ItemIdList>(items.begin(), items.end()),
              std::vector<ItemIdList>{&list_token});
    EXPECT_EQ(flags, 0u);
    return open_result;
  }
  void il_free(ItemIdList list) override {
    calls.push_back("ILFree");
    EXPECT_EQ(list, &list_token);
  }
  bool shell_execute_ex(const ShellExecuteRecord& record) override {
    calls.push_back("ShellExecuteExW");
    records.push_back(record);
    return execute_ok;
  }
  // Gives error 2 with its message, which the failure test expects in the displayed error.
  IoError last_error() override {
    calls.push_back("GetLastError");
    return {"The system cannot find the file specified.", 2};
  }
};

// Starts from a default record, so size, mask and show keep their defaults and only verb, file,
// parameters and class name are set.
ShellExecuteRecord record(std::optional<std::u16string> verb, std::u16string file,
                          std::optional<std::u16string> parameters,
                          std::optional<std::u16string> class_name) {
  ShellExecuteRecord r;
  r.verb = std::move(verb);
  r.file = std::move(file);
  r.parameters = std::move(parameters);
  r.class_name = std::move(class_name);
  return r;
}

// Without a program, open_target first asks whether the target is a folder and then passes the
// target as the file; "inAppBrowser" counts as no program. With a named program there is no folder
// check: the program is the file and the target, quoted only if it needs it, becomes the
// parameters, even for a folder.
TEST(WindowsOpenTarget, EachStepHandsShellExecuteExWItsRecord) {
  const ShellExecuteRecord base;
  // Every expected record inherits these size, mask and show values from its default.
  EXPECT_EQ(base.cb_size, 112u);
  EXPECT_EQ(base.f_mask, 0u);
  EXPECT_EQ(base.show, 1);

  struct Row {
    std::string_view name;
    std::string_view target;
    std::optional<std::string_view> program;
    bool directory;
    std::vector<std::string> calls;
    ShellExecuteRecord expected;
  };
  const Row rows[] = {
      {"web address",
       "https://example.com/a?b",
       std::nullopt,
       false,
       {"is_directory", "ShellExecuteExW"},
       record(std::nullopt, u"https://example.com/a?b", std::nullopt, std::nullopt)},
      {"inAppBrowser is no program",
       "mailto:a@b.c",
       "inAppBrowser",
       false,
       {"is_directory", "ShellExecuteExW"},
       record(std::nullopt, u"mailto:a@b.c", std::nullopt, std::nullopt)},
      {"named program, target quoted",
       "https://example.com/a b",
       "firefox",
       false,
       {"ShellExecuteExW"},
       record(std::nullopt, u"firefox", u"\"https://example.com/a b\"", std::nullopt)},
      {"named program, folder target",
       "C:\\Work",
       "C:\\Tools\\viewer.exe",
       true,
       {"ShellExecuteExW"},
       record(std::nullopt, u"C:\\Tools\\viewer.exe", u"C:\\Work", std::nullopt)},
      {"non-ASCII file",
       "C:\\J\xC3\xB6rg\\b.pdf",
       std::nullopt,
       false,
       {"is_directory", "ShellExecuteExW"},
       record(std::nullopt, u"C:\\J\u00F6rg\\b.pdf", std::nullopt, std::nullopt)},
  };
  for (const auto& row : rows) {
    FakeShell shell;
    shell.directory = row.directory;
    EXPECT_TRUE(open_target(shell, row.target, row.program)) << row.name;
    EXPECT_EQ(shell.calls, row.calls) << row.name;
    ASSERT_EQ(shell.records.size(), 1u) << row.name;
    EXPECT_EQ(shell.records[0], row.expected) << row.name;
  }
}

// A folder opened without a program goes through its full path: GetFullPathNameW, COM
// initialisation, an item list, the open-and-select call, then freeing the list, with no
// ShellExecuteExW. The prefix is dropped only where can_drop_verbatim_prefix allows, so the path
// ending in CON keeps it and a plain path passes unchanged.
TEST(WindowsOpenTarget, AFolderOpensThroughTheShellNamespaceWithoutTheSafePrefix) {
  const std::pair<std::u16string, std::u16string> paths[] = {
      {u"\\\\?\\C:\\Work\\Images", u"C:\\Work\\Images"},
      {u"\\\\?\\C:\\Work\\CON", u"\\\\?\\C:\\Work\\CON"},
      {u"D:\\Plain", u"D:\\Plain"},
  };
  for (const auto& [full, used] : paths) {
    FakeShell shell;
    shell.directory = true;
    shell.full_path = full;
    // The target text never reaches the namespace calls; only the answered full path does.
    EXPECT_TRUE(open_target(shell, "Images", std::nullopt));
    EXPECT_EQ(shell.list_path, used);
    EXPECT_EQ(shell.calls, (std::vector<std::string>{"is_directory", "GetFullPathNameW",
                                                     "CoInitialize", "ILCreateFromPathW",
                                                     "SHOpenFolderAndSelectItems", "ILFree"}));
    EXPECT_TRUE(shell.records.empty());
  }
}

// Whichever namespace step fails, the fallback is one ShellExecuteExW with the explore verb, the
// folder class and the original target text rather than the full path. A created list is still
// freed before the fallback, and an answer of 1 falls back just as a negative one does.
TEST(WindowsOpenTarget, AFailedNamespaceStepFallsBackToExploreWithTheTargetText) {
  const ShellExecuteRecord explore = record(u"explore", u".\\Images", std::nullopt, u"folder");
  struct Row {
    std::string_view name;
    bool full_path;
    bool create_list;
    std::int32_t open_result;
    std::vector<std::string> calls;
  };
  const Row rows[] = {
      {"GetFullPathNameW fails",
       false,
       true,
       0,
       {"is_directory", "GetFullPathNameW", "ShellExecuteExW"}},
      {"ILCreateFromPathW fails",
       true,
       false,
       0,
       {"is_directory", "GetFullPathNameW", "CoInitialize", "ILCreateFromPathW",
        "ShellExecuteExW"}},
      {"SHOpenFolderAndSelectItems fails",
       true,
       true,
       static_cast<std::int32_t>(0x80004005),
       {"is_directory", "GetFullPathNameW", "CoInitialize", "ILCreateFromPathW",
        "SHOpenFolderAndSelectItems", "ILFree", "ShellExecuteExW"}},
      {"SHOpenFolderAndSelectItems answers S_FALSE",
       true,
       true,
       1,
       {"is_directory", "GetFullPathNameW", "CoInitialize", "ILCreateFromPathW",
        "SHOpenFolderAndSelectItems", "ILFree", "ShellExecuteExW"}},
  };
  for (const auto& row : rows) {
    FakeShell shell;
    shell.directory = true;
    if (row.full_path) shell.full_path = u"C:\\Work\\Images";
    shell.create_list = row.create_list;
    shell.open_result = row.open_result;
    // open_target still reports success because the fallback ShellExecuteExW succeeds.
    EXPECT_TRUE(open_target(shell, ".\\Images", std::nullopt)) << row.name;
    EXPECT_EQ(shell.calls, row.calls) << row.name;
    ASSERT_EQ(shell.records.size(), 1u) << row.name;
    EXPECT_EQ(shell.records[0], explore) << row.name;
  }
}

// Both targets end in a failed ShellExecuteExW; the folder reaches it through the explore fallback
// because full_path is left empty. The displayed error appends the code to the message as "(os
// error 2)".
TEST(WindowsOpenTarget, AFailedShellExecuteExWReportsTheLastError) {
  for (const bool directory : {false, true}) {
    FakeShell shell;
    shell.directory = directory;
    shell.execute_ok = false;
    const auto result = open_target(shell, "nohandler:x", std::nullopt);
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error().display(), "The system cannot find the file specified. (os error 2)");
    EXPECT_EQ(shell.calls.back(), "GetLastError");
  }
}

}  // namespace
}  // namespace qm::platform::windows
