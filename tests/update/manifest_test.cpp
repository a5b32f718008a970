// Manifests read exactly as a check reads them, with every catalogue text that needs no
// network; the version decision; the platform keys and placeholders of both builds.
#include <gtest/gtest.h>

#include "update/endpoint_url.hpp"
#include "update/identity.hpp"
#include "update/manifest.hpp"
#include "update/pending_update.hpp"
#include "update/release.hpp"
#include "web/json_record.hpp"

namespace qm::update {
namespace {

// Inputs for one evaluation besides the manifest text. The defaults describe a Windows build at
// 0.1.7 with no explicit target and downgrades refused, so each case names only the fields it
// changes.
struct Options {
  std::string current = "0.1.7";
  std::optional<std::string> target;
  bool allow_downgrades = false;
  Identity identity = windows_identity();
};

// "error: <text>", "null", or "<version> <date|null> <body|null> <url> <signature>".
std::string outcome(const std::string& manifest, const Options& o = {}) {
  // The steps run in the order a check uses them: parse the JSON, read the manifest, decide on a
  // version and platform, then format the date. The first failure returns at once, so a later
  // step's error never appears.
  auto document = web::parse_json_document(manifest);
  if (!document) return "not JSON";
  auto read = read_manifest(std::move(*document));
  if (!read) return "error: " + read.error();
  // o.current is always a version the test chooses; an invalid one would throw and fail the test
  // rather than give an outcome.
  auto current = web::parse_semantic_version(o.current).value();
  auto found =
      evaluate_release(std::move(*read), current, o.identity, o.target, o.allow_downgrades);
  if (!found) return "error: " + found.error();
  // found holds an optional inside an expected. Success with no value means no update applies, for
  // example an equal version, or an older one with downgrades refused.
  if (!*found) return "null";
  // pub_date is already parsed by read_manifest. This step fails only when the stored time cannot
  // be written back as text, as in the year 10000 case further down.
  auto date = release_date_text(**found);
  if (!date) return "error: " + date.error();
  // No rid is passed, so the record has no resource id. dump() writes an absent date or body as
  // null and a present one in quotes, which is the form the expected strings use.
  auto record = result_record(std::nullopt, current, **found, *date);
  return record["version"].get<std::string>() + " " + record["date"].dump() + " " +
         record["body"].dump() + " " + std::string((*found)->download.url.href()) + " " +
         (*found)->download.signature;
}

// Builds a manifest with a top-level url and signature and no platforms map, so its one download
// serves any platform asked for. extra goes in just before the closing brace and must start with a
// comma.
std::string dynamic(const std::string& version, const std::string& extra = "") {
  return R"({"version": ")" + version + R"(", "url": "https://dl.test/a", "signature": "s")" +
         extra + "}";
}

// The both manifest offers installer-specific keys and plain keys for two systems. The cases show
// the specific key chosen first, the plain key used as a fallback, an explicit target looked up
// alone, and error texts that list the keys tried, in order.
TEST(Manifest, ShapesAndKeyChoice) {
  const std::string both = R"({"version": "0.1.8", "platforms": {
      "windows-x86_64": {"url": "https://dl.test/plain", "signature": "p"},
      "windows-x86_64-nsis": {"url": "https://dl.test/nsis", "signature": "n"},
      "linux-x86_64": {"url": "https://dl.test/linux", "signature": "l"},
      "linux-x86_64-deb": {"url": "https://dl.test/deb", "signature": "d"}}})";
  const std::string plain_only = R"({"version": "0.1.8", "platforms": {
      "windows-x86_64": {"url": "https://dl.test/plain", "signature": "p"},
      "linux-x86_64": {"url": "https://dl.test/linux", "signature": "l"}}})";
  // The other Options fields keep their defaults, so this is a Linux build at 0.1.7.
  const Options linux{.identity = linux_identity()};
  // An unknown installer kind has no specific key, so only the plain os-arch key is tried; the
  // last error case shows this as a one-element list.
  const Options unknown_kind{.identity = {"windows", "x86_64", InstallerKind::unknown}};
  struct Case {
    std::string manifest;
    Options options;
    std::string expected;
  };
  const Case cases[] = {
      {both, {}, "0.1.8 null null https://dl.test/nsis n"},
      {both, linux, "0.1.8 null null https://dl.test/deb d"},
      {both, unknown_kind, "0.1.8 null null https://dl.test/plain p"},
      {plain_only, {}, "0.1.8 null null https://dl.test/plain p"},
      {plain_only, linux, "0.1.8 null null https://dl.test/linux l"},
      {both, {.target = "linux-x86_64"}, "0.1.8 null null https://dl.test/linux l"},
      {both,
       {.target = "windows-aarch64"},
       "error: the platform `windows-aarch64` was not found in the response `platforms` object"},
      {R"({"version": "0.0.1", "platforms": {"darwin-aarch64": {"url": "https://dl.test/m", "signature": "m"}}})",
       {},
       "error: None of the fallback platforms `[\"windows-x86_64-nsis\", \"windows-x86_64\"]` were "
       "found in the response `platforms` object"},
      {R"({"version": "0.0.1", "platforms": {}})", linux,
       "error: None of the fallback platforms `[\"linux-x86_64-deb\", \"linux-x86_64\"]` were "
       "found in the response `platforms` object"},
      {R"({"version": "0.1.8", "platforms": {}})", unknown_kind,
       "error: None of the fallback platforms `[\"windows-x86_64\"]` were found in the response "
       "`platforms` object"},
      // Static wins over top-level url; the dynamic entry serves any target.
      {R"({"version": "0.1.8", "url": "https://dl.test/top", "signature": "t",
           "platforms": {"windows-x86_64": {"url": "https://dl.test/plain", "signature": "p"}}})",
       {},
       "0.1.8 null null https://dl.test/plain p"},
      {dynamic("0.1.8"), {.target = "anything"}, "0.1.8 null null https://dl.test/a s"},
      {R"({"version": "0.1.8", "platforms": null, "url": "https://dl.test/a", "signature": "s"})",
       {},
       "0.1.8 null null https://dl.test/a s"},
      {R"({"version": "0.1.8"})", {}, "error: the `url` field was not set on the updater response"},
      {R"({"version": "0.1.8", "signature": "s"})",
       {},
       "error: the `url` field was not set on the updater response"},
      {R"({"version": "0.1.8", "url": "https://dl.test/a"})",
       {},
       "error: the `signature` field was not set on the updater response"},
  };
  // The manifest is streamed with a failure so that the failing case can be identified.
  for (const auto& c : cases) EXPECT_EQ(outcome(c.manifest, c.options), c.expected) << c.manifest;
}

