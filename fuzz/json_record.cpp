// JSON documents and typed records: any text either parses or is refused with a message; a
// parsed document writes out text that parses to the same document; reading it into records of
// every supported member kind either succeeds or fails with a message.
#include <cstdint>
#include <cstdlib>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "web/json_record.hpp"

namespace {

using Json = nlohmann::ordered_json;
using qm::web::JsonReadResult;
using qm::web::JsonRecord;

// Aborting marks the input as a crash for the fuzzer.
void check(bool holds) {
  if (!holds) std::abort();
}

// The nested record kind, read as the values of the `platforms` map.
struct Entry {
  std::string url;
  std::string signature;
};
JsonReadResult read_json_value(const Json& v, Entry& out) {
  return JsonRecord<Json>("Entry").field("url", out.url).field("signature", out.signature).read(v);
}

// Read from the names given to read_json_variant, not from numbers.
enum class Mode { basic_ui, quiet, passive };

// One member of each kind the reader supports: required and optional strings, a map of nested
// records, a list of pairs, three integer widths, bool, double, enum, a raw document, and two
// members filled by alternative shapes.
struct Record {
  std::string version;
  std::optional<std::string> notes;
  std::optional<std::map<std::string, Entry>> platforms;
  std::vector<std::pair<std::string, std::string>> headers;
  std::optional<std::uint64_t> timeout;
  std::optional<std::int32_t> code;
  std::optional<std::uint8_t> small;
  bool flag = false;
  double ratio = 0;
  Mode mode = Mode::passive;
  Json raw;
  std::optional<std::string> url;
  std::optional<std::string> path;
};
// Each alias or or_default follows the field it qualifies, so `version` is also accepted under
// `name` and `flag` under `the-flag`.
JsonReadResult read_json_value(const Json& v, Record& out) {
  return JsonRecord<Json>("Record")
      .field("version", out.version)
      .alias("name")
      .field("notes", out.notes)
      .field("platforms", out.platforms)
      .field("headers", out.headers)
      .or_default()
      .field("timeout", out.timeout)
      .field("code", out.code)
      .field("small", out.small)
      .field("flag", out.flag)
      .alias("the-flag")
      .or_default()
      .field("ratio", out.ratio)
      .or_default()
      .field_with(
          "mode",
          [&](const Json& m) {
            return qm::web::read_json_variant(
                m, out.mode,
                {{"basicUi", Mode::basic_ui}, {"quiet", Mode::quiet}, {"passive", Mode::passive}});
          })
      .or_default()
      .field("raw", out.raw)
      .or_default()
      .field_with("entry",
                  [&](const Json& e) {
                    // Tries an object with `url`, then one with `path`, and fills the member of
                    // the shape that fits first.
                    return qm::web::read_json_first_fit(
                        e, "Entry",
                        [&](const Json& x) {
                          return JsonRecord<Json>("Url").field("url", out.url).read(x);
                        },
                        [&](const Json& x) {
                          return JsonRecord<Json>("Path").field("path", out.path).read(x);
                        });
                  })
      .or_default()
      .read(v);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string_view text(reinterpret_cast<const char*>(data), size);
  // A refused text must carry a non-empty message.
  auto document = qm::web::parse_json_document(text);
  if (!document) {
    check(!document.error().empty());
    return 0;
  }
  // The check compares dumped text rather than documents, so writing must be stable: dump, parse,
  // dump gives the same text.
  std::string written = document->dump();
  auto again = qm::web::parse_json_document(written);
  check(again.has_value() && again->dump() == written);

  Record record;
  // The same document is read both as one Record and as a list of Records. Whatever its shape,
  // each read must either succeed or fail with a message.
  auto r = qm::web::read_json(*document, record);
  check(r || !r.error().empty());
  std::vector<Record> records;
  auto list = qm::web::read_json(*document, records);
  check(list || !list.error().empty());
  return 0;
}
