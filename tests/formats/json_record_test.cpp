/*
 * Checks the JSON reading layer: JsonRecord declares a struct's members with field, alias and
 * or_default and reads an object into them, read_json_variant and read_json_first_fit cover enum
 * names and untagged shapes, and parse_json_document keeps repeated members and their order. The
 * local read_json_value overloads describe test structs; read_error parses a text, reads it into a
 * type and returns the error text, which the cases compare word for word. The last tests pin the
 * quoting and number formatting those messages use.
 */
#include "web/json_record.hpp"

#include <gtest/gtest.h>

#include <map>
#include <optional>
#include <string>
#include <vector>

namespace qm::web {
namespace {

using Json = nlohmann::ordered_json;

// Records shaped like the ones the update client and the opener read.
struct Entry {
  std::string url;
  std::string signature;
};
// Neither member has or_default, so an entry missing either one is refused.
JsonReadResult read_json_value(const Json& v, Entry& out) {
  return JsonRecord<Json>("Entry").field("url", out.url).field("signature", out.signature).read(v);
}

struct Manifest {
  std::string version;
  std::optional<std::string> notes;
  std::optional<std::map<std::string, Entry>> platforms;
  std::optional<std::uint32_t> size;
};
// alias adds a second name for the field declared just before it; both names count as one field,
// so giving name and version is a duplicate reported under version. Optional members may be absent
// without or_default.
JsonReadResult read_json_value(const Json& v, Manifest& out) {
  return JsonRecord<Json>("Manifest")
      .field("version", out.version)
      .alias("name")
      .field("notes", out.notes)
      .field("platforms", out.platforms)
      .field("size", out.size)
      .read(v);
}

enum class Mode { basic_ui, quiet, passive };
struct Windows {
  Mode mode = Mode::passive;
  std::vector<std::string> args;
};
// field_with hands the member's value to the lambda; read_json_variant takes a string or a one-key
// map with a null value, matches names case-sensitively and lists them in the given order when
// none match. Both members have an alias and or_default, so an empty object is accepted.
JsonReadResult read_json_value(const Json& v, Windows& out) {
  return JsonRecord<Json>("Windows")
      .field_with(
          "installMode",
          [&](const Json& m) {
            return read_json_variant(
                m, out.mode,
                {{"basicUi", Mode::basic_ui}, {"quiet", Mode::quiet}, {"passive", Mode::passive}});
          })
      .alias("install-mode")
      .or_default()
      .field("installerArgs", out.args)
      .alias("installer-args")
      .or_default()
      .read(v);
}

struct Settings {
  std::vector<std::string> endpoints;
  std::string pubkey;
  bool insecure = false;
  std::optional<Windows> windows;
  std::vector<std::pair<std::string, std::string>> headers;
  std::optional<std::uint64_t> timeout;
  std::optional<std::uint16_t> port;
  double ratio = 0;
};
// Only pubkey is required: the other plain members carry or_default, and the optionals may be
// absent.
JsonReadResult read_json_value(const Json& v, Settings& out) {
  return JsonRecord<Json>("Settings")
      .field("endpoints", out.endpoints)
      .or_default()
      .field("pubkey", out.pubkey)
      .field("dangerousInsecureTransportProtocol", out.insecure)
      .alias("dangerous-insecure-transport-protocol")
      .or_default()
      .field("windows", out.windows)
      .field("headers", out.headers)
      .or_default()
      .field("timeout", out.timeout)
      .field("port", out.port)
      .field("ratio", out.ratio)
      .or_default()
      .read(v);
}

// Untagged: a URL entry or a path entry, whichever reads first.
struct ScopeEntry {
  std::optional<std::string> url;
  std::optional<std::string> path;
};
// Tries Url, then Path; each shape writes its member only once its read succeeds, so
// {"url":5,"path":"p"} fails as Url and leaves url empty before reading as Path.
JsonReadResult read_json_value(const Json& v, ScopeEntry& out) {
  return read_json_first_fit(
      v, "ScopeEntry",
      [&](const Json& e) {
        std::string url;
        auto r = JsonRecord<Json>("Url").field("url", url).read(e);
        if (r) out.url = url;
        return r;
      },
      [&](const Json& e) {
        std::string path;
        auto r = JsonRecord<Json>("Path").field("path", path).read(e);
        if (r) out.path = path;
        return r;
      });
}

// Empty text means the value was read; a parse failure is prefixed with unparsable: so it cannot
// pass for a read error.
template <class T>
std::string read_error(const std::string& text) {
  auto document = parse_json_document(text);
  if (!document) return "unparsable: " + document.error();
  T value{};
  auto r = read_json(*document, value);
  return r ? std::string() : r.error();
}

struct Case {
  std::string json;
  std::string message;  // empty: accepted
};

void expect_all(const std::vector<Case>& cases, std::string (*read)(const std::string&)) {
  for (const auto& c : cases) EXPECT_EQ(read(c.json), c.message) << c.json;
}

TEST(JsonRecord, ManifestTexts) {
  expect_all(
      {
          {R"({"version":"1"})", ""},
          {R"({"name":"1"})", ""},
          {R"({"version":"1","notes":null,"platforms":null,"unknown":{"deep":[1]}})", ""},
          {R"({})", "missing field `version`"},
          {R"({"notes":"n"})", "missing field `version`"},
          {R"({"name":"1","version":"2"})", "duplicate field `version`"},
          {R"({"version":"1","version":"2"})", "duplicate field `version`"},
          {R"({"version":"1","x":1,"x":2})", ""},
          {R"({"version":5})", "invalid type: integer `5`, expected a string"},
          {R"({"version":-5})", "invalid type: integer `-5`, expected a string"},
          {R"({"version":1.5})", "invalid type: floating point `1.5`, expected a string"},
          {R"({"version":2.0})", "invalid type: floating point `2.0`, expected a string"},
          {R"({"version":1e21})",
           "invalid type: floating point `1000000000000000000000.0`, expected a string"},
          {R"({"version":true})", "invalid type: boolean `true`, expected a string"},
          {R"({"version":null})", "invalid type: null, expected a string"},
          {R"({"version":[]})", "invalid type: sequence, expected a string"},
          {R"({"version":{}})", "invalid type: map, expected a string"},
          {R"("1.0.0")", "invalid type: string \"1.0.0\", expected struct Manifest"},
          {R"([])", "invalid type: sequence, expected struct Manifest"},
          // The first problem in document order wins; missing fields come after all members.
          {R"({"notes":5,"version":6})", "invalid type: integer `5`, expected a string"},
          {R"({"version":6,"notes":5})", "invalid type: integer `6`, expected a string"},
          {R"({"notes":5})", "invalid type: integer `5`, expected a string"},
          {R"({"version":"1","version":5})", "duplicate field `version`"},
          {R"({"version":"1","platforms":{"a":{"url":"u"}}})", "missing field `signature`"},
          {R"({"version":"1","platforms":{"a":{"url":"u","signature":"s","url":"v"}}})",
           "duplicate field `url`"},
          {R"({"version":"1","platforms":[]})", "invalid type: sequence, expected a map"},
          {R"({"version":"1","platforms":{"a":"u"}})",
           "invalid type: string \"u\", expected struct Entry"},
          {R"({"version":"1","size":4294967296})",
           "invalid value: integer `4294967296`, expected u32"},
          {R"({"version":"1","notes":"a\"b\n\u0000é\u200b"})", ""},
          {R"("a\"b\n\u0000é\u200b'")",
           "invalid type: string \"a\\\"b\\n\\0é\\u{200b}'\", expected struct Manifest"},
      },
      read_error<Manifest>);
}