TEST(Manifest, VersionDecision) {
  struct Case {
    std::string version;
    std::string current;
    bool allow_downgrades;
    std::string expected;  // the release version, or "null"
  };
  // Equal versions never count as an update, even when downgrades are allowed.
  const Case cases[] = {
      {"0.1.7", "0.1.7", false, "null"},
      {"0.1.7", "0.1.7", true, "null"},
      {"0.1.6", "0.1.7", false, "null"},
      {"0.1.6", "0.1.7", true, "0.1.6"},
      {"v0.1.8", "0.1.7", false, "0.1.8"},
      {"vvv0.1.8", "0.1.7", false, "0.1.8"},
      {"0.1.8-beta.1", "0.1.7", false, "0.1.8-beta.1"},
      {"0.1.8-beta.1", "0.1.8", false, "null"},
      {"0.1.8-beta.2", "0.1.8-beta.10", false, "null"},
      {"0.1.8-beta.11", "0.1.8-beta.10", false, "0.1.8-beta.11"},
      {"0.1.7+2", "0.1.7", false, "0.1.7+2"},
      {"0.1.7+10", "0.1.7+9", false, "0.1.7+10"},
      {"0.1.7+9", "0.1.7+10", false, "null"},
      {"0.1.7+9", "0.1.7+10", true, "0.1.7+9"},
      {"0.1.7+007", "0.1.7+7", false, "0.1.7+007"},
      {"0.1.7", "0.1.7+1", false, "null"},
      {"0.1.7", "0.1.7+1", true, "0.1.7"},
      {"10.0.0", "9.99.99", false, "10.0.0"},
  };
  for (const auto& c : cases) {
    std::string got =
        outcome(dynamic(c.version), {.current = c.current, .allow_downgrades = c.allow_downgrades});
    // The text before the first space is either a version or null. An error outcome starts with
    // "error:" and so never matches.
    EXPECT_EQ(got.substr(0, got.find(' ')), c.expected)
        << c.version << " against " << c.current << (c.allow_downgrades ? " (downgrades)" : "");
  }
}

