// qm-embed-assets <folder> <output.cpp> <namespace> <function>
//
// Build-time tool: Brotli-compresses every file under <folder> and writes a C++ source that
// defines `const AssetTable& <namespace>::<function>()` over the compressed bytes, with the
// SHA-256 source expressions of the scripts and of each HTML page's inline scripts. Run by
// CMake whenever a file changes, so the table always follows the files.
#include <brotli/encode.h>
#include <sodium.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include "web/ascii.hpp"

namespace fs = std::filesystem;

namespace {

struct File {
  std::string key;
  std::string bytes;
  std::string brotli;
  std::vector<std::string> inline_hashes;  // HTML pages only
};

std::string read_file(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// The smallest window that holds the file: the decoder's ring buffer follows it, so each
// request allocates and clears less.
int window_bits(std::size_t size) {
  int bits = BROTLI_MIN_WINDOW_BITS;
  while (bits < BROTLI_MAX_WINDOW_BITS && (std::size_t{1} << bits) - 16 < size) ++bits;
  return bits;
}

std::string compress(const std::string& bytes) {
  std::string out(BrotliEncoderMaxCompressedSize(bytes.size()) + 16, '\0');
  std::size_t size = out.size();
  if (!BrotliEncoderCompress(BROTLI_MAX_QUALITY, window_bits(bytes.size()), BROTLI_MODE_GENERIC,
                             bytes.size(), reinterpret_cast<const std::uint8_t*>(bytes.data()),
                             &size, reinterpret_cast<std::uint8_t*>(out.data()))) {
    return {};
  }
  out.resize(size);
  return out;
}

// "'sha256-<base64>'", the form a content-security policy names a script by.
std::string source_expression(std::string_view bytes) {
  unsigned char digest[crypto_hash_sha256_BYTES];
  crypto_hash_sha256(digest, reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size());
  char b64[sodium_base64_ENCODED_LEN(crypto_hash_sha256_BYTES, sodium_base64_VARIANT_ORIGINAL)];
  sodium_bin2base64(b64, sizeof b64, digest, sizeof digest, sodium_base64_VARIANT_ORIGINAL);
  return "'sha256-" + std::string(b64) + "'";
}

// Contents of the <script> elements without a src attribute.
std::vector<std::string> inline_scripts(const std::string& html) {
  std::vector<std::string> out;
  const std::string l = qm::web::ascii_lowercase(html);
  std::size_t pos = 0;
  while ((pos = l.find("<script", pos)) != std::string::npos) {
    std::size_t open_end = l.find('>', pos);
    if (open_end == std::string::npos) break;
    std::size_t close = l.find("</script", open_end);
    if (close == std::string::npos) break;
    std::string_view attrs(l.data() + pos + 7, open_end - pos - 7);
    if (attrs.find("src=") == std::string_view::npos) {
      out.push_back(html.substr(open_end + 1, close - open_end - 1));
    }
    pos = close;
  }
  return out;
}

// A string literal holding any bytes: octal escapes need no separation from what follows.
// Long data is broken into lines of 24 bytes.
std::string literal(std::string_view bytes, bool wrap = false) {
  std::string out = "\"";
  int column = 0;
  for (unsigned char c : bytes) {
    char buf[8];
    if (c >= 0x20 && c < 0x7f && c != '"' && c != '\\' && c != '?') {
      buf[0] = static_cast<char>(c);
      buf[1] = '\0';
    } else {
      std::snprintf(buf, sizeof buf, "\\%03o", c);
    }
    out += buf;
    if (wrap && ++column == 24) {
      out += "\"\n    \"";
      column = 0;
    }
  }
  return out + "\"";
}

bool ends_with_any(const std::string& key, std::initializer_list<std::string_view> exts) {
  return std::ranges::any_of(exts, [&](std::string_view e) { return key.ends_with(e); });
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 5) {
    std::fprintf(stderr, "usage: qm-embed-assets <folder> <output.cpp> <namespace> <function>\n");
    return 2;
  }
  if (sodium_init() < 0) return 1;
  const fs::path root = argv[1];
  const std::string ns = argv[3];
  const std::string fn = argv[4];

  std::vector<File> files;
  std::error_code ec;
  for (auto it = fs::recursive_directory_iterator(root, ec); !ec && it != fs::end(it);
       it.increment(ec)) {
    if (!it->is_regular_file()) continue;
    File f;
    f.key = "/" + fs::relative(it->path(), root).generic_string();
    f.bytes = read_file(it->path());
    f.brotli = compress(f.bytes);
    if (f.brotli.empty()) {
      std::fprintf(stderr, "qm-embed-assets: cannot compress %s\n", f.key.c_str());
      return 1;
    }
    if (f.key.ends_with(".html")) {
      for (const auto& s : inline_scripts(f.bytes)) f.inline_hashes.push_back(source_expression(s));
    }
    files.push_back(std::move(f));
  }
  if (ec) {
    std::fprintf(stderr, "qm-embed-assets: cannot read %s: %s\n", argv[1], ec.message().c_str());
    return 1;
  }
  std::ranges::sort(files, {}, &File::key);

  std::ostringstream o;
  o << "// Generated by qm-embed-assets from " << root.filename().string() << "/: do not edit.\n"
    << "#include \"assets/asset_table.hpp\"\n\n"
    << "namespace " << ns << " {\n\nnamespace {\n\nusing qm::assets::AssetEntry;\n"
    << "using qm::assets::AssetTable;\nusing qm::assets::PageHashes;\n"
    << "using namespace std::string_view_literals;\n\n";
  o << "constexpr AssetEntry kFiles[] = {\n";
  for (const auto& f : files) {
    o << "    {" << literal(f.key) << "sv,\n     " << literal(f.brotli, true) << "sv,\n     "
      << f.bytes.size() << "},\n";
  }
  if (files.empty()) o << "    {\"\"sv, \"\"sv, 0},\n";  // a table needs one element to exist
  o << "};\n\n";

  std::vector<std::string> script_hashes;
  for (const auto& f : files) {
    if (ends_with_any(f.key, {".js", ".mjs"})) script_hashes.push_back(source_expression(f.bytes));
  }
  o << "constexpr std::string_view kScriptHashes[] = {\n";
  for (const auto& h : script_hashes) o << "    " << literal(h) << "sv,\n";
  o << "    \"\"sv};\n\n";

  std::size_t pages = 0;
  for (const auto& f : files) {
    if (f.inline_hashes.empty()) continue;
    o << "constexpr std::string_view kPage" << pages++ << "[] = {\n";
    for (const auto& h : f.inline_hashes) o << "    " << literal(h) << "sv,\n";
    o << "};\n";
  }
  o << "constexpr PageHashes kPageHashes[] = {\n";
  pages = 0;
  for (const auto& f : files) {
    if (f.inline_hashes.empty()) continue;
    o << "    {" << literal(f.key) << "sv, kPage" << pages++ << "},\n";
  }
  o << "    {\"\"sv, {}}};\n\n";

  o << "}  // namespace\n\n"
    << "const AssetTable& " << fn << "() {\n"
    << "  static constexpr AssetTable table{\n"
    << "      std::span(kFiles, " << files.size() << "),\n"
    << "      std::span(kScriptHashes, " << script_hashes.size() << "),\n"
    << "      std::span(kPageHashes, " << pages << ")};\n"
    << "  return table;\n}\n\n}  // namespace " << ns << "\n";

  std::ofstream out(argv[2], std::ios::binary | std::ios::trunc);
  out << o.str();
  if (!out) {
    std::fprintf(stderr, "qm-embed-assets: cannot write %s\n", argv[2]);
    return 1;
  }
  return 0;
}
