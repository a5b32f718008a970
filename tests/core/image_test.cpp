// Images kept for a page: format sniffing, raw RGBA, the `image` commands with a stand-in
// decoder, and their resource handles.
#include <gtest/gtest.h>

#include "command_fixture.hpp"
#include "shell/core/image_commands.hpp"

namespace qm::shell::core {
namespace {

using nlohmann::json;
using Bytes = std::vector<std::uint8_t>;

// PNG needs its full eight-byte signature, so the seven-byte prefix is refused. An ICO header
// whose third byte is 2 instead of 1 is a cursor and is refused. GIF, BMP and empty input give no
// format.
TEST(Image, SniffsOnlyPngJpegAndIco) {
  struct Case {
    Bytes bytes;
    std::optional<ImageFormat> format;
  };
  const Case cases[] = {
      {{0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n', 0}, ImageFormat::Png},
      {{0xff, 0xd8, 0xff, 0xe0}, ImageFormat::Jpeg},
      {{0, 0, 1, 0, 1, 0}, ImageFormat::Ico},
      {{0x89, 'P', 'N', 'G', '\r', '\n', 0x1a}, std::nullopt},  // cut short
      {{0, 0, 2, 0, 1, 0}, std::nullopt},                       // a cursor file
      {{'G', 'I', 'F', '8', '9', 'a'}, std::nullopt},
      {{'B', 'M', 0, 0}, std::nullopt},
      {{}, std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(sniff_image_format(c.bytes), c.format);
}

// Answers every decode with a 2x1 image and records the formats it was asked for.
struct FakeDecoder : ImageDecoder {
  // Every input shorter than 9 bytes is answered with "truncated", which makes the three-byte JPEG
  // case a decode failure rather than a sniffing one.
  std::expected<RgbaImage, std::string> decode(std::span<const std::uint8_t> bytes,
                                               ImageFormat format) const override {
    asked.push_back(format);
    if (bytes.size() < 9) return std::unexpected("truncated");
    return RgbaImage{2, 1, {1, 2, 3, 4, 5, 6, 7, 8}};
  }
  // Mutable because decode is const, yet must record each format it is asked for.
  mutable std::vector<ImageFormat> asked;
};

// from_bytes sniffs, decodes and stores an image, and new stores raw RGBA. Each returns a resource
// id in the page's own table, and size and rgba read that id back.
TEST(ImageCommands, KeepImagesAndReadThemBack) {
  auto decoder = std::make_shared<FakeDecoder>();
  auto family = image_commands(decoder);
  test::Page page;
  const Bytes png = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n', 0};

  // The bytes travel as a JSON array of numbers, one per byte.
  auto decoded = test::run(family, "from_bytes", {{"bytes", png}}, page);
  ASSERT_TRUE(decoded) << decoded.error();
  EXPECT_EQ(test::run(family, "size", {{"rid", *decoded}}, page),
            json({{"width", 2}, {"height", 1}}));
  EXPECT_EQ(test::run(family, "rgba", {{"rid", *decoded}}, page), json({1, 2, 3, 4, 5, 6, 7, 8}));

  auto made =
      test::run(family, "new", {{"rgba", {9, 9, 9, 255}}, {"width", 1}, {"height", 1}}, page);
  ASSERT_TRUE(made) << made.error();
  EXPECT_NE(*made, *decoded);
  EXPECT_EQ(test::run(family, "rgba", {{"rid", *made}}, page), json({9, 9, 9, 255}));

  // The handle is the page's: another page's table does not know it, and closing ends it.
  EXPECT_EQ(test::run(family, "size", {{"rid", *made}}).error(),
            "The resource id " + made->dump() + " is invalid.");
  // Closing through the page's table makes every later lookup of that id fail with the same text
  // as an unknown id.
  ASSERT_TRUE(page.resources->close(made->get<std::uint32_t>()));
  EXPECT_EQ(test::run(family, "rgba", {{"rid", *made}}, page).error(),
            "The resource id " + made->dump() + " is invalid.");
  // Only from_bytes reached the decoder, with the sniffed format; new stores its pixels without
  // decoding.
  EXPECT_EQ(decoder->asked, std::vector<ImageFormat>{ImageFormat::Png});
}

TEST(ImageCommands, Failures) {
  auto family = image_commands(std::make_shared<FakeDecoder>());
  test::Page page;
  // rid 1 exists but holds no image, so size must report it as invalid, exactly like the unknown
  // rid 99.
  page.resources->add(std::make_shared<bridge::Resource>());  // rid 1 is no image
  struct Case {
    std::string command;
    json args;
    std::string error;
  };
  // The format is checked before decoding. Decoder errors are prefixed with the sniffed format's
  // name. new requires width × height × 4 bytes: 65536 × 65536 × 4 = 17179869184, a count that
  // needs more than 32 bits.
  const Case cases[] = {
      {"from_bytes",
       {{"bytes", {'G', 'I', 'F', '8', '9', 'a'}}},
       "unsupported image format: expected PNG, JPEG or ICO data"},
      {"from_bytes", {{"bytes", {0xff, 0xd8, 0xff}}}, "cannot decode the JPEG image: truncated"},
      {"from_bytes",
       {{"bytes", {1, 256}}},
       "invalid args `bytes` for command `from_bytes`: invalid value: integer `256`, expected u8"},
      {"from_bytes",
       {{"bytes", "iVBORw0KGgo="}},
       "invalid args `bytes` for command `from_bytes`: invalid type: string \"iVBORw0KGgo=\", "
       "expected a sequence"},
      {"new",
       {{"rgba", {1, 2, 3}}, {"width", 1}, {"height", 1}},
       "a 1x1 image needs 4 bytes of RGBA data, not 3"},
      {"new",
       {{"rgba", json::array()}, {"width", 65536}, {"height", 65536}},
       "a 65536x65536 image needs 17179869184 bytes of RGBA data, not 0"},
      {"new",
       {{"rgba", json::array()}, {"width", 1}},
       "invalid args `height` for command `new`: command new missing required key height"},
      {"from_path",
       {{"path", "/nonexistent/qm-image.png"}},
       "cannot read `/nonexistent/qm-image.png`: No such file or directory"},
      {"size", {{"rid", 1}}, "The resource id 1 is invalid."},
      {"rgba", {{"rid", 99}}, "The resource id 99 is invalid."},
  };
  for (const auto& c : cases) {
    auto r = test::run(family, c.command, c.args, page);
    ASSERT_FALSE(r) << c.command << " " << c.args;
    EXPECT_EQ(r.error(), c.error);
  }
}

}  // namespace
}  // namespace qm::shell::core
