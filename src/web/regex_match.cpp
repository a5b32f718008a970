// The backtracking matcher: the standard's continuation-passing matcher semantics, with the
// captures held in one array that every failing path restores before it returns. Repeats of
// one-character atoms run as loops, so '.*' and '[^/]+?' do not recurse per character.
// Patterns and subjects may both come from pages: a step budget bounds the time of one exec.

#ifdef _WIN32
#include <windows.h>
#else
#include <pthread.h>
#endif
#include <unicode/uniset.h>

#include <cstddef>
#include <cstdint>
#include <limits>
#include <type_traits>
#include <utility>

#include "web/regex.hpp"
#include "web/regex_program.hpp"
#include "web/regex_unicode.hpp"

namespace qm::web {
namespace regex_detail {
namespace {

constexpr std::size_t npos = std::numeric_limits<std::size_t>::max();

// The real frame address: locals may live on a side stack under AddressSanitizer.
inline std::uintptr_t stack_position() {
  return reinterpret_cast<std::uintptr_t>(__builtin_frame_address(0));
}

// Lowest frame address a match may reach before it is abandoned as "no match": hostile
// inputs (thousands of path segments against a repeated group) must not overflow the stack
// of the thread that checks them. The stack grows down; the margin is for the callers.
std::uintptr_t stack_floor() {
  constexpr std::uintptr_t kMargin = 256u << 10;
#if defined(__linux__)
  thread_local const std::uintptr_t lowest = [] {
    pthread_attr_t attr;
    void* address = nullptr;
    std::size_t size = 0;
    if (pthread_getattr_np(pthread_self(), &attr) == 0) {
      pthread_attr_getstack(&attr, &address, &size);
      pthread_attr_destroy(&attr);
    }
    return reinterpret_cast<std::uintptr_t>(address);
  }();
  if (lowest != 0) return lowest + kMargin;
#elif defined(_WIN32)
  thread_local const std::uintptr_t lowest = [] {
    ULONG_PTR low = 0;
    ULONG_PTR high = 0;
    GetCurrentThreadStackLimits(&low, &high);
    return static_cast<std::uintptr_t>(low);
  }();
  if (lowest != 0) return lowest + kMargin;
#endif
  constexpr std::uintptr_t kBudget = 1u << 20;
  const std::uintptr_t here = stack_position();
  return here > kBudget ? here - kBudget : 0;
}

// A borrowed callable: the continuation of the standard's matcher semantics.
class Cont {
 public:
  template <class F>
  requires(!std::is_same_v<std::remove_cvref_t<F>, Cont>) explicit Cont(F& f) noexcept
      : object_(&f), call_([](void* o, std::size_t p) { return (*static_cast<F*>(o))(p); }) {}
  bool operator()(std::size_t pos) const { return call_(object_, pos); }

 private:
  void* object_;
  bool (*call_)(void*, std::size_t);
};

bool is_line_terminator(char32_t c) {
  return c == 0x0A || c == 0x0D || c == 0x2028 || c == 0x2029;
}

bool is_single_char(const Node& n, const Program& prog) {
  return n.kind == NodeKind::literal || n.kind == NodeKind::any ||
         (n.kind == NodeKind::char_set && prog.sets[n.set].strings.empty());
}

class Matcher {
 public:
  Matcher(const Program& prog, std::u32string_view input, std::size_t step_budget)
      : prog_(prog), in_(input), caps_(2 * prog.group_names.size(), npos), steps_(step_budget) {}

  bool run(std::size_t start, std::size_t& end) {
    std::fill(caps_.begin(), caps_.end(), npos);
    stack_floor_ = stack_floor();
    auto done = [&](std::size_t p) {
      end = p;
      return true;
    };
    return match(prog_.root, start, false, Cont(done));
  }

  bool aborted() const { return aborted_; }
  std::size_t cap(std::size_t i) const { return caps_[i]; }

 private:
  char32_t canon(char32_t c) const { return prog_.ignore_case ? unicode::simple_fold(c) : c; }

  // One code point at pos in the direction of matching; the new position or npos.
  std::size_t step(const Node& n, std::size_t pos, bool back) const {
    if (back ? pos == 0 : pos >= in_.size()) return npos;
    const char32_t c = back ? in_[pos - 1] : in_[pos];
    bool ok = false;
    switch (n.kind) {
      case NodeKind::literal:
        ok = canon(c) == n.ch;
        break;
      case NodeKind::any:
        ok = !is_line_terminator(c);
        break;
      case NodeKind::char_set:
        ok = prog_.sets[n.set].code_points.contains(static_cast<UChar32>(c));
        break;
      default:
        break;
    }
    if (!ok) return npos;
    return back ? pos - 1 : pos + 1;
  }

