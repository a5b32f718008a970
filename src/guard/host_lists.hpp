#pragma once
// The guard's fixed lists. Every comparison is exact: no subdomains, no wildcards.
#include <array>
#include <string_view>

namespace qm::guard {

// The only schemes whose host is looked at.
inline constexpr std::array<std::string_view, 2> kWebSchemes = {"http", "https"};

// Schemes whose addresses, when not allowed to stay, go to the OS's default handler.
inline constexpr std::array<std::string_view, 4> EXTERNAL_SCHEMES = {"http", "https", "mailto",
                                                                     "tel"};

// Outside sites that may be shown in the window.
inline constexpr std::array<std::string_view, 8> kAllowedExternalHosts = {
    "www.quillmere.com",  // the operator's second host
    "klingai.com",        "www.doubao.com",      "mp.weixin.qq.com",        "tongyi.aliyun.com",
    "www.midjourney.com", "jimeng.jianying.com", "creator.xiaohongshu.com",
};

// The loopback name and address, and the workbench host.
bool is_app_host(std::string_view host, std::string_view workbench_host);
bool is_allowed_external_host(std::string_view host);

}  // namespace qm::guard
