#pragma once
// Names for files a page downloads: what a page or server suggests, made safe to create in the
// user's Downloads folder. Pure text work; the backend reserves the name on disk.
#include <cstddef>
#include <string>
#include <string_view>

namespace qm::shell::core {

// Longest cleaned name in bytes, leaving room for " (n)" and the hidden partial file's affixes
// within a 255-byte file name.
inline constexpr std::size_t kMaxDownloadName = 200;

// The suggested name made into one plain file name: path separators become '_', control
// characters and invalid UTF-8 go, leading dots and surrounding spaces go, the length is cut to
// kMaxDownloadName bytes on a character boundary keeping a short extension. A name whose
// extension runs or installs something keeps that one extension only ("invoice.pdf.desktop"
// -> "invoice_pdf.desktop"), so no harmless-looking one stands before it. Nothing usable left
// gives "download".
std::string clean_download_name(std::string_view suggested);

// A name for a download that came without one (a link saved from the context menu, a page that
// names nothing): the last segment of the address's path, else "download"; given the
// extension of the content type when it has none ("export" + text/csv -> "export.csv").
// Not cleaned yet.
std::string name_from_address(std::string_view url, std::string_view content_type);

// The n-th alternative of a cleaned name when it is taken: "clip.bin" -> "clip (2).bin";
// n == 0 is the name itself.
std::string numbered_download_name(std::string_view name, unsigned n);

}  // namespace qm::shell::core