// 18446744073709551615 is the u64 maximum and reads; one more no longer fits an integer, parses as
// a float and is refused as a type, printed rounded as 18446744073709552000.0. A negative timeout
// and a port of 70000, above 65535, are invalid values instead. Headers are two-element arrays,
// and an array that is too long gets different wording from one too short.
TEST(JsonRecord, SettingsTexts) {
  expect_all(
      {
          {R"({"pubkey":"k"})", ""},
          {R"({"pubkey":"k","dangerous-insecure-transport-protocol":true})", ""},
          {R"({})", "missing field `pubkey`"},
          {R"({"pubkey":"k","dangerousInsecureTransportProtocol":true,"dangerous-insecure-transport-protocol":false})",
           "duplicate field `dangerousInsecureTransportProtocol`"},
          {R"({"pubkey":"k","dangerousInsecureTransportProtocol":"yes"})",
           "invalid type: string \"yes\", expected a boolean"},
          {R"({"pubkey":"k","endpoints":"x"})", "invalid type: string \"x\", expected a sequence"},
          {R"({"pubkey":"k","endpoints":["a",1]})", "invalid type: integer `1`, expected a string"},
          {R"({"pubkey":"k","windows":null})", ""},
          {R"({"pubkey":"k","windows":{}})", ""},
          {R"({"pubkey":"k","windows":{"install-mode":"quiet","installer-args":["/S"]}})", ""},
          {R"({"pubkey":"k","windows":{"installMode":{"quiet":null}}})", ""},
          {R"({"pubkey":"k","windows":{"installMode":"quiet","install-mode":"quiet"}})",
           "duplicate field `installMode`"},
          {R"({"pubkey":"k","windows":{"installMode":"loud"}})",
           "unknown variant `loud`, expected one of `basicUi`, `quiet`, `passive`"},
          {R"({"pubkey":"k","windows":{"installMode":"Quiet"}})",
           "unknown variant `Quiet`, expected one of `basicUi`, `quiet`, `passive`"},
          {R"({"pubkey":"k","windows":{"installMode":3}})",
           "invalid type: integer `3`, expected string or map"},
          {R"({"pubkey":"k","windows":{"installMode":{"quiet":1}}})",
           "invalid type: integer `1`, expected unit variant"},
          {R"({"pubkey":"k","windows":{"installMode":{}}})",
           "invalid value: map, expected map with a single key"},
          {R"({"pubkey":"k","headers":[["a","b"],["a","c"]]})", ""},
          {R"({"pubkey":"k","headers":[[]]})", "invalid length 0, expected a tuple of size 2"},
          {R"({"pubkey":"k","headers":[["a"]]})", "invalid length 1, expected a tuple of size 2"},
          {R"({"pubkey":"k","headers":[[1]]})", "invalid type: integer `1`, expected a string"},
          {R"({"pubkey":"k","headers":[["a","b","c"]]})",
           "invalid length 3, expected fewer elements in array"},
          {R"({"pubkey":"k","headers":["ab"]})",
           "invalid type: string \"ab\", expected a tuple of size 2"},
          {R"({"pubkey":"k","headers":{"a":"b"}})", "invalid type: map, expected a sequence"},
          {R"({"pubkey":"k","timeout":18446744073709551615})", ""},
          {R"({"pubkey":"k","timeout":-1})", "invalid value: integer `-1`, expected u64"},
          {R"({"pubkey":"k","timeout":1.0})", "invalid type: floating point `1.0`, expected u64"},
          {R"({"pubkey":"k","timeout":18446744073709551616})",
           "invalid type: floating point `18446744073709552000.0`, expected u64"},
          {R"({"pubkey":"k","timeout":"5"})", "invalid type: string \"5\", expected u64"},
          {R"({"pubkey":"k","port":70000})", "invalid value: integer `70000`, expected u16"},
          {R"({"pubkey":"k","ratio":1})", ""},
          {R"({"pubkey":"k","ratio":"1"})", "invalid type: string \"1\", expected f64"},
      },
      read_error<Settings>);
}

