/*
 * Decodes PNG, JPEG and ICO bytes into RGBA images with the Windows Imaging Component. For an
 * icon, decode picks the frame that preferred_icon_entry names. It then sets up COM for the call
 * through ComScope and reads the bytes from a memory stream, using only the decoder of the given
 * format. The frame is converted to 32bpp BGRA and copied out, and each pixel's blue and red bytes
 * are swapped to give RGBA. Every failure becomes an error string, most of them through describe.
 */
#include "shell/win32/image/wic_decoder.hpp"

#include <wincodec.h>

#include <limits>

#include "shell/core/ico_directory.hpp"
#include "shell/win32/com.hpp"

namespace qm::shell::win32 {

namespace {

// The largest image accepted: 2 GiB of RGBA, beyond which the copy's sizes no longer fit a UINT.
constexpr std::uint64_t kMaxBytes = std::numeric_limits<INT>::max();

// Maps the format to its WIC container GUID. The return after the switch is reached only for a
// value outside the three cases, and gives PNG.
const GUID& container(core::ImageFormat f) {
  switch (f) {
    case core::ImageFormat::Png:
      return GUID_ContainerFormatPng;
    case core::ImageFormat::Jpeg:
      return GUID_ContainerFormatJpeg;
    case core::ImageFormat::Ico:
      return GUID_ContainerFormatIco;
  }
  return GUID_ContainerFormatPng;
}

// What went wrong in words of the data, where the codec's code says it.
std::string describe(HRESULT hr) {
  // Codes that mean truncated or malformed data get a sentence about the data. Any other code goes
  // to hresult_text.
  switch (hr) {
    case WINCODEC_ERR_STREAMREAD:
    case WINCODEC_ERR_STREAMNOTAVAILABLE:
    case HRESULT_FROM_WIN32(ERROR_HANDLE_EOF):
      return "the data ends before the image does";
    case WINCODEC_ERR_BADHEADER:
    case WINCODEC_ERR_BADIMAGE:
    case WINCODEC_ERR_BADSTREAMDATA:
    case WINCODEC_ERR_UNKNOWNIMAGEFORMAT:
    case WINCODEC_ERR_COMPONENTNOTFOUND:
    case E_FAIL:
      return "the data is not a valid image of this format";
    case E_OUTOFMEMORY:
      return "not enough memory for the image";
    default:
      return hresult_text(hr);
  }
}

// COM for this call on a thread that has none yet; a thread with its own apartment keeps it.
class ComScope {
 public:
  // CoInitializeEx returns S_FALSE when the thread already has a multithreaded apartment, and that
  // still needs the matching CoUninitialize. RPC_E_CHANGED_MODE, returned for a single-threaded
  // apartment, is a failure, so that apartment is left alone.
  ComScope() : hr_(CoInitializeEx(nullptr, COINIT_MULTITHREADED)) {}
  ~ComScope() {
    if (SUCCEEDED(hr_)) CoUninitialize();
  }
  ComScope(const ComScope&) = delete;
  ComScope& operator=(const ComScope&) = delete;

 private:
  HRESULT hr_;
};

}  // namespace

std::expected<core::RgbaImage, std::string> WicDecoder::decode(std::span<const std::uint8_t> bytes,
                                                               core::ImageFormat format) const {
  // InitializeFromMemory takes a DWORD length, so input longer than a DWORD can hold is refused
  // before the cast below.
  if (bytes.size() > std::numeric_limits<DWORD>::max()) return std::unexpected("too much data");
  UINT frame_index = 0;
  if (format == core::ImageFormat::Ico) {
    auto entry = core::preferred_icon_entry(bytes);
    if (!entry) return std::unexpected("the icon holds no image stored as a bitmap");
    frame_index = static_cast<UINT>(*entry);
  }
  // Declared before the ComPtrs, so it is destroyed after them and every interface is released
  // before COM is uninitialized.
  ComScope com;
  ComPtr<IWICImagingFactory> factory;
  HRESULT hr = CoCreateInstance(CLSID_WICImagingFactory, nullptr, CLSCTX_INPROC_SERVER,
                                IID_IWICImagingFactory, reinterpret_cast<void**>(factory.put()));
  if (FAILED(hr)) return std::unexpected("no imaging component: " + hresult_text(hr));
  ComPtr<IWICStream> stream;
  ComPtr<IWICBitmapDecoder> decoder;
  ComPtr<IWICBitmapFrameDecode> frame;
  ComPtr<IWICFormatConverter> converter;
  UINT frames = 0, width = 0, height = 0;
  // Only the sniffed format's decoder: no other codec ever sees page data.
  if (FAILED(hr = factory->CreateStream(stream.put())) ||
      FAILED(hr = stream->InitializeFromMemory(const_cast<BYTE*>(bytes.data()),
                                               static_cast<DWORD>(bytes.size()))) ||
      FAILED(hr = factory->CreateDecoder(container(format), nullptr, decoder.put())) ||
      FAILED(hr = decoder->Initialize(stream.get(), WICDecodeMetadataCacheOnDemand)) ||
      FAILED(hr = decoder->GetFrameCount(&frames))) {
    return std::unexpected(describe(hr));
  }
  // An icon entry index at or past the decoder's frame count means the directory and the decoder
  // disagree, and it is reported as invalid data.
  if (frame_index >= frames) return std::unexpected("the data is not a valid image of this format");
  if (FAILED(hr = decoder->GetFrame(frame_index, frame.put())) ||
      FAILED(hr = factory->CreateFormatConverter(converter.put())) ||
      FAILED(hr = converter->Initialize(frame.get(), GUID_WICPixelFormat32bppBGRA,
                                        WICBitmapDitherTypeNone, nullptr, 0,
                                        WICBitmapPaletteTypeCustom)) ||
      FAILED(hr = converter->GetSize(&width, &height))) {
    return std::unexpected(describe(hr));
  }
  // Computed in 64 bits because a UINT would wrap: 40000 × 40000 × 4 = 6.4e9.
  const std::uint64_t size = std::uint64_t{width} * height * 4;
  if (width == 0 || height == 0) return std::unexpected("the data holds no image");
  if (size > kMaxBytes) return std::unexpected("the image is too large");
  core::RgbaImage out{width, height, std::vector<std::uint8_t>(size)};
  // The stride is width × 4. Since size is at most INT max, both the stride and size fit the UINT
  // parameters.
  hr = converter->CopyPixels(nullptr, width * 4, static_cast<UINT>(size), out.rgba.data());
  if (FAILED(hr)) return std::unexpected(describe(hr));
  // The converter writes B, G, R, A. Swapping bytes 0 and 2 of each pixel gives R, G, B, A.
  for (std::size_t i = 0; i + 3 < out.rgba.size(); i += 4) std::swap(out.rgba[i], out.rgba[i + 2]);
  return out;
}

}  // namespace qm::shell::win32
