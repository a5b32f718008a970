#pragma once
// Typed JSON records on nlohmann-json: reads a JSON value into a C++ value or record and
// refuses it with the JSON layer's texts ("missing field `x`", "invalid type: ..., expected ...",
// "duplicate field `x`", ...). Members are visited in document order, so the first problem in
// the object is the one reported; unknown members are ignored.
//
// A record type R becomes readable by an overload found by argument-dependent lookup:
//   JsonReadResult read_json_value(const Json& v, R& out);
// usually written with JsonRecord:
//   return JsonRecord<Json>("PlatformEntry").field("url", out.url).field("signature", out.sig)
//       .read(v);

#include <concepts>
#include <cstddef>
#include <cstdint>
#include <expected>
#include <functional>
#include <initializer_list>
#include <limits>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

namespace qm::web {

using JsonReadResult = std::expected<void, std::string>;

// ---- Texts -------------------------------------------------------------------------------

// A character or text as it appears inside messages: in quotes, with control and invisible
// characters escaped ('\n', '\u{200b}', "a\"b").
std::string quote_char(char32_t c);
std::string quote_first_char(std::string_view utf8);  // the first character of a non-empty text
std::string quote_text(std::string_view utf8);

std::string json_missing_field(std::string_view field);
std::string json_duplicate_field(std::string_view field);
std::string json_unknown_variant(std::string_view variant,
                                 std::span<const std::string_view> expected);
std::string json_no_variant_matched(std::string_view enum_name);
std::string json_invalid_length(std::size_t length, std::string_view expected);

// What a value was, for "invalid type: <what>, expected <expected>".
enum class JsonKind {
  null,
  boolean,
  unsigned_integer,
  signed_integer,
  floating,
  string,
  array,
  object,
  other
};
struct JsonValueText {
  JsonKind kind = JsonKind::other;
  std::string detail;  // the value for scalars
};
std::string json_float_text(double value);  // shortest round trip, always with a fraction: 1.0
std::string json_invalid_type(const JsonValueText& what, std::string_view expected);
std::string json_invalid_value(const JsonValueText& what, std::string_view expected);

template <class Json>
JsonValueText json_value_text(const Json& v) {
  switch (v.type()) {
    case nlohmann::json::value_t::null:
      return {JsonKind::null, {}};
    case nlohmann::json::value_t::boolean:
      return {JsonKind::boolean, v.template get<bool>() ? "true" : "false"};
    case nlohmann::json::value_t::number_unsigned:
      return {JsonKind::unsigned_integer, std::to_string(v.template get<std::uint64_t>())};
    case nlohmann::json::value_t::number_integer:
      return {JsonKind::signed_integer, std::to_string(v.template get<std::int64_t>())};
    case nlohmann::json::value_t::number_float:
      return {JsonKind::floating, json_float_text(v.template get<double>())};
    case nlohmann::json::value_t::string:
      return {JsonKind::string, v.template get_ref<const std::string&>()};
    case nlohmann::json::value_t::array:
      return {JsonKind::array, {}};
    case nlohmann::json::value_t::object:
      return {JsonKind::object, {}};
    default:
      return {JsonKind::other, {}};
  }
}

template <class Json>
std::string json_invalid_type(const Json& v, std::string_view expected) {
  return json_invalid_type(json_value_text(v), expected);
}
template <class Json>
std::string json_invalid_value(const Json& v, std::string_view expected) {
  return json_invalid_value(json_value_text(v), expected);
}

// ---- Parsing ------------------------------------------------------------------------------

// Parses JSON text into an ordered document. Unlike nlohmann's own parser it keeps a member that
// is given twice in an object (both stay, in order), so record readers can refuse it as a
// duplicate field. Nesting deeper than max_depth is refused: copying and writing the document
// recurse once per level.
std::expected<nlohmann::ordered_json, std::string> parse_json_document(std::string_view text,
                                                                       std::size_t max_depth = 512);

// ---- Reading values -----------------------------------------------------------------------

namespace json_detail {
template <class T>
struct IsOptional : std::false_type {};
template <class T>
struct IsOptional<std::optional<T>> : std::true_type {};
template <class T>
struct IsVector : std::false_type {};
template <class T>
struct IsVector<std::vector<T>> : std::true_type {};
template <class T>
struct IsPair : std::false_type {};
template <class A, class B>
struct IsPair<std::pair<A, B>> : std::true_type {};
template <class T>
struct IsTextMap : std::false_type {};
template <class T, class C, class A>
struct IsTextMap<std::map<std::string, T, C, A>> : std::true_type {};

template <class T>
constexpr std::string_view integer_name() {
  constexpr bool s = std::is_signed_v<T>;
  switch (sizeof(T)) {
    case 1:
      return s ? "i8" : "u8";
    case 2:
      return s ? "i16" : "u16";
    case 4:
      return s ? "i32" : "u32";
    default:
      return s ? "i64" : "u64";
  }
}

template <class T, class Json>
JsonReadResult read_integer(const Json& v, T& out) {
  using Limits = std::numeric_limits<T>;
  if (v.is_number_unsigned()) {
    auto u = v.template get<std::uint64_t>();
    if (u > static_cast<std::uint64_t>(Limits::max()))
      return std::unexpected(json_invalid_value(v, integer_name<T>()));
    out = static_cast<T>(u);
    return {};
  }
  if (v.is_number_integer()) {
    auto i = v.template get<std::int64_t>();
    bool fits = std::cmp_greater_equal(i, Limits::min()) && std::cmp_less_equal(i, Limits::max());
    if (!fits) return std::unexpected(json_invalid_value(v, integer_name<T>()));
    out = static_cast<T>(i);
    return {};
  }
  return std::unexpected(json_invalid_type(v, integer_name<T>()));
}
}  // namespace json_detail

// Reads any supported value: std::string, bool, integers, double, std::optional (null or absent
// is empty), std::vector, std::pair (a two-element array), std::map<std::string, T> (a later
// repeated key wins), the Json type itself, and types with a read_json_value overload.
template <class Json, class T>
JsonReadResult read_json(const Json& v, T& out) {
  using namespace json_detail;
  if constexpr (std::is_same_v<T, Json>) {
    out = v;
    return {};
  } else if constexpr (std::is_same_v<T, std::string>) {
    if (!v.is_string()) return std::unexpected(json_invalid_type(v, "a string"));
    out = v.template get_ref<const std::string&>();
    return {};
  } else if constexpr (std::is_same_v<T, bool>) {
    if (!v.is_boolean()) return std::unexpected(json_invalid_type(v, "a boolean"));
    out = v.template get<bool>();
    return {};
  } else if constexpr (std::is_integral_v<T>) {
    return read_integer(v, out);
  } else if constexpr (std::is_same_v<T, double>) {
    if (!v.is_number()) return std::unexpected(json_invalid_type(v, "f64"));
    out = v.template get<double>();
    return {};
  } else if constexpr (IsOptional<T>::value) {
    if (v.is_null()) {
      out.reset();
      return {};
    }
    typename T::value_type inner{};
    if (auto r = read_json(v, inner); !r) return r;
    out = std::move(inner);
    return {};
  } else if constexpr (IsVector<T>::value) {
    if (!v.is_array()) return std::unexpected(json_invalid_type(v, "a sequence"));
    T items;
    items.reserve(v.size());
    for (const auto& element : v) {
      typename T::value_type item{};
      if (auto r = read_json(element, item); !r) return r;
      items.push_back(std::move(item));
    }
    out = std::move(items);
    return {};
  } else if constexpr (IsPair<T>::value) {
    constexpr std::string_view expected = "a tuple of size 2";
    if (!v.is_array()) return std::unexpected(json_invalid_type(v, expected));
    // Elements are read in order, so a bad first element is reported before a missing second.
    typename T::first_type first{};
    typename T::second_type second{};
    if (v.empty()) return std::unexpected(json_invalid_length(0, expected));
    if (auto r = read_json(v[0], first); !r) return r;
    if (v.size() < 2) return std::unexpected(json_invalid_length(1, expected));
    if (auto r = read_json(v[1], second); !r) return r;
    if (v.size() > 2)
      return std::unexpected(json_invalid_length(v.size(), "fewer elements in array"));
    out = T(std::move(first), std::move(second));
    return {};
  } else if constexpr (IsTextMap<T>::value) {
    if (!v.is_object()) return std::unexpected(json_invalid_type(v, "a map"));
    T entries;
    for (const auto& [key, element] : v.items()) {
      typename T::mapped_type item{};
      if (auto r = read_json(element, item); !r) return r;
      entries.insert_or_assign(key, std::move(item));
    }
    out = std::move(entries);
    return {};
  } else {
    return read_json_value(v, out);
  }
}

// A value given as one of a fixed set of texts, or as a one-member object {"text": null}.
template <class Json, class E>
JsonReadResult read_json_variant(const Json& v, E& out,
                                 std::initializer_list<std::pair<std::string_view, E>> variants) {
  const std::string* name = nullptr;
  const Json* payload = nullptr;
  if (v.is_string()) {
    name = &v.template get_ref<const std::string&>();
  } else if (v.is_object()) {
    if (v.size() != 1)
      return std::unexpected(
          json_invalid_value(JsonValueText{JsonKind::object, {}}, "map with a single key"));
    name = &v.begin().key();
    payload = &v.begin().value();
  } else {
    return std::unexpected(json_invalid_type(v, "string or map"));
  }
  for (const auto& [text, value] : variants) {
    if (*name != text) continue;
    if (payload && !payload->is_null())
      return std::unexpected(json_invalid_type(*payload, "unit variant"));
    out = value;
    return {};
  }
  std::vector<std::string_view> names;
  for (const auto& entry : variants) names.push_back(entry.first);
  return std::unexpected(json_unknown_variant(*name, names));
}

// The first of several shapes that reads the value wins (each alternative is a callable
// JsonReadResult(const Json&)); when none does, the value is refused with one message that
// names the enumeration, not the alternatives' own failures.
template <class Json, class... Alternatives>
JsonReadResult read_json_first_fit(const Json& v, std::string_view enum_name,
                                   Alternatives&&... alternatives) {
  bool fitted = ((alternatives(v).has_value()) || ...);
  if (fitted) return {};
  return std::unexpected(json_no_variant_matched(enum_name));
}

// ---- Records ------------------------------------------------------------------------------

template <class Json>
class JsonRecord {
 public:
  using Reader = std::function<JsonReadResult(const Json&)>;

