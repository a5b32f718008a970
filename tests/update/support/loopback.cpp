/*
 * Test helpers that run real local servers and put process state back afterwards. Child forks and
 * execs a program with pipes on its stdin and stdout. LoopbackServer starts a Python script
 * through Child and learns its port from the first line the script prints. ForwardProxy writes a
 * proxy config into its own TempDir and polls until the port accepts connections.
 * test_certificates runs a shell fixture once per process to create test certificates in a static
 * TempDir, used by LoopbackServer's TLS mode and the updater tests. ScopedEnv sets a variable and
 * restores or removes it when destroyed.
 */
#include "support/loopback.hpp"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <thread>

namespace qm::test {

namespace {

std::string fixture(const std::string& name) {
  return std::string(QM_UPDATE_FIXTURES) + "/" + name;
}

// Makes one blocking connect to the loopback address; success means something is listening on the
// port.
bool accepts_connections(int port) {
  int fd = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(static_cast<std::uint16_t>(port));
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  const bool ok = connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
  close(fd);
  return ok;
}

}  // namespace

// Both pipes are close-on-exec, so the child loses every copy at exec except the two ends dup2
// puts on stdin and stdout. The parent keeps the write end of in and the read end of out.
Child::Child(const std::vector<std::string>& argv) {
  int in[2], out[2];
  if (pipe2(in, O_CLOEXEC) != 0 || pipe2(out, O_CLOEXEC) != 0)
    throw std::runtime_error("pipe failed");
  // execv does no PATH search, so argv[0] must be a path. The c_str pointers stay valid because
  // argv outlives the fork.
  std::vector<char*> args;
  for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);
  pid_ = fork();
  if (pid_ == 0) {
    prctl(PR_SET_PDEATHSIG, SIGTERM);  // never outlive the test program
    dup2(in[0], STDIN_FILENO);
    dup2(out[1], STDOUT_FILENO);
    execv(args[0], args.data());
    // This is reached only when execv fails; _exit skips the atexit handlers and stdio buffers
    // copied from the parent.
    _exit(127);
  }
  close(in[0]);
  close(out[1]);
  stdin_fd_ = in[1];
  stdout_fd_ = out[0];
}

// Closing stdin first lets a child that reads stdin see end of file. Then SIGTERM and waitpid stop
// and reap the child.
Child::~Child() {
  if (stdin_fd_ >= 0) close(stdin_fd_);
  if (stdout_fd_ >= 0) close(stdout_fd_);
  if (pid_ > 0) {
    kill(pid_, SIGTERM);
    waitpid(pid_, nullptr, 0);
  }
}

// Reading one byte at a time consumes nothing past the newline. End of file or a read error
// returns what was read so far, possibly an empty string.
std::string Child::read_line() {
  std::string line;
  char c;
  while (read(stdout_fd_, &c, 1) == 1 && c != '\n') line += c;
  return line;
}

TempDir::TempDir() {
  // mkdtemp replaces the six X characters in place and creates the directory.
  std::string pattern = (std::filesystem::temp_directory_path() / "qm-update-XXXXXX").string();
  if (!mkdtemp(pattern.data())) throw std::runtime_error("mkdtemp failed");
  path_ = pattern;
}

TempDir::~TempDir() {
  std::error_code ignored;
  std::filesystem::remove_all(path_, ignored);
}

// The static locals give one directory and one run of the script per process, and both live until
// exit.
const TestCertificates& test_certificates() {
  static TempDir dir;
  static const TestCertificates certificates = [] {
    const std::string command = "bash '" + fixture("make-test-ca.sh") + "' '" + dir.path() + "'";
    if (std::system(command.c_str()) != 0) throw std::runtime_error("make-test-ca.sh failed");
    return TestCertificates{dir.path()};
  }();
  return certificates;
}

// An empty certificate name means plain http. Otherwise the script also receives --tls and the
// cert and key files for that name.
LoopbackServer::LoopbackServer(const nlohmann::json& routes, const std::string& certificate)
    : scheme_(certificate.empty() ? "http" : "https"), child_([&] {
        std::vector<std::string> argv{QM_PYTHON3, fixture("server.py"), routes.dump(),
                                      dir_.path() + "/requests.log"};
        if (!certificate.empty()) {
          const auto& c = test_certificates();
          argv.insert(argv.end(), {"--tls", c.cert(certificate), c.key(certificate)});
        }
        return argv;
      }()) {
  // The script is expected to print its port as its first line. atoi yields 0 for anything else,
  // and that is treated as a failed start.
  port_ = std::atoi(child_.read_line().c_str());
  if (port_ <= 0) throw std::runtime_error("the loopback server did not start");
}

std::string LoopbackServer::origin() const {
  return scheme_ + "://127.0.0.1:" + std::to_string(port_);
}

// Each line of the request log is parsed as one JSON value.
std::vector<nlohmann::json> LoopbackServer::requests() const {
  std::vector<nlohmann::json> out;
  std::ifstream in(dir_.path() + "/requests.log");
  for (std::string line; std::getline(in, line);) out.push_back(nlohmann::json::parse(line));
  return out;
}

// closed_port supplies a free loopback port for the proxy to listen on.
ForwardProxy::ForwardProxy() : port_(closed_port()) {
  const std::string config = dir_.path() + "/tinyproxy.conf";
  std::ofstream(config) << "Port " << port_ << "\nListen 127.0.0.1\nTimeout 30\nAllow 127.0.0.1\n"
                        << "LogLevel Info\nLogFile \"" << dir_.path() << "/proxy.log\"\n";
  child_ = std::make_unique<Child>(std::vector<std::string>{QM_TINYPROXY, "-d", "-c", config});
  // Polls at most 200 times, 25 ms apart, which is about five seconds in all.
  for (int i = 0; i < 200 && !accepts_connections(port_); ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(25));
  if (!accepts_connections(port_)) throw std::runtime_error("tinyproxy did not start");
}

std::string ForwardProxy::log() const {
  std::ifstream in(dir_.path() + "/proxy.log");
  std::ostringstream out;
  out << in.rdbuf();
  return out.str();
}

// Binding to port 0 lets the system assign a free port. The socket is closed before returning, so
// the port is free but not reserved.
int closed_port() {
  int fd = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address);
  socklen_t length = sizeof address;
  getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length);
  close(fd);
  return ntohs(address.sin_port);
}

// Remembers any earlier value so that the destructor can restore it, or unset the variable when
// there was none.
ScopedEnv::ScopedEnv(std::string name, const std::string& value) : name_(std::move(name)) {
  if (const char* old = std::getenv(name_.c_str())) old_ = old;
  setenv(name_.c_str(), value.c_str(), 1);
}

ScopedEnv::~ScopedEnv() {
  if (old_) {
    setenv(name_.c_str(), old_->c_str(), 1);
  } else {
    unsetenv(name_.c_str());
  }
}

}  // namespace qm::test