// The date is written back in a normalised form: .500 becomes .5, .000 is dropped, a lowercase t
// becomes T, and an offset of -00:00 becomes Z. A date with no time part, or with trailing text,
// gets the date parser's own message, and a non-string gets a type error.
TEST(Manifest, DatesAndNotes) {
  struct Case {
    std::string extra;
    std::string expected;
  };
  const Case cases[] = {
      {R"(, "pub_date": "2024-05-01T08:00:00.500+08:00", "notes": "Fixes")",
       R"(0.1.8 "2024-05-01T08:00:00.5+08:00" "Fixes" https://dl.test/a s)"},
      {R"(, "pub_date": "2024-05-01T08:00:00Z")",
       R"(0.1.8 "2024-05-01T08:00:00Z" null https://dl.test/a s)"},
      {R"(, "pub_date": "2024-05-01t08:00:00.000-00:00")",
       R"(0.1.8 "2024-05-01T08:00:00Z" null https://dl.test/a s)"},
      {R"(, "pub_date": null, "notes": null)", "0.1.8 null null https://dl.test/a s"},
      {R"(, "pub_date": "2024-05-01")",
       "error: invalid value for `pub_date`: a character literal was not valid"},
      {R"(, "pub_date": "May 1st")",
       "error: invalid value for `pub_date`: the 'year' component could not be parsed"},
      {R"(, "pub_date": "2024-05-01T08:00:00Zjunk")",
       "error: invalid value for `pub_date`: unexpected trailing characters; the end of input was "
       "expected"},
      {R"(, "pub_date": 20240501)", "error: invalid type: integer `20240501`, expected a string"},
  };
  for (const auto& c : cases) EXPECT_EQ(outcome(dynamic("0.1.8", c.extra)), c.expected) << c.extra;
  // A bad date fails the check even when the release is not newer.
  EXPECT_EQ(outcome(dynamic("0.1.0", R"(, "pub_date": "yesterday")")),
            "error: invalid value for `pub_date`: the 'year' component could not be parsed");
}

