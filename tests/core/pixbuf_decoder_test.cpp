// The GTK backend's decoder on real files: pixels, alpha, the largest image of an icon, and
// data the sniffed format's loader refuses.
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>

#include "command_fixture.hpp"
#include "config/shell_context.hpp"
#include "ico_maker.hpp"
#include "shell/core/ico_directory.hpp"
#include "shell/core/image_commands.hpp"
#include "shell/gtk/pixbuf_decoder.hpp"

namespace qm::shell::gtk {
namespace {

using Bytes = std::vector<std::uint8_t>;

Bytes read_file(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return Bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

Bytes fixture(const std::string& name) {
  return read_file(std::string(QM_CORE_DATA_DIR) + "/" + name);
}

// One drawing from the window to the menu: the default window icon is the desktop entry's
// 16 px PNG, pixel for pixel.
TEST(PixbufDecoder, TheWindowIconsAreTheDesktopEntrysDrawing) {
  PixbufDecoder decoder;
  const std::string icons = std::string(QM_SOURCE_DIR) + "/packaging/icons/quillmere-";
  auto small = core::decode_image(decoder, read_file(icons + "16.png"));
  ASSERT_TRUE(small) << small.error();
  const auto window = config::default_window_icon();
  EXPECT_EQ(small->rgba, Bytes(window.rgba.begin(), window.rgba.end()));
  // The Windows icon file holds the larger sizes; GdkPixbuf reads its largest 32-bit image.
  auto ico = core::decode_image(decoder, read_file(std::string(QM_SOURCE_DIR) + "/icons/icon.ico"));
  ASSERT_TRUE(ico) << ico.error();
  EXPECT_EQ(ico->width, 64u);
}

TEST(PixbufDecoder, DecodesPngIcoAndJpegToRgba) {
  PixbufDecoder decoder;
  auto png = core::decode_image(decoder, fixture("pixels.png"));
  ASSERT_TRUE(png) << png.error();
  EXPECT_EQ(png->width, 3u);
  EXPECT_EQ(png->height, 2u);
  EXPECT_EQ(png->rgba, (Bytes{255, 0,   0,   255, 0, 255, 0, 128, 0,  0,  255, 0,  //
                              255, 255, 255, 255, 0, 0,   0, 255, 10, 20, 30,  255}));

  auto ico = core::decode_image(decoder, fixture("two-sizes.ico"));
  ASSERT_TRUE(ico) << ico.error();
  EXPECT_EQ(ico->width, 32u);  // of 16x16 red and 32x32 blue, the larger
  EXPECT_EQ(ico->height, 32u);
  EXPECT_EQ(Bytes(ico->rgba.begin(), ico->rgba.begin() + 4), (Bytes{0, 0, 200, 255}));

  auto jpeg = core::decode_image(decoder, fixture("solid.jpg"));
  ASSERT_TRUE(jpeg) << jpeg.error();
  ASSERT_EQ(jpeg->rgba.size(), 8u * 8u * 4u);
  const int expected[] = {200, 100, 50, 255};
  for (int i = 0; i < 4; ++i) EXPECT_NEAR(jpeg->rgba[i], expected[i], 3) << i;
}

// The icon image the shell reads on every platform (core/ico_directory) is the one GdkPixbuf
// reads: the Windows decoder is held to the same choice.
TEST(PixbufDecoder, ReadsTheIconImageEveryBackendChooses) {
  PixbufDecoder decoder;
  for (const auto& c : test::icon_choice_cases()) {
    SCOPED_TRACE(c.what);
    const Bytes ico = test::make_ico(c.images);
    EXPECT_EQ(core::preferred_icon_entry(ico), c.chosen);
    auto image = core::decode_image(decoder, ico);
    ASSERT_EQ(image.has_value(), c.chosen.has_value());
    if (!c.chosen) continue;
    const test::IcoImage& want = c.images[*c.chosen];
    EXPECT_EQ(image->width, want.size);
    EXPECT_EQ(Bytes(image->rgba.begin(), image->rgba.begin() + 4),
              (Bytes{want.r, want.g, want.b, 255}));
  }
}

TEST(PixbufDecoder, RefusesBrokenData) {
  PixbufDecoder decoder;
  Bytes png = fixture("pixels.png");
  png.resize(40);  // the header, then nothing
  auto cut = core::decode_image(decoder, png);
  ASSERT_FALSE(cut);
  EXPECT_TRUE(cut.error().starts_with("cannot decode the PNG image: ")) << cut.error();

  // JPEG magic in front of PNG data: only the JPEG loader may look at it.
  Bytes disguised = {0xff, 0xd8, 0xff};
  Bytes real = fixture("pixels.png");
  disguised.insert(disguised.end(), real.begin(), real.end());
  auto refused = core::decode_image(decoder, disguised);
  ASSERT_FALSE(refused);
  EXPECT_TRUE(refused.error().starts_with("cannot decode the JPEG image: ")) << refused.error();
}

TEST(PixbufDecoder, FromPathKeepsTheImageForThePage) {
  auto family = core::image_commands(std::make_shared<PixbufDecoder>());
  test::Page page;
  auto rid = test::run(family, "from_path",
                       {{"path", std::string(QM_CORE_DATA_DIR) + "/pixels.png"}}, page);
  ASSERT_TRUE(rid) << rid.error();
  EXPECT_EQ(test::run(family, "size", {{"rid", *rid}}, page),
            nlohmann::json({{"width", 3}, {"height", 2}}));
}

}  // namespace
}  // namespace qm::shell::gtk