// The alias and the main name can be mixed across fields of one document: install-mode next to
// installerArgs.
TEST(JsonRecord, ReadsValuesIntoTheirTargets) {
  auto document = parse_json_document(
      R"({"endpoints":["https://a/"],"pubkey":"k","dangerous-insecure-transport-protocol":true,
          "windows":{"install-mode":"basicUi","installerArgs":["/S","/D=x"]},
          "headers":[["a","1"],["b","2"]],"timeout":30000,"port":8080,"ratio":0.5})");
  ASSERT_TRUE(document);
  Settings s;
  ASSERT_TRUE(read_json(*document, s));
  EXPECT_EQ(s.endpoints, std::vector<std::string>{"https://a/"});
  EXPECT_EQ(s.pubkey, "k");
  EXPECT_TRUE(s.insecure);
  ASSERT_TRUE(s.windows);
  EXPECT_EQ(s.windows->mode, Mode::basic_ui);
  EXPECT_EQ(s.windows->args, (std::vector<std::string>{"/S", "/D=x"}));
  EXPECT_EQ(s.headers.size(), 2u);
  EXPECT_EQ(s.headers[1].second, "2");
  EXPECT_EQ(s.timeout, 30000u);
  EXPECT_EQ(s.port, 8080);
  EXPECT_EQ(s.ratio, 0.5);

  // Absent members keep their defaults; null empties an optional.
  document = parse_json_document(R"({"pubkey":"k","timeout":null})");
  Settings d;
  // Preset so the test can see the null member clear it rather than leave it.
  d.timeout = 5;
  ASSERT_TRUE(read_json(*document, d));
  EXPECT_FALSE(d.insecure);
  EXPECT_FALSE(d.windows);
  EXPECT_FALSE(d.timeout);
}