// Each case must fail, and only the text after "error: " is listed. A name member counts as the
// version member, so either order gives a duplicate error. URL and version texts carry their
// parsers' messages, and a major number one past the 64-bit limit is refused.
TEST(Manifest, RefusedManifests) {
  struct Case {
    std::string manifest;
    std::string expected;
  };
  const Case cases[] = {
      {R"({"url": "https://dl.test/a", "signature": "s"})", "missing field `version`"},
      {R"({"name": "0.1.8", "version": "0.1.8"})", "duplicate field `version`"},
      {R"({"version": "0.1.8", "name": "0.1.8"})", "duplicate field `version`"},
      {R"({"version": 18})", "invalid type: integer `18`, expected a string"},
      {R"({"version": "0.1.8", "notes": ["a"]})", "invalid type: sequence, expected a string"},
      {R"({"version": "0.1.8", "platforms": []})", "invalid type: sequence, expected a map"},
      {R"({"version": "0.1.8", "platforms": {"windows-x86_64": {"url": "https://dl.test/a"}}})",
       "missing field `signature`"},
      {R"({"version": "0.1.8", "platforms": {"linux-x86_64": "https://dl.test/a"}})",
       "invalid type: string \"https://dl.test/a\", expected struct PlatformEntry"},
      {R"([])", "invalid type: sequence, expected struct UpdateManifest"},
      // Manifest URLs: the URL parser's message.
      {R"({"version": "0.1.8", "url": "/relative", "signature": "s"})",
       "relative URL without a base"},
      {R"({"version": "0.1.8", "url": "https://:1/", "signature": "s"})", "empty host"},
      {R"({"version": "0.1.8", "platforms": {"x": {"url": "https://dl.test:70000/", "signature": "s"}}})",
       "invalid port number"},
      // Version texts: the version parser's message.
      {dynamic(""), "empty string, expected a semver version"},
      {dynamic("v"), "empty string, expected a semver version"},
      {dynamic("V1.0.0"), "unexpected character 'V' while parsing major version number"},
      {dynamic("1.0"), "unexpected end of input while parsing minor version number"},
      {dynamic("1.0.x"), "unexpected character 'x' while parsing patch version number"},
      {dynamic("1.0.0 "), "unexpected character ' ' after patch version number"},
      {dynamic("01.0.0"), "invalid leading zero in major version number"},
      {dynamic("1.0.0-01"), "invalid leading zero in pre-release identifier"},
      {dynamic("1.0.0-a..b"), "empty identifier segment in pre-release identifier"},
      {dynamic("1.0.0+"), "empty identifier segment in build metadata"},
      {dynamic("18446744073709551616.0.0"), "value of major version number exceeds u64::MAX"},
      // Member types are read before the date, and the date before the shape.
      {R"({"pub_date": "bad", "version": "x"})",
       "unexpected character 'x' while parsing major version number"},
      {R"({"version": "0.1.8", "pub_date": "bad"})",
       "invalid value for `pub_date`: the 'year' component could not be parsed"},
  };
  for (const auto& c : cases) EXPECT_EQ(outcome(c.manifest), "error: " + c.expected) << c.manifest;
}

// The expected text fixes the record's member order: rid, currentVersion, version, date, body,
// rawJson. version has its leading v removed, while rawJson keeps the manifest as received,
// unknown members included.
TEST(Manifest, ResultRecordMembersInOrder) {
  const std::string text =
      R"({"version": "v0.1.8", "notes": "n", "pub_date": "2024-05-01T08:00:00Z",
                               "url": "https://dl.test/a", "signature": "s", "extra": [1]})";
  auto manifest = read_manifest(web::parse_json_document(text).value()).value();
  auto current = web::parse_semantic_version("0.1.7").value();
  // 0.1.8 is newer than 0.1.7, so found holds a release and *found can be dereferenced.
  auto found = evaluate_release(std::move(manifest), current, linux_identity(), {}, false).value();
  // Passing a rid makes it the record's first member; outcome never does this.
  auto record = result_record(42u, current, *found, release_date_text(*found).value());
  EXPECT_EQ(
      record.dump(),
      R"({"rid":42,"currentVersion":"0.1.7","version":"0.1.8","date":"2024-05-01T08:00:00Z",)"
      R"("body":"n","rawJson":{"version":"v0.1.8","notes":"n","pub_date":"2024-05-01T08:00:00Z",)"
      R"("url":"https://dl.test/a","signature":"s","extra":[1]}})");

  // A time that cannot be written back fails the call (no RFC 3339 text parses to one).
  found->manifest.pub_date->year = 10000;
  // Changing the parsed date directly is the only way to reach this error, and release_date_text
  // reports it as an error value.
  EXPECT_EQ(release_date_text(*found).error(), "Failed to format date");
}

// find_pending_update succeeds only for an id whose resource is a PendingUpdate. An id that holds
// another resource type and an id never issued give the same invalid-id text.
TEST(Manifest, PendingUpdateLookupByRid) {
  bridge::ResourceTable table;
  // A second resource type in the same table, so the lookup is shown to check the type and not
  // only that the id exists.
  struct Other : bridge::Resource {};
  const auto pending = table.add(std::make_shared<PendingUpdate>());
  const auto other = table.add(std::make_shared<Other>());
  EXPECT_TRUE(find_pending_update(table, pending));
  EXPECT_EQ(find_pending_update(table, other).error(),
            "The resource id " + std::to_string(other) + " is invalid.");
  EXPECT_EQ(find_pending_update(table, 999999).error(), "The resource id 999999 is invalid.");
}

// For each identity the specific key comes before the plain os-arch key, and the unknown kind adds
// no specific key. Every occurrence of a placeholder is replaced, in the path and the query alike,
// and the unknown kind is still filled in as a bundle type name.
TEST(Identity, PlatformKeysAndPlaceholdersOfBothBuilds) {
  struct Case {
    Identity identity;
    std::vector<std::string> keys;
    std::string filled;
  };
  const auto endpoint = web::parse_url(
                            "https://u.test/u/{{target}}/{{arch}}/"
                            "{{bundle_type}}?v={{current_version}}&k={{bundle_type}}&t={{target}}")
                            .value();
  const Case cases[] = {
      {windows_identity(),
       {"windows-x86_64-nsis", "windows-x86_64"},
       "https://u.test/u/windows/x86_64/nsis?v=0.1.7&k=nsis&t=windows"},
      {linux_identity(),
       {"linux-x86_64-deb", "linux-x86_64"},
       "https://u.test/u/linux/x86_64/deb?v=0.1.7&k=deb&t=linux"},
      {{"windows", "x86_64", InstallerKind::msi},
       {"windows-x86_64-msi", "windows-x86_64"},
       "https://u.test/u/windows/x86_64/msi?v=0.1.7&k=msi&t=windows"},
      {{"linux", "x86_64", InstallerKind::appimage},
       {"linux-x86_64-appimage", "linux-x86_64"},
       "https://u.test/u/linux/x86_64/appimage?v=0.1.7&k=appimage&t=linux"},
      {{"linux", "x86_64", InstallerKind::rpm},
       {"linux-x86_64-rpm", "linux-x86_64"},
       "https://u.test/u/linux/x86_64/rpm?v=0.1.7&k=rpm&t=linux"},
      {{"windows", "x86_64", InstallerKind::unknown},
       {"windows-x86_64"},
       "https://u.test/u/windows/x86_64/unknown?v=0.1.7&k=unknown&t=windows"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(candidate_keys(c.identity), c.keys);
    const EndpointValues values{"0.1.7", c.identity.os, c.identity.arch,
                                std::string(bundle_type_name(c.identity.installer))};
    EXPECT_EQ(fill_endpoint(endpoint, values).value().href(), c.filled);
  }
#ifdef _WIN32
  // build_identity follows the compile target: on Windows it gives the Windows keys, elsewhere the
  // Linux keys.
  EXPECT_EQ(candidate_keys(build_identity()), candidate_keys(windows_identity()));
#else
  EXPECT_EQ(candidate_keys(build_identity()), candidate_keys(linux_identity()));
#endif
}

// Of the version characters only + is percent-encoded. Control bytes and bytes above 0x7F are
// encoded too, in uppercase hex, while letters, digits, dots, hyphens and the space pass through.
TEST(Identity, PlaceholderValuesAndBrokenResults) {
  EXPECT_EQ(encode_version_for_url("1.0.0+b"), "1.0.0%2Bb");
  EXPECT_EQ(encode_version_for_url("1.0.0-rc.1+x.7"), "1.0.0-rc.1%2Bx.7");
  EXPECT_EQ(encode_version_for_url(std::string("a\x01\x7f\xc3\xa9 b", 7)), "a%01%7F%C3%A9 b");

  const EndpointValues values{"1.0.0+b", "windows", "x86_64", "nsis"};
  auto filled = fill_endpoint(
      web::parse_url("https://u.test/{{current_version}}?v={{current_version}}").value(), values);
  // The encoded value goes into both the path and the query, and the URL parser keeps %2B as it
  // is.
  EXPECT_EQ(filled.value().href(), "https://u.test/1.0.0%2Bb?v=1.0.0%2Bb");
  // A target that leaves no URL behind fails with the URL parser's message.
  auto broken =
      fill_endpoint(web::parse_url("https://{{target}}/").value(), {"0.1.7", "", "x86_64", "nsis"});
  ASSERT_FALSE(broken);
  EXPECT_EQ(broken.error(), "empty host");
}

}  // namespace
}  // namespace qm::update