  // Matches text (already canonical under `i`) at pos; the new position or npos.
  std::size_t match_text(std::u32string_view text, std::size_t pos, bool back) const {
    const std::size_t n = text.size();
    if (back ? pos < n : in_.size() - pos < n) return npos;
    const std::size_t from = back ? pos - n : pos;
    for (std::size_t i = 0; i < n; ++i) {
      if (canon(in_[from + i]) != canon(text[i])) return npos;
    }
    return back ? from : pos + n;
  }

  bool is_word(std::size_t i) const {
    return i < in_.size() && prog_.word_chars.contains(static_cast<UChar32>(in_[i]));
  }

  // Spends one step; false (and the match abandoned) once the budget or the stack runs out.
  bool spend() {
    if (aborted_) return false;
    if (steps_ == 0 || stack_position() < stack_floor_) {
      aborted_ = true;
      return false;
    }
    --steps_;
    return true;
  }

  bool match(const Node& n, std::size_t pos, bool back, Cont k) {
    if (!spend()) return false;
    switch (n.kind) {
      case NodeKind::empty:
        return k(pos);
      case NodeKind::literal:
      case NodeKind::any: {
        const std::size_t next = step(n, pos, back);
        return next != npos && k(next);
      }
      case NodeKind::char_set:
        return match_set(n, pos, back, k);
      case NodeKind::sequence:
        return match_sequence(n, back ? n.children.size() : 0, pos, back, k);
      case NodeKind::alternation:
        for (const Node& alternative : n.children) {
          if (match(alternative, pos, back, k)) return true;
          if (aborted_) return false;
        }
        return false;
      case NodeKind::group:
        return match_group(n, pos, back, k);
      case NodeKind::repeat:
        if (is_single_char(n.children[0], prog_)) return repeat_chars(n, pos, back, k);
        return repeat(n, n.min, n.max, pos, back, k);
      case NodeKind::line_start:
        return pos == 0 && k(pos);
      case NodeKind::line_end:
        return pos == in_.size() && k(pos);
      case NodeKind::word_boundary:
      case NodeKind::not_word_boundary: {
        const bool a = pos > 0 && is_word(pos - 1);
        const bool b = is_word(pos);
        return ((a != b) == (n.kind == NodeKind::word_boundary)) && k(pos);
      }
      case NodeKind::look:
        return match_look(n, pos, k);
      case NodeKind::backref:
        return match_backref(n, pos, back, k);
    }
    return false;
  }

  // A class with strings is an alternation: longer strings first, then one code point, then
  // the empty string.
  bool match_set(const Node& n, std::size_t pos, bool back, Cont k) {
    const CharSet& set = prog_.sets[n.set];
    for (const std::u32string& s : set.strings) {
      if (s.size() < 2) break;
      const std::size_t next = match_text(s, pos, back);
      if (next != npos && k(next)) return true;
      if (aborted_) return false;
    }
    const std::size_t next = step(n, pos, back);
    if (next != npos && k(next)) return true;
    if (!set.strings.empty() && set.strings.back().empty() && !aborted_) return k(pos);
    return false;
  }

  bool match_sequence(const Node& n, std::size_t i, std::size_t pos, bool back, Cont k) {
    if (back ? i == 0 : i == n.children.size()) return k(pos);
    const std::size_t next_i = back ? i - 1 : i + 1;
    auto rest = [&](std::size_t p) { return match_sequence(n, next_i, p, back, k); };
    return match(n.children[back ? i - 1 : i], pos, back, Cont(rest));
  }

  bool match_group(const Node& n, std::size_t pos, bool back, Cont k) {
    if (n.capture == 0) return match(n.children[0], pos, back, k);
    const std::size_t slot = 2 * n.capture;
    auto close = [&](std::size_t p) {
      const std::size_t old_start = caps_[slot];
      const std::size_t old_end = caps_[slot + 1];
      caps_[slot] = back ? p : pos;
      caps_[slot + 1] = back ? pos : p;
      if (k(p)) return true;
      caps_[slot] = old_start;
      caps_[slot + 1] = old_end;
      return false;
    };
    return match(n.children[0], pos, back, Cont(close));
  }