// Each shape names the members it should leave set: a failed earlier shape must not leave anything
// behind.
TEST(JsonRecord, FirstFittingShapeWins) {
  struct Shape {
    std::string json;
    std::optional<std::string> url;
    std::optional<std::string> path;
  };
  for (const auto& c : std::vector<Shape>{{R"({"url":"https://*"})", "https://*", std::nullopt},
                                          {R"({"path":"$HOME/*"})", std::nullopt, "$HOME/*"},
                                          {R"({"url":5,"path":"p"})", std::nullopt, "p"}}) {
    auto document = parse_json_document(c.json);
    ScopeEntry e;
    ASSERT_TRUE(read_json(*document, e)) << c.json;
    EXPECT_EQ(e.url, c.url) << c.json;
    EXPECT_EQ(e.path, c.path) << c.json;
  }
  // When no shape fits, the message names the type but not the reasons each shape failed.
  for (std::string json : {R"({"other":1})", R"("https://*")", R"({"url":5})"})
    EXPECT_EQ(read_error<ScopeEntry>(json),
              "data did not match any variant of untagged enum ScopeEntry")
        << json;
}

// The document is not a map: size counts both z members and dump returns the text unchanged, order
// included. A surrogate-pair escape decodes to one four-byte UTF-8 character.
TEST(JsonDocument, KeepsRepeatedMembersAndOrder) {
  auto document = parse_json_document(R"({"z":1,"a":{"y":[true,null],"b":2},"z":3})");
  ASSERT_TRUE(document);
  EXPECT_EQ(document->size(), 3u);
  EXPECT_EQ(document->dump(), R"({"z":1,"a":{"y":[true,null],"b":2},"z":3})");
  EXPECT_EQ(parse_json_document(R"("\ud83d\ude00")")->get<std::string>(), "\xF0\x9F\x98\x80");
}

// Refused: empty text, unclosed or unfinished values, trailing content, a trailing comma, a byte
// that is not UTF-8, a number too large for a double, and NaN. Each refusal carries some message.
TEST(JsonDocument, RefusesBadTextAndDeepNesting) {
  for (std::string text : {"", "{", R"({"a":})", "{} x", "[1,]", "\"\xFF\"", "1e999", "NaN"}) {
    auto document = parse_json_document(text);
    EXPECT_FALSE(document) << text;
    if (!document) {
      EXPECT_FALSE(document.error().empty());
    }
  }
  // Nesting is limited at 512 arrays deep: 512 reads, 513 is refused with a message that gives the
  // limit, and 100000 levels are refused as well.
  auto nested = [](std::size_t depth) { return std::string(depth, '[') + std::string(depth, ']'); };
  EXPECT_TRUE(parse_json_document(nested(512)));
  auto deep = parse_json_document(nested(513));
  ASSERT_FALSE(deep);
  EXPECT_EQ(deep.error(), "JSON nesting deeper than 512 levels");
  EXPECT_FALSE(parse_json_document(nested(100000)));
}

TEST(JsonText, QuotesCharactersAsMessagesShowThem) {
  EXPECT_EQ(quote_char(U'a'), "'a'");
  EXPECT_EQ(quote_char(U'\''), "'\\''");
  EXPECT_EQ(quote_char(U'"'), "'\"'");
  EXPECT_EQ(quote_char(U'\\'), "'\\\\'");
  EXPECT_EQ(quote_char(U'\t'), "'\\t'");
  EXPECT_EQ(quote_char(U'\x7f'), "'\\u{7f}'");
  EXPECT_EQ(quote_char(U'\u00a0'), "'\\u{a0}'");
  EXPECT_EQ(quote_char(U'\u0301'), "'\\u{301}'");
  EXPECT_EQ(quote_char(U'\U0001F600'), "'\xF0\x9F\x98\x80'");
  // quote_text uses double quotes, so there the double quote is escaped and the single one kept.
  EXPECT_EQ(quote_text("it's \"x\"\r"), "\"it's \\\"x\\\"\\r\"");
  // A combining mark is escaped only where it has nothing to combine with.
  EXPECT_EQ(quote_text("\xCC\x81"
                       "e\xCC\x81"),
            "\"\\u{301}e\xCC\x81\"");
  EXPECT_EQ(quote_text("\xE2\x80\xA8"), "\"\\u{2028}\"");
  EXPECT_EQ(quote_first_char("\xC3\xA9x"), "'\xC3\xA9'");
  // A truncated sequence and an encoded surrogate both come out as the replacement character
  // U+FFFD.
  EXPECT_EQ(quote_first_char("\xC3"), "'\xEF\xBF\xBD'");
  EXPECT_EQ(quote_first_char("\xED\xA0\x80"), "'\xEF\xBF\xBD'");  // an encoded surrogate

  // Floats print with a decimal point and no exponent, keeping the sign of -0.0; 1e-7 becomes
  // 0.0000001.
  EXPECT_EQ(json_float_text(0.1), "0.1");
  EXPECT_EQ(json_float_text(-0.0), "-0.0");
  EXPECT_EQ(json_float_text(1e-7), "0.0000001");
  std::vector<std::string_view> none;
  // The variant list reads differently for none, one and two names.
  EXPECT_EQ(json_unknown_variant("x", none), "unknown variant `x`, there are no variants");
  std::vector<std::string_view> one = {"a"};
  EXPECT_EQ(json_unknown_variant("x", one), "unknown variant `x`, expected `a`");
  std::vector<std::string_view> two = {"a", "b"};
  EXPECT_EQ(json_unknown_variant("x", two), "unknown variant `x`, expected `a` or `b`");
}

}  // namespace
}  // namespace qm::web
