// The constructor-string parser: splits "https://user@host:port/path?query#hash" pattern text
// into components with the lenient tokenizer, leaving each component's pattern syntax intact.

#include <initializer_list>

#include "web/regex_unicode.hpp"
#include "web/urlpattern.hpp"
#include "web/urlpattern_canonical.hpp"
#include "web/urlpattern_component.hpp"
#include "web/urlpattern_parts.hpp"
#include "web/urlpattern_tokenizer.hpp"

namespace qm::web {
namespace urlpattern {
namespace {

// init means no protocol delimiter has been found yet; done ends the main loop.
enum class State : std::uint8_t {
  init,
  protocol,
  authority,
  username,
  password,
  hostname,
  port,
  pathname,
  search,
  hash,
  done,
};

// Walks the token list, remembering in component_start_ where the current component began and
// cutting the input text there at each state change. rewind goes back to that start so the same
// tokens can be scanned again under another state.
class ConstructorParser {
 public:
  explicit ConstructorParser(std::u32string_view input) : input_(input) {}

  // token_increment_ is reset to 1 on each pass; change_state and rewind set it to 0 so the index
  // they chose is not moved again.
  std::expected<UrlPatternInit, std::string> run() {
    auto tokens = tokenize(input_, TokenizePolicy::lenient);
    if (!tokens) return std::unexpected(tokens.error());
    tokens_ = std::move(*tokens);
    while (token_index_ < tokens_.size()) {
      token_increment_ = 1;
      if (tokens_[token_index_].type == TokenType::end) {
        // Reaching the end in init means no plain ":" was found, so the text is rescanned from its
        // start; for example, "?q" becomes search "q" and "/foo" becomes pathname "/foo".
        if (state_ == State::init) {
          rewind();
          if (is_hash_prefix()) {
            change_state(State::hash, 1);
          } else if (is_search_prefix()) {
            change_state(State::search, 1);
          } else {
            change_state(State::pathname, 0);
          }
          token_index_ += token_increment_;
          continue;
        }
        if (state_ == State::authority) {
          rewind_and_set_state(State::hostname);
          token_index_ += token_increment_;
          continue;
        }
        // change_state stores the last component's text before the loop stops.
        change_state(State::done, 0);
        break;
      }
      // Inside "{...}" groups, delimiters do not switch components; only the close token that ends
      // the outermost group reaches step.
      if (is_group_open()) {
        ++group_depth_;
        token_index_ += token_increment_;
        continue;
      }
      if (group_depth_ > 0) {
        if (is_group_close()) {
          --group_depth_;
        } else {
          token_index_ += token_increment_;
          continue;
        }
      }
      if (!step()) return std::unexpected(error_);
      token_index_ += token_increment_;
    }
    // A pattern that names a hostname but no port gets port "", so create does not widen it to
    // "*".
    if (result_.hostname && !result_.port) result_.port = "";
    return std::move(result_);
  }

