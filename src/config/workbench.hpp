#pragma once
// The workbench origin. Shipped builds always use https://quillmere.com; the test build lets
// QUILLMERE_TEST_WORKBENCH stand in for it everywhere the host is used.
#include <string>

namespace qm::config {

// Origin text without a trailing slash, e.g. "https://quillmere.com".
const std::string& workbench_origin();

// Test build only: PEM file of a test certificate authority (QUILLMERE_TEST_CA), else empty.
const std::string& test_ca_file();

// Whether the update client may accept an http endpoint (only a test build on an http origin).
bool insecure_test_transport();

}  // namespace qm::config
