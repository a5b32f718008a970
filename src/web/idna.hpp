#pragma once
// Domain to ASCII for the host parser: UTS #46 through ICU, with the URL standard's options.

#include <expected>
#include <string>
#include <string_view>

#include "web/url_failure.hpp"

namespace qm::web {

// UTS #46 ToASCII with CheckHyphens false, CheckBidi true, CheckJoiners true,
// UseSTD3ASCIIRules false, Nontransitional, VerifyDnsLength = be_strict. Input is UTF-8.
std::expected<std::string, UrlFailure> domain_to_ascii(std::string_view domain,
                                                       bool be_strict = false);

}  // namespace qm::web
