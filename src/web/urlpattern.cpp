/*
 * Compiles URL patterns and matches inputs against them. create turns either form of input into a
 * processed UrlPatternInit and sets every absent component to "*". It then compiles eight
 * components in the fixed order protocol, username, password, hostname, port, pathname, search,
 * hash; each becomes a normalised pattern string, a regexp and a list of group names. exec and
 * test share match_inputs, which turns a URL string or an init into eight values indexed in that
 * same order, and run each component's regexp on the value at its index.
 */
#include "web/urlpattern.hpp"

#include <algorithm>

#include "web/regex_unicode.hpp"
#include "web/url.hpp"
#include "web/urlpattern_canonical.hpp"
#include "web/urlpattern_component.hpp"
#include "web/urlpattern_init.hpp"

namespace qm::web {
namespace urlpattern {

// The text is parsed as UTF-32 into parts, with encode canonicalising the fixed text. The same
// parts give both the regexp source and the normalised pattern string, and a regexp compile error
// is reported with the original input.
std::expected<UrlPattern::Component, std::string> compile_component(std::string_view input,
                                                                    EncodingCallback encode,
                                                                    const PartOptions& options) {
  auto parts = parse_pattern_string(unicode::to_utf32(input), options, encode);
  if (!parts) return std::unexpected(parts.error());
  const GeneratedRegexp generated = generate_regexp(*parts, options);
  auto regexp =
      Regex::compile(unicode::to_utf8(generated.source), {.ignore_case = options.ignore_case});
  if (!regexp)
    return std::unexpected("invalid pattern '" + std::string(input) + "': " + regexp.error());
  // Names are copied in generated order, so the i-th name belongs to capture group i + 1, which
  // exec relies on.
  UrlPattern::Component component{
      unicode::to_utf8(generate_pattern_string(*parts, options)), std::move(*regexp), {}, false};
  for (const std::u32string& name : generated.names) {
    component.group_names.push_back(unicode::to_utf8(name));
  }
  // This is true only when some part is a custom regexp part; a plain named group does not count.
  component.has_regexp_groups = std::any_of(
      parts->begin(), parts->end(), [](const Part& part) { return part.type == PartType::regexp; });
  return component;
}

// The protocol counts as special when its regexp accepts at least one of the six special schemes,
// so a pattern of "*" is special.
bool protocol_matches_special_scheme(const Regex& protocol) {
  for (std::string_view scheme : {"ftp", "file", "http", "https", "ws", "wss"}) {
    if (protocol.test(scheme)) return true;
  }
  return false;
}

namespace {

// "[...]", "{[" or "\[" at the start: the hostname is an IPv6 address pattern.
bool hostname_pattern_is_ipv6(std::string_view input) {
  // The size check keeps input[1] in range; a single character never counts as an IPv6 pattern.
  if (input.size() < 2) return false;
  return input[0] == '[' || ((input[0] == '{' || input[0] == '\\') && input[1] == '[');
}

// A successful component is appended, so its index in components follows the call order; the
// result is returned either way so the caller can pass on the error.
std::expected<UrlPattern::Component, std::string> compile_into(
    std::vector<UrlPattern::Component>& components, std::string_view input, EncodingCallback encode,
    const PartOptions& options) {
  auto component = compile_component(input, encode, options);
  if (component) components.push_back(*component);
  return component;
}

}  // namespace
}  // namespace urlpattern

std::expected<UrlPattern, std::string> UrlPattern::create(std::string_view input,
                                                          std::optional<std::string_view> base_url,
                                                          UrlPatternOptions options) {
  auto init = parse_url_pattern_constructor_string(input);
  if (!init) return std::unexpected(init.error());
  // A protocol-less string is refused only when no base URL is given; the base is stored in the
  // init, and both forms then share the init-based create.
  if (!base_url && !init->protocol) {
    return std::unexpected("a relative pattern '" + std::string(input) + "' needs a base URL");
  }
  if (base_url) init->base_url = std::string(*base_url);
  return create(*init, options);
}

std::expected<UrlPattern, std::string> UrlPattern::create(const UrlPatternInit& init,
                                                          UrlPatternOptions options) {
  using namespace urlpattern;
  auto processed = process_init(init, InitType::pattern);
  if (!processed) return std::unexpected(processed.error());
  UrlPatternInit& p = *processed;
  // After this loop all eight optionals are engaged, which the dereferences below rely on.
  for (auto* slot : {&p.protocol, &p.username, &p.password, &p.hostname, &p.port, &p.pathname,
                     &p.search, &p.hash}) {
    if (!*slot) *slot = "*";
  }
  // A port equal to the default is blanked, e.g. protocol "https" with port "443" becomes port "".
  // Only a protocol that is literally a special scheme takes this step, not one like "http*".
  if (is_special_scheme_text(*p.protocol)) {
    const auto port = default_port(*p.protocol);
    if (port && *p.port == std::to_string(*port)) p.port = "";
  }

  UrlPattern pattern;
  auto& c = pattern.components_;
  // The accessors read components_ 0 to 7, so components must be appended in exactly this order,
  // starting with the protocol.
  c.reserve(8);
  PartOptions compile_options = kDefaultOptions;
  compile_options.ignore_case = options.ignore_case;
  // ignore_case reaches only pathname, search and hash; the other components are compiled with the
  // fixed option constants.
  PartOptions path_options = kPathnameOptions;
  path_options.ignore_case = options.ignore_case;

  auto protocol = compile_into(c, *p.protocol, canonicalize_protocol, kDefaultOptions);
  if (!protocol) return std::unexpected(protocol.error());
  // The protocol is compiled first because whether it accepts a special scheme decides the
  // pathname's encoding and options.
  const bool special = protocol_matches_special_scheme(protocol->regexp);
  const EncodingCallback hostname_encoding =
      hostname_pattern_is_ipv6(*p.hostname) ? canonicalize_ipv6_hostname : canonicalize_hostname;
  // Step holds references to p's strings and to option objects that all outlive the loop below.
  struct Step {
    const std::string& value;
    EncodingCallback encode;
    const PartOptions& options;
  };
  const Step steps[] = {
      {*p.username, canonicalize_username, kDefaultOptions},
      {*p.password, canonicalize_password, kDefaultOptions},
      {*p.hostname, hostname_encoding, kHostnameOptions},
      {*p.port, canonicalize_port_only, kDefaultOptions},
      special ? Step{*p.pathname, canonicalize_pathname, path_options}
              : Step{*p.pathname, canonicalize_opaque_pathname, compile_options},
      {*p.search, canonicalize_search, compile_options},
      {*p.hash, canonicalize_hash, compile_options},
  };
  // The first failing component ends construction with its error, and the partly built pattern is
  // discarded.
  for (const Step& step : steps) {
    auto component = compile_into(c, step.value, step.encode, step.options);
    if (!component) return std::unexpected(component.error());
  }
  return pattern;
}

bool UrlPattern::has_regexp_groups() const noexcept {
  return std::any_of(components_.begin(), components_.end(),
                     [](const Component& c) { return c.has_regexp_groups; });
}

std::optional<std::array<std::string, 8>> UrlPattern::match_inputs(
    const UrlPatternInput& input, std::optional<std::string_view> base_url,
    std::vector<UrlPatternInput>& inputs, bool& type_error) const {
  // The input is recorded first and any base URL string after it, which is the order result.inputs
  // reports.
  inputs.push_back(input);
  std::array<std::string, 8> values;
  if (const auto* init = std::get_if<UrlPatternInit>(&input)) {
    // Passing a base URL with an init sets type_error, which callers report as an error instead of
    // a non-match.
    if (base_url) {
      type_error = true;
      return std::nullopt;
    }
    const UrlPatternInit empty{"", "", "", "", "", "", "", "", std::nullopt};
    auto applied = urlpattern::process_init(*init, urlpattern::InitType::url, empty);
    if (!applied) return std::nullopt;
    // These dereferences rely on process_init returning all eight components set.
    values = {*applied->protocol, *applied->username, *applied->password, *applied->hostname,
              *applied->port,     *applied->pathname, *applied->search,   *applied->hash};
    return values;
  }
  // A base URL that fails to parse makes the input a non-match, not an error.
  std::optional<Url> base;
  if (base_url) {
    auto parsed = parse_url(*base_url);
    if (!parsed) return std::nullopt;
    base = std::move(*parsed);
    inputs.emplace_back(std::string(*base_url));
  }
  // Only the string alternative gets here, since the init case has already returned.
  auto url = parse_url(std::get<std::string>(input), base ? &*base : nullptr);
  if (!url) return std::nullopt;
  // Values follow the component order; an absent query or fragment is matched as "".
  values = {std::string(url->scheme()),
            std::string(url->username()),
            std::string(url->password()),
            std::string(url->hostname()),
            std::string(url->port()),
            std::string(url->pathname()),
            std::string(url->query().value_or("")),
            std::string(url->fragment().value_or(""))};
  return values;
}

std::expected<std::optional<UrlPatternResult>, std::string> UrlPattern::exec(
    const UrlPatternInput& input, std::optional<std::string_view> base_url) const {
  UrlPatternResult result;
  bool type_error = false;
  const auto values = match_inputs(input, base_url, result.inputs, type_error);
  // Checking type_error before values keeps an invalid call an error, while an unparsable input is
  // just an empty optional.
  if (type_error) return std::unexpected("a base URL cannot be given with a URLPatternInit");
  if (!values) return std::optional<UrlPatternResult>();
  UrlPatternComponentResult* slots[] = {&result.protocol, &result.username, &result.password,
                                        &result.hostname, &result.port,     &result.pathname,
                                        &result.search,   &result.hash};
  // The first component whose regexp fails ends the match with no result; each matched component's
  // input and groups are stored as the loop goes.
  for (std::size_t i = 0; i < components_.size(); ++i) {
    const Component& component = components_[i];
    auto match = component.regexp.exec((*values)[i]);
    if (!match) return std::optional<UrlPatternResult>();
    slots[i]->input = (*values)[i];
    for (std::size_t g = 0; g < component.group_names.size(); ++g) {
      // Group 0 is the whole match, so name g pairs with group g + 1; for example, pathname
      // "/books/:id" reads "id" from group 1.
      slots[i]->groups.emplace_back(component.group_names[g], match->groups[g + 1]);
    }
  }
  return std::optional<UrlPatternResult>(std::move(result));
}

std::expected<bool, std::string> UrlPattern::test(const UrlPatternInput& input,
                                                  std::optional<std::string_view> base_url) const {
  std::vector<UrlPatternInput> inputs;
  bool type_error = false;
  const auto values = match_inputs(input, base_url, inputs, type_error);
  if (type_error) return std::unexpected("a base URL cannot be given with a URLPatternInit");
  if (!values) return false;
  // Same per-component matching as exec, without collecting groups.
  for (std::size_t i = 0; i < components_.size(); ++i) {
    if (!components_[i].regexp.test((*values)[i])) return false;
  }
  return true;
}

bool UrlPattern::matches(std::string_view url) const {
  // A plain string without a base URL never sets type_error, so value_or(false) only unwraps the
  // boolean.
  return test(UrlPatternInput(std::string(url))).value_or(false);
}

}  // namespace qm::web