  explicit JsonRecord(std::string_view name) : expected_("struct " + std::string(name)) {}

  // A member read into target. Required unless target is a std::optional; absent optional
  // members leave the target as it was.
  template <class T>
  JsonRecord& field(std::string_view name, T& target) {
    fields_.push_back(Field{name, {}, !json_detail::IsOptional<T>::value, [&target](const Json& v) {
                              return read_json(v, target);
                            }});
    return *this;
  }
  // A member read by a custom reader; required unless or_default() follows.
  JsonRecord& field_with(std::string_view name, Reader reader) {
    fields_.push_back(Field{name, {}, true, std::move(reader)});
    return *this;
  }
  // Another key for the last member; giving both keys is a duplicate of the member.
  JsonRecord& alias(std::string_view other) {
    fields_.back().aliases.push_back(other);
    return *this;
  }
  // The last member may be absent; its target keeps the value it had.
  JsonRecord& or_default() {
    fields_.back().required = false;
    return *this;
  }

  JsonReadResult read(const Json& v) const {
    if (!v.is_object()) return std::unexpected(json_invalid_type(v, expected_));
    std::vector<bool> seen(fields_.size(), false);
    for (auto it = v.begin(); it != v.end(); ++it) {
      auto index = find(it.key());
      if (!index) continue;
      if (seen[*index]) return std::unexpected(json_duplicate_field(fields_[*index].name));
      seen[*index] = true;
      if (auto r = fields_[*index].reader(it.value()); !r) return r;
    }
    for (std::size_t i = 0; i < fields_.size(); ++i)
      if (fields_[i].required && !seen[i])
        return std::unexpected(json_missing_field(fields_[i].name));
    return {};
  }

 private:
  struct Field {
    std::string_view name;
    std::vector<std::string_view> aliases;
    bool required;
    Reader reader;
  };

  std::optional<std::size_t> find(std::string_view key) const {
    for (std::size_t i = 0; i < fields_.size(); ++i) {
      if (fields_[i].name == key) return i;
      for (auto alias : fields_[i].aliases)
        if (alias == key) return i;
    }
    return std::nullopt;
  }

  std::string expected_;
  std::vector<Field> fields_;
};

}  // namespace qm::web
