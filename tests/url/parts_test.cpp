// The URL parser's public parts that other code builds on: host pieces, percent-encode sets,
// domain to ASCII, the record and state overrides, getters and setters.
#include <gtest/gtest.h>

#include <string>

#include "web/idna.hpp"
#include "web/url.hpp"

namespace qm::web {
namespace {

// A null serialisation means parse_ipv4 must fail with invalid_ipv4. Worked example: "2130706433"
// is 127 * 16777216 + 1, giving 127.0.0.1. In "0x7f.1" the last part fills the remaining three
// bytes. "4294967296" is 2^32, one past the largest address. "09.1" fails because a leading 0
// makes the part octal, and 9 is not an octal digit.
TEST(UrlHostParts, Ipv4FormsParseAndSerialise) {
  struct Case {
    const char* input;
    const char* serialized;  // nullptr: invalid
  };
  const Case cases[] = {
      {"127.0.0.1", "127.0.0.1"},
      {"0x7f.1", "127.0.0.1"},
      {"0177.0.0.1", "127.0.0.1"},
      {"127.1", "127.0.0.1"},
      {"2130706433", "127.0.0.1"},
      {"1.2.3.4.", "1.2.3.4"},
      {"0x", "0.0.0.0"},
      {"4294967295", "255.255.255.255"},
      {"4294967296", nullptr},
      {"1.2.3.256", nullptr},
      {"256.1.1.1", nullptr},
      {"1.2.3.4.5", nullptr},
      {"09.1", nullptr},
      {"1..2", nullptr},
      {"99999999999999999999", nullptr},
  };
  for (const auto& c : cases) {
    const auto address = parse_ipv4(c.input);
    if (c.serialized == nullptr) {
      ASSERT_FALSE(address) << c.input;
      EXPECT_EQ(address.error(), UrlFailure::invalid_ipv4);
    } else {
      ASSERT_TRUE(address) << c.input;
      EXPECT_EQ(serialize_ipv4(*address), c.serialized) << c.input;
    }
  }
}

// The last label decides, after one trailing empty label is dropped: "1." counts, "a.." does not.
// The label must be all decimal digits, or "0x" followed only by hex digits, which may be none
// ("a.0x" counts, "a.0xg" does not).
TEST(UrlHostParts, EndsInANumberDecidesIpv4) {
  EXPECT_TRUE(ends_in_a_number("a.1"));
  EXPECT_TRUE(ends_in_a_number("a.0x"));
  EXPECT_TRUE(ends_in_a_number("1."));
  EXPECT_FALSE(ends_in_a_number("1.a"));
  EXPECT_FALSE(ends_in_a_number("a.0xg"));
  EXPECT_FALSE(ends_in_a_number("."));
  EXPECT_FALSE(ends_in_a_number("a.."));
}

TEST(UrlHostParts, Ipv6ParseAndCompress) {
  struct Case {
    const char* input;
    const char* serialized;  // nullptr: invalid
  };
  const Case cases[] = {
      {"::1", "::1"},
      {"0:0:0:0:0:0:0:0", "::"},
      {"1:0:0:2:0:0:0:3", "1:0:0:2::3"},       // the longest run is compressed
      {"1:0:0:2:0:0:3:4", "1::2:0:0:3:4"},     // of equal runs, the first
      {"1:0:2:3:4:5:6:7", "1:0:2:3:4:5:6:7"},  // a single zero piece stays
      {"::ffff:1.2.3.4", "::ffff:102:304"},
      {"ABCD::", "abcd::"},
      {"1:2:3:4:5:6:7:8:9", nullptr},
      {"1::2::3", nullptr},
      {"::1.2.3", nullptr},
      {"::01.2.3.4", nullptr},
      {"1:", nullptr},
      {"g::", nullptr},
  };
  for (const auto& c : cases) {
    const auto address = parse_ipv6(c.input);
    if (c.serialized == nullptr) {
      EXPECT_FALSE(address) << c.input;
    } else {
      ASSERT_TRUE(address) << c.input;
      EXPECT_EQ(serialize_ipv6(*address), c.serialized) << c.input;
    }
  }
}

// The second argument says the host is opaque. Opaque hosts keep their case and have non-ASCII
// bytes percent-encoded, while brackets still mean IPv6. The error checks show three things: a
// space is refused even in an opaque host; "%25" in a domain decodes to a forbidden "%"; and an
// empty host is an error only when the host is not opaque.
TEST(UrlHostParts, HostParserKinds) {
  struct Case {
    const char* input;
    bool opaque;
    HostKind kind;
    const char* serialized;
  };
  const Case cases[] = {
      {"EXAMPLE.com", false, HostKind::domain, "example.com"},
      {"b%C3%BCcher.de", false, HostKind::domain, "xn--bcher-kva.de"},
      {"0x7f.1", false, HostKind::ipv4, "127.0.0.1"},
      {"[::1]", false, HostKind::ipv6, "[::1]"},
      {"[::1]", true, HostKind::ipv6, "[::1]"},
      {"EXAMPLE.com", true, HostKind::opaque, "EXAMPLE.com"},
      {"\xC3\xBC", true, HostKind::opaque, "%C3%BC"},
      {"", true, HostKind::empty, ""},
  };
  for (const auto& c : cases) {
    const auto host = parse_host(c.input, c.opaque);
    ASSERT_TRUE(host) << c.input;
    EXPECT_EQ(host->kind, c.kind) << c.input;
    EXPECT_EQ(host->serialized, c.serialized) << c.input;
  }
  EXPECT_EQ(parse_host("a b", true).error(), UrlFailure::invalid_domain_character);
  EXPECT_EQ(parse_host("a%25b", false).error(), UrlFailure::invalid_domain_character);
  EXPECT_EQ(parse_host("[::1", false).error(), UrlFailure::invalid_ipv6);
  EXPECT_EQ(parse_host("", false).error(), UrlFailure::empty_host);
}

// The second argument to domain_to_ascii is beStrict. A 64-letter label passes without it and
// fails with it, one over the DNS limit of 63. Under beStrict the empty label in "a..b" is also
// refused.
TEST(UrlHostParts, DomainToAscii) {
  EXPECT_EQ(domain_to_ascii("Example.COM").value(), "example.com");
  EXPECT_EQ(domain_to_ascii("\xE2\x84\xA1.com").value(), "tel.com");     // compatibility mapping
  EXPECT_EQ(domain_to_ascii("fa\xC3\x9F.de").value(), "xn--fa-hia.de");  // nontransitional
  EXPECT_EQ(domain_to_ascii("xn--ZCA.com").value(), "xn--zca.com");
  // An all-digit label next to a right-to-left one is allowed; a left-to-right letter inside a
  // right-to-left label is not.
  EXPECT_EQ(domain_to_ascii("1.\xD9\x8A").value(), "1.xn--mhb");
  EXPECT_EQ(domain_to_ascii("a\xD9\x8A").error(), UrlFailure::invalid_idn);
  EXPECT_EQ(domain_to_ascii("xn--a").error(), UrlFailure::invalid_idn);
  EXPECT_EQ(domain_to_ascii("\xC2\xAD").error(), UrlFailure::invalid_idn);  // maps to nothing
  EXPECT_EQ(domain_to_ascii("a%b").error(), UrlFailure::invalid_domain_character);
  // beStrict adds the DNS length limits.
  const std::string long_label(64, 'a');
  EXPECT_TRUE(domain_to_ascii(long_label));
  EXPECT_FALSE(domain_to_ascii(long_label, true));
  EXPECT_FALSE(domain_to_ascii("a..b", true));
}

TEST(UrlPercentEncoding, SetsDifferWhereTheStandardSays) {
  const std::string all = " \"#'<>?^`{}/:;=@[\\]|$%&+,!()~\x7f\xC3\xBC";
  struct Case {
    EncodeSet set;
    const char* expected;
  };
  const Case cases[] = {
      {EncodeSet::c0_control, " \"#'<>?^`{}/:;=@[\\]|$%&+,!()~%7F%C3%BC"},
      {EncodeSet::fragment, "%20%22#'%3C%3E?^%60{}/:;=@[\\]|$%&+,!()~%7F%C3%BC"},
      {EncodeSet::query, "%20%22%23'%3C%3E?^`{}/:;=@[\\]|$%&+,!()~%7F%C3%BC"},
      {EncodeSet::special_query, "%20%22%23%27%3C%3E?^`{}/:;=@[\\]|$%&+,!()~%7F%C3%BC"},
      {EncodeSet::path, "%20%22%23'%3C%3E%3F%5E%60%7B%7D/:;=@[\\]|$%&+,!()~%7F%C3%BC"},
      {EncodeSet::userinfo,
       "%20%22%23'%3C%3E%3F%5E%60%7B%7D%2F%3A%3B%3D%40%5B%5C%5D%7C$%&+,!()~%7F%C3%BC"},
      {EncodeSet::component,
       "%20%22%23'%3C%3E%3F%5E%60%7B%7D%2F%3A%3B%3D%40%5B%5C%5D%7C%24%25%26%2B%2C!()~%7F%C3%BC"},
      {EncodeSet::form_urlencoded,
       "%20%22%23%27%3C%3E%3F%5E%60%7B%7D%2F%3A%3B%3D%40%5B%5C%5D%7C%24%25%26%2B%2C%21%28%29%7E%"
       "7F%C3%BC"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(percent_encode(all, c.set), c.expected) << int(c.set);
  }
  // The third argument writes each space as "+" instead of "%20".
  EXPECT_EQ(percent_encode("a b", EncodeSet::form_urlencoded, true), "a+b");
  // Only a "%" followed by two hex digits, of either case, is decoded. "%zz", "%4" and a trailing
  // "%" are copied unchanged.
  EXPECT_EQ(percent_decode("%41%zz%4%c3%bC%"), "A%zz%4\xC3\xBC%");
}

// A state override starts basic_url_parse at the given state and writes into an existing record.
// In the hostname state, a port after the host makes the parse fail rather than being taken.
TEST(UrlRecordParts, StateOverridesCanonicaliseOneComponent) {
  // What URL Pattern does: run one state of the parser on a dummy record.
  UrlRecord opaque_record;  // an empty scheme is not special: the host is opaque
  ASSERT_TRUE(basic_url_parse("EXAMPLE.com", nullptr, opaque_record, ParseState::hostname));
  EXPECT_EQ(opaque_record.host, "EXAMPLE.com");
  EXPECT_EQ(opaque_record.host_kind, HostKind::opaque);

  UrlRecord record;
  record.scheme = "https";
  record.kind = SchemeKind::https;
  ASSERT_TRUE(basic_url_parse("EXAMPLE.com", nullptr, record, ParseState::hostname));
  EXPECT_EQ(record.host, "example.com");
  EXPECT_EQ(record.host_kind, HostKind::domain);
  EXPECT_FALSE(basic_url_parse("example.com:80", nullptr, record, ParseState::hostname));

  UrlRecord path_record;
  // Through the path_start override, "." is dropped and ".." removes "b". "?" and "#" are
  // percent-encoded as path characters rather than starting a query or fragment.
  ASSERT_TRUE(basic_url_parse("/a/./b/../c d?#", nullptr, path_record, ParseState::path_start));
  EXPECT_EQ(path_record.path, "/a/c%20d%3F%23");

  UrlRecord port_record;
  port_record.scheme = "https";
  port_record.kind = SchemeKind::https;
  // The port is checked against the record's scheme, so 443 is stored as no port for https.
  // "65536" is one over the largest port, 65535.
  ASSERT_TRUE(basic_url_parse("443", nullptr, port_record, ParseState::port));
  EXPECT_FALSE(port_record.port);  // the default port is no port
  ASSERT_TRUE(basic_url_parse("8443", nullptr, port_record, ParseState::port));
  EXPECT_EQ(port_record.port, 8443);
  EXPECT_FALSE(basic_url_parse("x", nullptr, port_record, ParseState::port));
  EXPECT_FALSE(basic_url_parse("65536", nullptr, port_record, ParseState::port));
}

TEST(UrlGetters, ComponentsAndRecordRoundTrip) {
  const char* inputs[] = {
      "https://u:p@example.com:8443/a/b?q=1#f",
      "sc:/.//not-a-host/?",
      "file:///C:/dir/x#",
      "sc://[::1]:99",
      "mailto:someone@example.com",
      "http://h/?#",
  };
  // Each URL is rebuilt from its record, and the rebuilt href must match the parsed one, including
  // the empty query and fragment markers.
  for (const char* input : inputs) {
    const auto url = parse_url(input);
    ASSERT_TRUE(url) << input;
    EXPECT_EQ(Url(url->record()).href(), url->href()) << input;
  }
  const auto url = parse_url("https://u:p@EXAMPLE.com:8443/a/b?q=1#f").value();
  EXPECT_EQ(url.scheme(), "https");
  EXPECT_TRUE(url.has_credentials());
  EXPECT_EQ(url.port_number(), 8443);
  EXPECT_EQ(url.query(), "q=1");
  EXPECT_EQ(url.fragment(), "f");
  EXPECT_EQ(url.host_kind(), HostKind::domain);

  const auto empty_parts = parse_url("http://h/?#").value();
  EXPECT_EQ(empty_parts.search(), "");
  EXPECT_EQ(empty_parts.query(), "");
  EXPECT_EQ(empty_parts.hash(), "");
  EXPECT_EQ(empty_parts.fragment(), "");
  EXPECT_FALSE(parse_url("http://h/").value().query());
}

TEST(UrlParse, BaseFailureFailsTheParse) {
  EXPECT_EQ(parse_url("/x", "nope").error(), UrlFailure::relative_without_base);
  EXPECT_EQ(parse_url("/x", "http://[::1/").error(), UrlFailure::invalid_ipv6);
  EXPECT_EQ(parse_url("/x", "http://h/a").value().href(), "http://h/x");
}

TEST(UrlParse, LongInputThenShortInput) {
  // Per-thread buffers are dropped after a huge input; the next parse must not notice.
  const std::string segment(100000, 'a');
  const std::string host(70000, 'b');
  const auto long_url = parse_url("https://" + host + "/" + segment + "?" + segment);
  ASSERT_TRUE(long_url);
  // The pathname includes its leading "/", hence one more than the segment's length.
  EXPECT_EQ(long_url->pathname().size(), segment.size() + 1);
  EXPECT_EQ(long_url->hostname(), host);
  EXPECT_EQ(parse_url("https://h/x?y").value().href(), "https://h/x?y");
}

TEST(UrlParse, IllFormedUtf8BecomesReplacementCharacter) {
  // Each ill-formed byte sequence becomes one replacement character, which is then percent-encoded
  // in paths and opaque hosts. In a special scheme's host it reaches domain-to-ASCII, which
  // refuses it with invalid_idn.
  EXPECT_EQ(parse_url("http://h/\xFF\xC3").value().pathname(), "/%EF%BF%BD%EF%BF%BD");
  EXPECT_EQ(parse_url("sc://\xE2\x82/").value().host(), "%EF%BF%BD");
  EXPECT_EQ(parse_url("http://\xE2\x82/").error(), UrlFailure::invalid_idn);
}

// A setter returns false when it refuses a value and leaves the URL as it was: after set_port("x")
// the port is still "8080". set_hostname refuses a port, while set_host takes one. mailto: has no
// host, so credentials cannot be set, and its opaque path refuses set_pathname.
TEST(UrlSetters, ReportRefusals) {
  auto url = parse_url("https://example.com/p").value();
  EXPECT_TRUE(url.set_port("8080"));
  EXPECT_EQ(url.href(), "https://example.com:8080/p");
  EXPECT_FALSE(url.set_port("x"));
  EXPECT_EQ(url.port(), "8080");
  EXPECT_FALSE(url.set_hostname("other:1"));
  EXPECT_TRUE(url.set_host("Other.example:1"));
  EXPECT_EQ(url.host(), "other.example:1");
  EXPECT_FALSE(url.set_href("no scheme"));
  EXPECT_TRUE(url.set_protocol("wss"));
  EXPECT_EQ(url.href(), "wss://other.example:1/p");
  url.set_protocol("sc");  // special to non-special is ignored
  EXPECT_EQ(url.protocol(), "wss:");

  auto mail = parse_url("mailto:a@b").value();
  EXPECT_FALSE(mail.set_username("x"));
  EXPECT_FALSE(mail.set_pathname("/x"));
  EXPECT_EQ(mail.href(), "mailto:a@b");
}

// Special network schemes give a tuple origin with the default port left out. file and non-special
// schemes give "null". blob takes the origin of its inner URL only when that URL is http or https,
// so an inner ftp URL gives "null".
TEST(UrlOrigin, TupleOrOpaque) {
  struct Case {
    const char* input;
    const char* origin;
  };
  const Case cases[] = {
      {"https://EXAMPLE.com:443/x", "https://example.com"},
      {"http://h:8080/", "http://h:8080"},
      {"ws://[::1]/", "ws://[::1]"},
      {"file:///x", "null"},
      {"sc://h/", "null"},
      {"blob:https://h:1/uuid", "https://h:1"},
      {"blob:ftp://h/", "null"},
  };
  for (const auto& c : cases) EXPECT_EQ(parse_url(c.input).value().origin(), c.origin) << c.input;
}

}  // namespace
}  // namespace qm::web
