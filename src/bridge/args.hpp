/*
 * Wraps a command name and its argument JSON; get and get_optional look a key up with find and
 * convert it through web::read_json, and every failure comes back as an invalid_args text naming
 * the key and the command.
 */
#pragma once
// A command's arguments, read with the texts pages get for missing or mistyped ones:
// "invalid args `key` for command `cmd`: <reason>".
#include <expected>
#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "web/json_record.hpp"

namespace qm::bridge {

std::string invalid_args(std::string_view key, std::string_view command, std::string_view reason);

class Args {
 public:
  Args(std::string command, nlohmann::json value)
      : command_(std::move(command)), value_(std::move(value)) {}

  template <class T>
  std::expected<T, std::string> get(std::string_view key) const {
    // When the arguments are not a JSON object, find reports every key as missing.
    const nlohmann::json* v = find(key);
    if (!v) {
      return std::unexpected(invalid_args(
          key, command_, "command " + command_ + " missing required key " + std::string(key)));
    }
    return read<T>(key, *v);
  }

  // Absent or null is empty.
  template <class T>
  std::expected<std::optional<T>, std::string> get_optional(std::string_view key) const {
    const nlohmann::json* v = find(key);
    if (!v || v->is_null()) return std::optional<T>{};
    auto r = read<T>(key, *v);
    if (!r) return std::unexpected(r.error());
    return std::optional<T>(std::move(*r));
  }

  const std::string& command() const { return command_; }
  const nlohmann::json& json() const { return value_; }
  // Lets a command build a refusal of its own in the same form as the built-in ones.
  std::string error(std::string_view key, std::string_view reason) const {
    return invalid_args(key, command_, reason);
  }

 private:
  const nlohmann::json* find(std::string_view key) const {
    if (!value_.is_object()) return nullptr;
    auto it = value_.find(key);
    return it == value_.end() ? nullptr : &*it;
  }
  template <class T>
  std::expected<T, std::string> read(std::string_view key, const nlohmann::json& v) const {
    // T is value-initialised before reading, so it must be default-constructible; read_json's
    // message becomes the reason after the standard prefix.
    T out{};
    if (auto r = web::read_json(v, out); !r)
      return std::unexpected(invalid_args(key, command_, r.error()));
    return out;
  }

  std::string command_;
  nlohmann::json value_;
};

}  // namespace qm::bridge
