// The `updater` section as the setup hook reads it: defaults, kebab-case spellings, and every
// way a section is refused.
#include <gtest/gtest.h>

#include "update/settings.hpp"

namespace qm::update {
namespace {

using nlohmann::json;

// A section with only endpoints and pubkey: there is no windows section, the install mode falls
// back to passive, and all three dangerous switches are off.
TEST(UpdateSettings, ShippedShapeAndDefaults) {
  auto s = read_update_settings(json::parse(
      R"({"endpoints": ["https://quillmere.com/desktop/latest.json"], "pubkey": "k"})"));
  ASSERT_TRUE(s) << s.error();
  ASSERT_EQ(s->endpoints.size(), 1u);
  EXPECT_EQ(s->endpoints[0].href(), "https://quillmere.com/desktop/latest.json");
  EXPECT_EQ(s->pubkey, "k");
  EXPECT_FALSE(s->windows);
  EXPECT_EQ(s->install_mode(), InstallMode::passive);
  EXPECT_FALSE(s->dangerous_insecure_transport_protocol);
  EXPECT_FALSE(s->dangerous_accept_invalid_certs);
  EXPECT_FALSE(s->dangerous_accept_invalid_hostnames);
}

// camelCase and kebab-case member names set the same fields, and unknown members such as unknown
// are ignored. A section with a basicUi windows section and no endpoints is accepted, with
// endpoints left empty.
TEST(UpdateSettings, SwitchesInBothSpellingsAndWindowsSection) {
  auto camel = read_update_settings(json::parse(R"({
      "pubkey": "k", "endpoints": ["http://a.test/"], "dangerousInsecureTransportProtocol": true,
      "dangerousAcceptInvalidCerts": true, "dangerousAcceptInvalidHostnames": true,
      "windows": {"installMode": "quiet", "installerArgs": ["/D=x"]}, "unknown": 1})"));
  auto kebab = read_update_settings(json::parse(R"({
      "pubkey": "k", "endpoints": ["http://a.test/"], "dangerous-insecure-transport-protocol": true,
      "dangerous-accept-invalid-certs": true, "dangerous-accept-invalid-hostnames": true,
      "windows": {"install-mode": "quiet", "installer-args": ["/D=x"]}})"));
  for (const auto* s : {&camel, &kebab}) {
    ASSERT_TRUE(*s) << s->error();
    EXPECT_TRUE((*s)->dangerous_insecure_transport_protocol);
    EXPECT_TRUE((*s)->dangerous_accept_invalid_certs);
    EXPECT_TRUE((*s)->dangerous_accept_invalid_hostnames);
    EXPECT_EQ((*s)->install_mode(), InstallMode::quiet);
    EXPECT_EQ((*s)->windows->installer_args, std::vector<std::string>{"/D=x"});
  }
  auto basic = read_update_settings(
      json::parse(R"({"pubkey": "k", "windows": {"installMode": "basicUi"}})"));
  ASSERT_TRUE(basic) << basic.error();
  EXPECT_EQ(basic->install_mode(), InstallMode::basic_ui);
  EXPECT_TRUE(basic->endpoints.empty());
}

// An empty error string marks a section that must pass. The scheme check ignores case, so HTTPS
// counts as https. Any one non-https endpoint fails the whole list, even when the others are
// https. A switch given in both spellings is a duplicate, reported under its camelCase name.
TEST(UpdateSettings, RefusedSections) {
  const std::string insecure(kInsecureEndpoint);
  struct Case {
    const char* section;
    std::string error;
  };
  const Case cases[] = {
      {R"({"endpoints": ["https://a.test/"]})", "missing field `pubkey`"},
      {R"({"pubkey": "k", "endpoints": ["http://a.test/"]})", insecure},
      {R"({"pubkey": "k", "endpoints": ["https://a.test/", "ftp://a.test/"]})", insecure},
      {R"({"pubkey": "k", "endpoints": ["HTTPS://a.test/"], "dangerousInsecureTransportProtocol": false})",
       ""},
      {R"({"pubkey": "k", "windows": {"installMode": "silent"}})",
       "unknown variant `silent`, expected one of `basicUi`, `quiet`, `passive`"},
      {R"({"pubkey": "k", "endpoints": ["/desktop/latest.json"]})", "relative URL without a base"},
      {R"({"pubkey": "k", "endpoints": ["https://a.test:99999/"]})", "invalid port number"},
      {R"({"pubkey": "k", "endpoints": "https://a.test/"})",
       "invalid type: string \"https://a.test/\", expected a sequence"},
      {R"({"pubkey": 5})", "invalid type: integer `5`, expected a string"},
      {R"({"pubkey": "k", "dangerousAcceptInvalidCerts": "yes"})",
       "invalid type: string \"yes\", expected a boolean"},
      {R"({"pubkey": "k", "dangerousAcceptInvalidCerts": true, "dangerous-accept-invalid-certs": true})",
       "duplicate field `dangerousAcceptInvalidCerts`"},
      {R"(null)", "invalid type: null, expected struct Config"},
  };
  for (const auto& c : cases) {
    auto s = read_update_settings(json::parse(c.section));
    if (c.error.empty()) {
      EXPECT_TRUE(s) << c.section << ": " << s.error();
    } else {
      ASSERT_FALSE(s) << c.section;
      EXPECT_EQ(s.error(), c.error) << c.section;
    }
  }
}

// The second argument lets plain http endpoints through; passing false refuses them, as the
// one-argument form does in the refused-section cases.
TEST(UpdateSettings, TestBuildMayAllowPlainHttpEndpoints) {
  const auto section = json::parse(R"({"pubkey": "k", "endpoints": ["http://127.0.0.1:8080/x"]})");
  EXPECT_FALSE(read_update_settings(section, false));
  EXPECT_TRUE(read_update_settings(section, true));
}

}  // namespace
}  // namespace qm::update
