#pragma once
// Public key that update installers must be signed with: the base64 text of a minisign
// public-key file. The test build trusts the committed test-only key (tests/keys/) instead,
// so test updates can be signed; the release key's secret half never enters the repository.
#include <string_view>

namespace qm::config {

#ifdef QUILLMERE_TEST_BUILD
inline constexpr std::string_view kUpdatePublicKey =
    "dW50cnVzdGVkIGNvbW1lbnQ6IG1pbmlzaWduIHB1YmxpYyBrZXkgMTU1NDcxN0JDMTkyRkMzNQpSV1ExL0pMQmUzRlVG"
    "UnlzamJNNG1FOE5uNUZRSGtPelN4L0lSek4ya1pNV01naUFBN1V6YmxPago=";
#else
inline constexpr std::string_view kUpdatePublicKey =
    "dW50cnVzdGVkIGNvbW1lbnQ6IG1pbmlzaWduIHB1YmxpYyBrZXkgQTEzOTc5OEYwMjAwM0NEMwpSV1RUUEFBQ2ozazVv"
    "U0ltZVRCcUo4N2FHbjFLSXRtdTI0b3ZHZUtjdHRFM1dwVGRWS1JNQjV0UQo=";
#endif

}  // namespace qm::config
