/*
 * Compiles label text to a glob held behind a shared pointer, so copies of a grant share one
 * compiled form; equality compares only the text.
 */
#include "access/label_pattern.hpp"

#include "web/glob.hpp"

namespace qm::access {

struct LabelPattern::Compiled {
  web::Glob glob;
};

std::expected<LabelPattern, std::string> LabelPattern::compile(std::string_view text) {
  // Labels are not paths: "/" gets no special treatment.
  auto glob = web::Glob::compile(text, web::GlobSeparators::slash);
  // A bad glob comes back as its error message, and no pattern is made.
  if (!glob) return std::unexpected(glob.error().message());
  LabelPattern p;
  p.text_ = text;
  p.compiled_ = std::make_shared<const Compiled>(Compiled{std::move(*glob)});
  return p;
}

bool LabelPattern::matches(std::string_view label) const {
  // Assumes the pattern came from compile, which is what sets compiled_.
  return compiled_->glob.matches(label);
}

}  // namespace qm::access
