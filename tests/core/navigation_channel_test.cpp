// The UI end of the web processes' navigation questions, over a real socket and GLib's loop:
// answers, bounds, and no decision after the channel has gone.
#include <gio/gio.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <string>
#include <vector>

#include "shell/gtk/navigation_channel.hpp"

namespace qm::shell::gtk {
namespace {

int connect_to(const std::string& path) {
  int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_un addr{};
  addr.sun_family = AF_UNIX;
  std::memcpy(addr.sun_path, path.c_str(), path.size() + 1);
  EXPECT_EQ(connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
  return fd;
}

// The channel reads on this thread's loop: the loop turns while the socket is full.
void send_text(int fd, const std::string& text) {
  for (std::size_t sent = 0; sent < text.size();) {
    const ssize_t n = send(fd, text.data() + sent, text.size() - sent, MSG_NOSIGNAL | MSG_DONTWAIT);
    if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
      g_main_context_iteration(nullptr, FALSE);
      continue;
    }
    if (n <= 0) return;  // the channel closed the connection
    sent += static_cast<std::size_t>(n);
  }
}

// Runs the loop until fd has `want` bytes or is closed; returns what came, and whether the
// channel closed the connection.
std::string receive(int fd, std::size_t want, bool* closed = nullptr) {
  std::string got;
  if (closed) *closed = false;
  const gint64 deadline = g_get_monotonic_time() + 10 * G_USEC_PER_SEC;
  while (got.size() < want && g_get_monotonic_time() < deadline) {
    g_main_context_iteration(nullptr, FALSE);
    char buf[64];
    const ssize_t n = recv(fd, buf, sizeof buf, MSG_DONTWAIT);
    if (n == 0) {
      if (closed) *closed = true;
      break;
    }
    if (n > 0) got.append(buf, static_cast<std::size_t>(n));
    if (n < 0) g_usleep(1000);
  }
  return got;
}

TEST(NavigationChannel, AnswersEachQuestionAndDropsWhatIsNotOne) {
  std::vector<std::pair<std::uint64_t, std::string>> asked;
  NavigationChannel channel([&](std::uint64_t page, std::string_view url) {
    asked.emplace_back(page, url);
    return url.find("refused") == std::string_view::npos;
  });
  ASSERT_EQ(channel.start(), "");
  const int fd = connect_to(channel.socket_path());
  // Questions may come in pieces or several at once; what is no question is refused.
  send_text(fd, "N 7 https://quillmere.com/a\nN 7 https://ref");
  send_text(fd, "used.example/\nN x https://quillmere.com/\nhello\nN 8 https://b.example/\n");
  EXPECT_EQ(receive(fd, 10), "1\n0\n0\n0\n1\n");
  EXPECT_EQ(asked,
            (std::vector<std::pair<std::uint64_t, std::string>>{{7, "https://quillmere.com/a"},
                                                                {7, "https://refused.example/"},
                                                                {8, "https://b.example/"}}));

  // A question longer than the bound is never read whole: the connection ends, unanswered.
  const std::string huge = "N 9 https://quillmere.com/" + std::string(kMaxNavigationLine, 'a');
  send_text(fd, huge);
  bool closed = false;
  EXPECT_EQ(receive(fd, 1, &closed), "");
  EXPECT_TRUE(closed);
  EXPECT_EQ(asked.size(), 3u);
  close(fd);
}

TEST(NavigationChannel, NoQuestionReachesTheDecisionAfterTheChannelHasGone) {
  int decided = 0;
  auto channel = std::make_unique<NavigationChannel>([&](std::uint64_t, std::string_view) {
    ++decided;
    return true;
  });
  ASSERT_EQ(channel->start(), "");
  const std::string folder = channel->folder();
  const int fd = connect_to(channel->socket_path());
  send_text(fd, "N 1 https://quillmere.com/\n");
  EXPECT_EQ(receive(fd, 2), "1\n");  // a read is now pending on the connection
  channel.reset();
  send_text(fd, "N 1 https://quillmere.com/\n");
  bool closed = false;
  EXPECT_EQ(receive(fd, 2, &closed), "");
  EXPECT_TRUE(closed);
  EXPECT_EQ(decided, 1);
  EXPECT_FALSE(g_file_test(folder.c_str(), G_FILE_TEST_EXISTS));
  close(fd);
}

}  // namespace
}  // namespace qm::shell::gtk
