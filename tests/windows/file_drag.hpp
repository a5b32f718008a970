#pragma once
// A user's drag of files from another program, played by the test through OLE: DoDragDrop with
// a data object offering the files (CF_HDROP) and a drop source that moves the pointer along its
// path, one point per step, and drops at the last one (or lets go outside when asked).
#include <windows.h>
// windows.h first: these rely on its types.
#include <ole2.h>
#include <shlobj.h>

#include <string>
#include <vector>

namespace qm::windows_test {

// Drags `files` along the screen points; the drop happens at the last point unless `cancel`,
// which ends the drag there without dropping. The calling thread must have OLE set up.
HRESULT drag_files(const std::vector<std::wstring>& files, const std::vector<POINT>& path,
                   bool cancel = false);

}  // namespace qm::windows_test