 private:
  bool step() {
    switch (state_) {
      case State::init:
        // The first plain ":" causes a rescan from the start as protocol, so the protocol state
        // reaches the same ":" and records the text before it.
        if (is_protocol_suffix()) rewind_and_set_state(State::protocol);
        break;
      case State::protocol:
        if (is_protocol_suffix()) {
          // The protocol is compiled here because a special protocol goes on to authority even
          // without "//", as in "https:example.com"; an invalid protocol pattern stops parsing.
          if (!compute_protocol_matches_special_scheme()) return false;
          State next = State::pathname;
          std::size_t skip = 1;
          if (next_is_authority_slashes()) {
            next = State::authority;
            skip = 3;
          } else if (protocol_matches_special_scheme_) {
            next = State::authority;
          }
          // A skip of 3 consumes ":" and "//"; a skip of 1 consumes only ":".
          change_state(next, skip);
        }
        break;
      case State::authority:
        // The authority is scanned until it is known whether "@" comes before any "/", "?" or "#",
        // then scanned again from the start as username or as hostname.
        if (is_identity_terminator()) {
          rewind_and_set_state(State::username);
        } else if (is_pathname_start() || is_search_prefix() || is_hash_prefix()) {
          rewind_and_set_state(State::hostname);
        }
        break;
      case State::username:
        if (is_password_prefix()) {
          change_state(State::password, 1);
        } else if (is_identity_terminator()) {
          change_state(State::hostname, 1);
        }
        break;
      case State::password:
        if (is_identity_terminator()) change_state(State::hostname, 1);
        break;
      case State::hostname:
        // Brackets are counted so that the colons in "[::1]" are not taken as the port prefix.
        if (is_ipv6_open()) {
          ++ipv6_bracket_depth_;
        } else if (is_ipv6_close()) {
          --ipv6_bracket_depth_;
        } else if (is_port_prefix() && ipv6_bracket_depth_ == 0) {
          change_state(State::port, 1);
        } else if (is_pathname_start()) {
          change_state(State::pathname, 0);
        } else if (is_search_prefix()) {
          change_state(State::search, 1);
        } else if (is_hash_prefix()) {
          change_state(State::hash, 1);
        }
        break;
      case State::port:
        // A skip of 0 keeps "/" in the pathname, while "?" and "#" are dropped as delimiters.
        if (is_pathname_start()) {
          change_state(State::pathname, 0);
        } else if (is_search_prefix()) {
          change_state(State::search, 1);
        } else if (is_hash_prefix()) {
          change_state(State::hash, 1);
        }
        break;
      case State::pathname:
        if (is_search_prefix()) {
          change_state(State::search, 1);
        } else if (is_hash_prefix()) {
          change_state(State::hash, 1);
        }
        break;
      case State::search:
        if (is_hash_prefix()) change_state(State::hash, 1);
        break;
      case State::hash:
      case State::done:
        break;
    }
    return true;
  }

  // init, authority and done have no field, so leaving those states stores nothing.
  std::optional<std::string>* slot(State state) {
    switch (state) {
      case State::protocol:
        return &result_.protocol;
      case State::username:
        return &result_.username;
      case State::password:
        return &result_.password;
      case State::hostname:
        return &result_.hostname;
      case State::port:
        return &result_.port;
      case State::pathname:
        return &result_.pathname;
      case State::search:
        return &result_.search;
      case State::hash:
        return &result_.hash;
      default:
        return nullptr;
    }
  }

  // Returns whether state is one of states.
  static bool before(State state, std::initializer_list<State> states) {
    for (State s : states) {
      if (s == state) return true;
    }
    return false;
  }

  void change_state(State new_state, std::size_t skip) {
    if (auto* s = slot(state_)) *s = make_component_string();
    if (state_ != State::init && new_state != State::done) {
      const bool from_authority_part =
          before(state_, {State::protocol, State::authority, State::username, State::password});
      if (from_authority_part &&
          before(new_state, {State::port, State::pathname, State::search, State::hash}) &&
          !result_.hostname) {
        result_.hostname = "";
      }
      if ((from_authority_part || state_ == State::hostname || state_ == State::port) &&
          (new_state == State::search || new_state == State::hash) && !result_.pathname) {
        result_.pathname = protocol_matches_special_scheme_ ? "/" : "";
      }
      if ((from_authority_part || state_ == State::hostname || state_ == State::port ||
           state_ == State::pathname) &&
          new_state == State::hash && !result_.search) {
        result_.search = "";
      }
    }
    state_ = new_state;
    // The new component starts after the skipped delimiter tokens.
    token_index_ += skip;
    component_start_ = token_index_;
    token_increment_ = 0;
  }

  void rewind() {
    token_index_ = component_start_;
    token_increment_ = 0;
  }
  void rewind_and_set_state(State state) {
    rewind();
    state_ = state;
  }