  // The standard's RepeatMatcher: captures inside the atom are cleared for every iteration,
  // and an iteration beyond the minimum may not match the empty string.
  bool repeat(const Node& n, std::uint32_t min, std::uint32_t max, std::size_t pos, bool back,
              Cont k) {
    if (max == 0) return k(pos);
    auto again = [&](std::size_t p) {
      if (min == 0 && p == pos) return false;
      return repeat(n, min == 0 ? 0 : min - 1, max == kUnbounded ? kUnbounded : max - 1, p, back,
                    k);
    };
    auto iterate = [&] {
      if (n.group_span == 0) return match(n.children[0], pos, back, Cont(again));
      const auto first = caps_.begin() + 2 * n.first_group;
      const auto last = first + 2 * n.group_span;
      const std::vector<std::size_t> saved(first, last);
      std::fill(first, last, npos);
      if (match(n.children[0], pos, back, Cont(again))) return true;
      std::copy(saved.begin(), saved.end(), first);
      return false;
    };
    if (min != 0) return iterate();
    if (!n.greedy) return k(pos) || (!aborted_ && iterate());
    return iterate() || (!aborted_ && k(pos));
  }

  // Repeat of a one-code-point atom: no captures inside and no empty iterations, so the
  // candidates are just the run lengths between min and the longest run.
  bool repeat_chars(const Node& n, std::size_t pos, bool back, Cont k) {
    const Node& atom = n.children[0];
    auto at = [&](std::size_t count) { return back ? pos - count : pos + count; };
    std::size_t count = 0;
    if (n.greedy) {
      while (count < n.max && step(atom, at(count), back) != npos) ++count;
      if (count < n.min) return false;
      for (std::size_t c = count;; --c) {
        if (!spend()) return false;
        if (k(at(c))) return true;
        if (aborted_ || c == n.min) return false;
      }
    }
    while (count < n.min) {
      if (step(atom, at(count), back) == npos) return false;
      ++count;
    }
    while (true) {
      if (!spend()) return false;
      if (k(at(count))) return true;
      if (aborted_ || count == n.max || step(atom, at(count), back) == npos) return false;
      ++count;
    }
  }

  // Lookarounds are atomic: the first way the body matches is the only one tried.
  bool match_look(const Node& n, std::size_t pos, Cont k) {
    const std::vector<std::size_t> saved = caps_;
    auto accept = [](std::size_t) { return true; };
    const bool matched = match(n.children[0], pos, n.behind, Cont(accept));
    if (aborted_) return false;
    if (n.negate) {
      if (matched) {
        caps_ = saved;
        return false;
      }
      return k(pos);
    }
    if (!matched) return false;
    if (k(pos)) return true;
    caps_ = saved;
    return false;
  }

  bool match_backref(const Node& n, std::size_t pos, bool back, Cont k) {
    const std::size_t start = caps_[2 * n.capture];
    const std::size_t end = caps_[2 * n.capture + 1];
    if (start == npos || end == npos) return k(pos);
    const std::size_t next = match_text(in_.substr(start, end - start), pos, back);
    return next != npos && k(next);
  }

  const Program& prog_;
  std::u32string_view in_;
  std::vector<std::size_t> caps_;
  std::uintptr_t stack_floor_ = 0;
  std::size_t steps_;  // left for this exec, over all start positions
  bool aborted_ = false;
};

}  // namespace
}  // namespace regex_detail

std::expected<Regex, std::string> Regex::compile(std::string_view pattern, RegexFlags flags) {
  auto program = regex_detail::parse_program(unicode::to_utf32(pattern), flags.ignore_case);
  if (!program) return std::unexpected("Invalid regular expression: " + program.error());
  return Regex(std::make_shared<const regex_detail::Program>(std::move(*program)));
}

std::optional<RegexMatch> Regex::exec(std::string_view input) const {
  const std::u32string text = unicode::to_utf32(input);
  regex_detail::Matcher matcher(*program_, text, kBaseSteps + kStepsPerCodePoint * text.size());
  const std::size_t last_start = program_->anchored ? 0 : text.size();
  for (std::size_t start = 0; start <= last_start; ++start) {
    std::size_t end = 0;
    if (matcher.run(start, end)) {
      RegexMatch result;
      result.index = start;
      result.groups.reserve(program_->group_names.size());
      result.groups.emplace_back(
          unicode::to_utf8(std::u32string_view(text).substr(start, end - start)));
      for (std::size_t i = 1; i < program_->group_names.size(); ++i) {
        const std::size_t s = matcher.cap(2 * i);
        const std::size_t e = matcher.cap(2 * i + 1);
        if (s == regex_detail::npos || e == regex_detail::npos) {
          result.groups.emplace_back(std::nullopt);
        } else {
          result.groups.emplace_back(unicode::to_utf8(std::u32string_view(text).substr(s, e - s)));
        }
      }
      return result;
    }
    if (matcher.aborted()) return std::nullopt;
  }
  return std::nullopt;
}

std::size_t Regex::group_count() const noexcept {
  return program_->group_names.size() - 1;
}

std::string_view Regex::group_name(std::size_t i) const noexcept {
  if (i == 0 || i >= program_->group_names.size()) return {};
  return program_->group_names[i];
}

}  // namespace qm::web
