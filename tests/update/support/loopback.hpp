#pragma once
// Real peers on loopback for the update tests: the declarative HTTP(S) server in
// fixtures/server.py, a tinyproxy forward proxy, and a certificate authority made by openssl
// at test time. Every child process is ended by its owner, by process id.
#include <sys/types.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

namespace qm::test {

// A child process whose standard input stays open until it is destroyed.
class Child {
 public:
  explicit Child(const std::vector<std::string>& argv);
  ~Child();
  Child(const Child&) = delete;
  Child& operator=(const Child&) = delete;

  std::string read_line();  // from the child's standard output

 private:
  pid_t pid_ = -1;
  int stdin_fd_ = -1;
  int stdout_fd_ = -1;
};

// The test authority and certificates, made once per test program in a temporary folder.
struct TestCertificates {
  std::string dir;
  std::string ca_file() const { return dir + "/ca.pem"; }
  std::string cert(const std::string& name) const { return dir + "/" + name + ".pem"; }
  std::string key(const std::string& name) const { return dir + "/" + name + ".key"; }
};
const TestCertificates& test_certificates();

// A fresh temporary folder, removed with its contents at destruction.
class TempDir {
 public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  const std::string& path() const { return path_; }

 private:
  std::string path_;
};

// fixtures/server.py with a table of routes; `certificate` names one of the test certificates
// ("server", "wronghost", "untrusted") for HTTPS, or is empty for plain HTTP.
class LoopbackServer {
 public:
  explicit LoopbackServer(const nlohmann::json& routes, const std::string& certificate = "");

  int port() const { return port_; }
  std::string origin() const;  // "https://127.0.0.1:<port>"
  std::string url(const std::string& path) const { return origin() + path; }
  // The requests seen so far: {"target": "/path?query", "headers": {lower-case name: value}}.
  std::vector<nlohmann::json> requests() const;

 private:
  TempDir dir_;
  std::string scheme_;
  Child child_;
  int port_ = 0;
};

// tinyproxy on a free loopback port, logging every request it forwards.
class ForwardProxy {
 public:
  ForwardProxy();
  std::string url() const { return "http://127.0.0.1:" + std::to_string(port_); }
  std::string log() const;

 private:
  TempDir dir_;
  int port_ = 0;
  std::unique_ptr<Child> child_;
};

// A loopback port nothing listens on (bound, then released).
int closed_port();

// Sets an environment variable for the life of the object, restoring the old value after.
class ScopedEnv {
 public:
  ScopedEnv(std::string name, const std::string& value);
  ~ScopedEnv();
  ScopedEnv(const ScopedEnv&) = delete;
  ScopedEnv& operator=(const ScopedEnv&) = delete;

 private:
  std::string name_;
  std::optional<std::string> old_;
};

}  // namespace qm::test