  // An out-of-range index, such as look-ahead near the end of input, reads the final token.
  const Token& safe_token(std::size_t index) const {
    return index < tokens_.size() ? tokens_[index] : tokens_.back();
  }

  // Only a one-character token of a literal kind counts, so the same character inside a name,
  // regexp or other pattern syntax does not delimit.
  bool is_non_special_pattern_char(std::size_t index, char32_t value) const {
    const Token& token = safe_token(index);
    if (token.value.size() != 1 || token.value[0] != value) return false;
    return token.type == TokenType::character || token.type == TokenType::escaped_char ||
           token.type == TokenType::invalid_char;
  }

  bool is_protocol_suffix() const { return is_non_special_pattern_char(token_index_, U':'); }
  bool next_is_authority_slashes() const {
    return is_non_special_pattern_char(token_index_ + 1, U'/') &&
           is_non_special_pattern_char(token_index_ + 2, U'/');
  }
  bool is_identity_terminator() const { return is_non_special_pattern_char(token_index_, U'@'); }
  bool is_password_prefix() const { return is_non_special_pattern_char(token_index_, U':'); }
  bool is_port_prefix() const { return is_non_special_pattern_char(token_index_, U':'); }
  bool is_pathname_start() const { return is_non_special_pattern_char(token_index_, U'/'); }
  bool is_search_prefix() const {
    // A "?" modifier token also starts the search unless it follows something it can modify;
    // "/:id?" keeps "?" as the modifier of ":id", while "/foo?x" splits before "x".
    if (is_non_special_pattern_char(token_index_, U'?')) return true;
    if (tokens_[token_index_].value != U"?") return false;
    if (token_index_ == 0) return true;
    const TokenType previous = safe_token(token_index_ - 1).type;
    return !(previous == TokenType::name || previous == TokenType::regexp ||
             previous == TokenType::close || previous == TokenType::asterisk);
  }
  bool is_hash_prefix() const { return is_non_special_pattern_char(token_index_, U'#'); }
  bool is_group_open() const { return tokens_[token_index_].type == TokenType::open; }
  bool is_group_close() const { return tokens_[token_index_].type == TokenType::close; }
  bool is_ipv6_open() const { return is_non_special_pattern_char(token_index_, U'['); }
  bool is_ipv6_close() const { return is_non_special_pattern_char(token_index_, U']'); }

  // Slices the UTF-32 input by the source indexes of the tokens, so escapes and pattern syntax are
  // kept verbatim.
  std::string make_component_string() const {
    const std::size_t start = safe_token(component_start_).index;
    const std::size_t end = tokens_[token_index_].index;
    return unicode::to_utf8(input_.substr(start, end - start));
  }

  bool compute_protocol_matches_special_scheme() {
    auto component =
        compile_component(make_component_string(), canonicalize_protocol, kDefaultOptions);
    if (!component) {
      // error_ holds the message that run returns when step fails.
      error_ = component.error();
      return false;
    }
    protocol_matches_special_scheme_ = protocol_matches_special_scheme(component->regexp);
    return true;
  }

  std::u32string_view input_;
  std::vector<Token> tokens_;
  UrlPatternInit result_;
  std::size_t component_start_ = 0;
  std::size_t token_index_ = 0;
  std::size_t token_increment_ = 1;
  std::size_t group_depth_ = 0;
  std::ptrdiff_t ipv6_bracket_depth_ = 0;
  // Set by the protocol step and later read for change_state's pathname default.
  bool protocol_matches_special_scheme_ = false;
  State state_ = State::init;
  std::string error_;
};

}  // namespace
}  // namespace urlpattern

std::expected<UrlPatternInit, std::string> parse_url_pattern_constructor_string(
    std::string_view input) {
  // The parser keeps a view into text, which stays alive until run returns.
  const std::u32string text = unicode::to_utf32(input);
  return urlpattern::ConstructorParser(text).run();
}

}  // namespace qm::web
