/*
 * Builds the `image` commands. `new`, `from_bytes` and `from_path` make an RgbaImage and keep it
 * as an ImageResource in the caller's resource table through keep. `size` and `rgba` look an image
 * up by `rid` and read it back. Creating images and reading `rgba` run on worker threads, while
 * `size` runs on the main thread. The decoding commands share one decoder, and a kept image is
 * const, so no command alters it after it is stored.
 */
#include "shell/core/image_commands.hpp"

#include <cerrno>
#include <cstring>
#include <fstream>
#include <iterator>

namespace qm::shell::core {

namespace {

using bridge::Command;
using bridge::CommandContext;
using bridge::CommandResult;

// A failure from building the image becomes the command's error; otherwise the answer is what the
// resource table's add returns for the new resource.
CommandResult keep(CommandContext& c, std::expected<RgbaImage, std::string> image) {
  if (!image) return std::unexpected(image.error());
  return c.resources().add(std::make_shared<ImageResource>(std::move(*image)));
}

std::expected<std::vector<std::uint8_t>, std::string> read_file(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  // errno here describes the failed open, and the message names the path.
  if (!in) return std::unexpected("cannot read `" + path + "`: " + std::strerror(errno));
  // istreambuf_iterator reads every raw byte without skipping whitespace; the extra parentheses
  // keep this from parsing as a function declaration.
  std::vector<std::uint8_t> bytes((std::istreambuf_iterator<char>(in)),
                                  std::istreambuf_iterator<char>());
  // Only a read error sets badbit; reaching the end of the file is not treated as a failure.
  if (in.bad()) return std::unexpected("cannot read `" + path + "`: " + std::strerror(errno));
  return bytes;
}

std::expected<std::shared_ptr<ImageResource>, std::string> image_of(CommandContext& c) {
  auto rid = c.args().get<std::uint32_t>("rid");
  if (!rid) return std::unexpected(rid.error());
  // The lookup's own error is passed on unchanged.
  return c.resources().get<ImageResource>(*rid);
}

}  // namespace

std::vector<bridge::Command> image_commands(std::shared_ptr<const ImageDecoder> decoder) {
  std::vector<Command> commands;
  // Decoding and large pixel arrays stay off the window thread.
  commands.push_back({"new", Command::Runs::Worker, [](CommandContext& c) -> CommandResult {
                        auto rgba = c.args().get<std::vector<std::uint8_t>>("rgba");
                        if (!rgba) return std::unexpected(rgba.error());
                        auto width = c.args().get<std::uint32_t>("width");
                        if (!width) return std::unexpected(width.error());
                        auto height = c.args().get<std::uint32_t>("height");
                        if (!height) return std::unexpected(height.error());
                        // Length and size are matched inside rgba_image; a 0×0 image with empty
                        // `rgba` is accepted.
                        return keep(c, rgba_image(std::move(*rgba), *width, *height));
                      }});
  commands.push_back(
      {"from_bytes", Command::Runs::Worker, [decoder](CommandContext& c) -> CommandResult {
         auto bytes = c.args().get<std::vector<std::uint8_t>>("bytes");
         if (!bytes) return std::unexpected(bytes.error());
         return keep(c, decode_image(*decoder, *bytes));
       }});
  commands.push_back(
      {"from_path", Command::Runs::Worker, [decoder](CommandContext& c) -> CommandResult {
         auto path = c.args().get<std::string>("path");
         if (!path) return std::unexpected(path.error());
         // The whole file is read into memory before its format is sniffed.
         auto bytes = read_file(*path);
         if (!bytes) return std::unexpected(bytes.error());
         return keep(c, decode_image(*decoder, *bytes));
       }});
  commands.push_back({"size", Command::Runs::MainThread, [](CommandContext& c) -> CommandResult {
                        auto image = image_of(c);
                        if (!image) return std::unexpected(image.error());
                        // Answers from the stored size fields alone, without touching the pixels.
                        return nlohmann::json{{"width", (*image)->image.width},
                                              {"height", (*image)->image.height}};
                      }});
  commands.push_back({"rgba", Command::Runs::Worker, [](CommandContext& c) -> CommandResult {
                        auto image = image_of(c);
                        if (!image) return std::unexpected(image.error());
                        // The pixels as stored: rows top to bottom, 4 bytes a pixel.
                        return (*image)->image.rgba;
                      }});
  return commands;
}

}  // namespace qm::shell::core
