#pragma once
// Which document each frame of one webview shows, as the engine's navigation events tell it, and
// the token with which that document's bridge object proves that it is the one calling.
//
// An engine that hands the shell a frame's messages without saying which of the frame's
// documents sent them (WebView2) leaves the shell unable to tell a call of the frame's current
// document from one made through an object kept from a document the frame has since replaced.
// Each document's bridge object therefore greets the shell when the document is made and gets a
// token for that document alone; a call carries it, and a token of a replaced document is
// refused.
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>

namespace qm::shell::core {

class FrameDocuments {
 public:
  static constexpr std::uint64_t kTopFrame = 0;
  // Unguessable text, never empty.
  using TokenMaker = std::function<std::string()>;

  struct Document {
    std::uint64_t frame = kTopFrame;
    std::uint64_t generation = 0;
    bool opaque = false;  // the document's origin is opaque whatever its address says
    bool operator==(const Document&) const = default;
  };

  explicit FrameDocuments(TokenMaker make_token);

  // A child frame the engine reported; it shows its first document.
  void added(std::uint64_t frame);
  // A new document in frame. A new top-level document ends the child frames with the old one.
  void committed(std::uint64_t frame);
  // The frame is gone.
  void removed(std::uint64_t frame);

  // The bridge object of the frame's current document greets the shell, saying whether it saw
  // an opaque origin. Answers the document's token: made at its first greeting, the same at later
  // ones. A greeting can make the document opaque, never undo it. Empty for an unknown frame.
  std::string greet(std::uint64_t frame, bool opaque);

  // The current document of frame, when token is its token.
  std::optional<Document> check(std::uint64_t frame, std::string_view token) const;
  // Whether d is still its frame's current document.
  bool is_current(const Document& d) const;

 private:
  struct Entry {
    std::uint64_t generation = 0;
    std::string token;  // empty until the document greets
    bool opaque = false;
  };
  TokenMaker make_token_;
  std::uint64_t next_generation_ = 1;  // one sequence for all frames: no generation comes twice
  std::map<std::uint64_t, Entry> frames_;
};

}  // namespace qm::shell::core
