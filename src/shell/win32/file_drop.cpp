/*
 * Implements an OLE IDropTarget that reads file paths from a dragged object's CF_HDROP data and
 * reports the drag through the DropEmitter. DragEnter reads and keeps the paths, and DragOver and
 * DragLeave report only when DragEnter found files. Drop reports the kept paths, or reads them
 * itself if no enter with files was seen. The object counts its own references: register_file_drop
 * returns its initial reference after OLE takes one of its own, and revoke_file_drop releases it
 * after revoking.
 */
#include "shell/win32/file_drop.hpp"

#include <ole2.h>
#include <shellapi.h>

#include <atomic>
#include <string>
#include <vector>

#include "platform/windows/win32/text.hpp"
#include "shell/core/native_events.hpp"
#include "shell/core/window_queries.hpp"

namespace qm::shell::win32 {

namespace ev = core::native_event;

// OLE's drop target rather than WM_DROPFILES: it is told of enter, over and leave as well as the
// drop, as the page's listeners are on Linux.
class FileDropTarget final : public IDropTarget {
 public:
  FileDropTarget(HWND hwnd, DropEmitter emit) : hwnd_(hwnd), emit_(std::move(emit)) {}

  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** out) override {
    if (!out) return E_POINTER;
    if (IsEqualIID(riid, IID_IUnknown) || IsEqualIID(riid, IID_IDropTarget)) {
      *out = static_cast<IDropTarget*>(this);
      AddRef();
      return S_OK;
    }
    *out = nullptr;
    return E_NOINTERFACE;
  }
  ULONG STDMETHODCALLTYPE AddRef() override { return ++refs_; }
  ULONG STDMETHODCALLTYPE Release() override {
    const ULONG left = --refs_;
    // The object deletes itself on the last release; its destructor is private, so this is the
    // only place it is destroyed.
    if (left == 0) delete this;
    return left;
  }

  HRESULT STDMETHODCALLTYPE DragEnter(IDataObject* data, DWORD, POINTL pt, DWORD* effect) override {
    paths_ = paths_of(data);
    // A drag with no files is never entered, so its over and leave are not reported, and answer()
    // refuses it.
    entered_ = !paths_.empty();
    if (entered_) emit_(ev::kDragEnter, {{"paths", paths_}, {"position", place(pt)}});
    return answer(effect);
  }
  HRESULT STDMETHODCALLTYPE DragOver(DWORD, POINTL pt, DWORD* effect) override {
    if (entered_) emit_(ev::kDragOver, {{"position", place(pt)}});
    return answer(effect);
  }
  HRESULT STDMETHODCALLTYPE DragLeave() override {
    if (entered_) emit_(ev::kDragLeave, nullptr);
    entered_ = false;
    paths_.clear();
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE Drop(IDataObject* data, DWORD, POINTL pt, DWORD* effect) override {
    // Paths are read again only when no enter with files was seen; otherwise the ones from
    // DragEnter are used.
    if (!entered_) paths_ = paths_of(data);
    if (!paths_.empty()) emit_(ev::kDragDrop, {{"paths", paths_}, {"position", place(pt)}});
    const HRESULT r = answer(effect);
    entered_ = false;
    paths_.clear();
    return r;
  }

 private:
  ~FileDropTarget() = default;

  static std::vector<std::string> paths_of(IDataObject* data) {
    std::vector<std::string> paths;
    FORMATETC format{CF_HDROP, nullptr, DVASPECT_CONTENT, -1, TYMED_HGLOBAL};
    STGMEDIUM medium{};
    if (!data || FAILED(data->GetData(&format, &medium))) return paths;
    if (auto* drop = static_cast<HDROP>(GlobalLock(medium.hGlobal))) {
      // The index 0xFFFFFFFF asks for the number of files.
      const UINT count = DragQueryFileW(drop, 0xFFFFFFFF, nullptr, 0);
      for (UINT i = 0; i < count; ++i) {
        // A null buffer returns the path's length without its terminator, so one is added for it;
        // the string is then cut back to the count actually copied.
        std::wstring path(DragQueryFileW(drop, i, nullptr, 0) + 1, L'\0');
        path.resize(DragQueryFileW(drop, i, path.data(), static_cast<UINT>(path.size())));
        paths.push_back(platform::windows::to_utf8(path));
      }
      GlobalUnlock(medium.hGlobal);
    }
    ReleaseStgMedium(&medium);
    return paths;
  }

  nlohmann::json place(POINTL pt) const {
    POINT p{pt.x, pt.y};
    // OLE gives screen coordinates, and these become client-area ones so they match the webview's
    // place.
    ScreenToClient(hwnd_, &p);
    return core::to_json(core::PhysicalPosition{p.x, p.y});
  }

  HRESULT answer(DWORD* effect) const {
    // Copy is offered while an enter found files or paths are held; otherwise the drop is refused.
    if (effect) *effect = entered_ || !paths_.empty() ? DROPEFFECT_COPY : DROPEFFECT_NONE;
    return S_OK;
  }

  HWND hwnd_;
  DropEmitter emit_;
  // Starts at one: this is the reference register_file_drop hands to its caller.
  std::atomic<ULONG> refs_{1};
  std::vector<std::string> paths_;
  bool entered_ = false;
};

FileDropTarget* register_file_drop(HWND hwnd, DropEmitter emit) {
  auto* target = new FileDropTarget(hwnd, std::move(emit));
  if (FAILED(RegisterDragDrop(hwnd, target))) {
    // On failure the only reference is dropped, which deletes the object.
    target->Release();
    return nullptr;
  }
  return target;
}

void revoke_file_drop(HWND hwnd, FileDropTarget* target) {
  RevokeDragDrop(hwnd);
  target->Release();
}

}  // namespace qm::shell::win32
