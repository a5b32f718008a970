/*
 * Simulates a user dragging files into a window by running OLE's DoDragDrop with two small
 * reference-counted COM objects. A data object hands out the file list as a CF_HDROP block in
 * global memory, and a drop source moves the cursor one path point each time the drag loop polls
 * it, then drops or cancels. drag_files creates both objects, runs the modal drag on the calling
 * thread and then releases the references it took at creation.
 */
#include "file_drag.hpp"

#include <atomic>
#include <cstring>

namespace qm::windows_test {

namespace {

// COM reference counting for the test's small objects.
template <class Interface>
class Counted : public Interface {
 public:
  // Each object answers to IUnknown plus the one interface id stored here, and starts with one
  // reference that belongs to whoever created it.
  explicit Counted(REFIID iid) : iid_(iid) {}
  // Virtual so that the delete in Release runs the derived class's destructor and frees its
  // members.
  virtual ~Counted() = default;
  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** out) override {
    if (!out) return E_POINTER;
    // Every successful query adds a reference, which the caller must release.
    if (IsEqualIID(riid, IID_IUnknown) || IsEqualIID(riid, iid_)) {
      *out = static_cast<Interface*>(this);
      this->AddRef();
      return S_OK;
    }
    *out = nullptr;
    return E_NOINTERFACE;
  }
  ULONG STDMETHODCALLTYPE AddRef() override { return ++refs_; }
  // The count is read after the decrement, so the value returned is never read from a deleted
  // object.
  ULONG STDMETHODCALLTYPE Release() override {
    const ULONG left = --refs_;
    if (left == 0) delete this;
    return left;
  }

 private:
  IID iid_;
  std::atomic<ULONG> refs_{1};
};

// Builds the DROPFILES layout: a header, then each name followed by a null, then one more null.
// For example {L"a", L"bc"} gives "a\0bc\0\0", which is 6 wide characters, so the block is
// sizeof(DROPFILES) + 12 bytes.
HGLOBAL drop_files(const std::vector<std::wstring>& files) {
  std::wstring list;
  for (const auto& f : files) list += f + L'\0';
  list += L'\0';
  const SIZE_T bytes = sizeof(DROPFILES) + list.size() * sizeof(wchar_t);
  // Zero-filling leaves the header's point and fNC fields at zero.
  HGLOBAL memory = GlobalAlloc(GMEM_MOVEABLE | GMEM_ZEROINIT, bytes);
  auto* header = static_cast<DROPFILES*>(GlobalLock(memory));
  // pFiles is the offset from the start of the block to the name list, which begins right after
  // the header.
  header->pFiles = sizeof(DROPFILES);
  header->fWide = TRUE;
  std::memcpy(header + 1, list.data(), list.size() * sizeof(wchar_t));
  GlobalUnlock(memory);
  return memory;
}

class FilesData final : public Counted<IDataObject> {
 public:
  explicit FilesData(std::vector<std::wstring> files)
      : Counted(IID_IDataObject), files_(std::move(files)) {}

  HRESULT STDMETHODCALLTYPE GetData(FORMATETC* format, STGMEDIUM* medium) override {
    if (QueryGetData(format) != S_OK) return DV_E_FORMATETC;
    medium->tymed = TYMED_HGLOBAL;
    medium->hGlobal = drop_files(files_);
    // With no release object, the receiver owns the fresh block and frees it. Each GetData call
    // builds a new one.
    medium->pUnkForRelease = nullptr;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE GetDataHere(FORMATETC*, STGMEDIUM*) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE QueryGetData(FORMATETC* format) override {
    // Only the clipboard format and the global-memory medium are checked; aspect and lindex are
    // not.
    return format && format->cfFormat == CF_HDROP && (format->tymed & TYMED_HGLOBAL)
               ? S_OK
               : DV_E_FORMATETC;
  }
  HRESULT STDMETHODCALLTYPE GetCanonicalFormatEtc(FORMATETC*, FORMATETC* out) override {
    if (out) out->ptd = nullptr;
    return DATA_S_SAMEFORMATETC;
  }
  HRESULT STDMETHODCALLTYPE SetData(FORMATETC*, STGMEDIUM*, BOOL) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE EnumFormatEtc(DWORD direction, IEnumFORMATETC** out) override {
    if (direction != DATADIR_GET) return E_NOTIMPL;
    FORMATETC format{CF_HDROP, nullptr, DVASPECT_CONTENT, -1, TYMED_HGLOBAL};
    // Lists the one format that QueryGetData accepts.
    return SHCreateStdEnumFmtEtc(1, &format, out);
  }
  HRESULT STDMETHODCALLTYPE DAdvise(FORMATETC*, DWORD, IAdviseSink*, DWORD*) override {
    return OLE_E_ADVISENOTSUPPORTED;
  }
  HRESULT STDMETHODCALLTYPE DUnadvise(DWORD) override { return OLE_E_ADVISENOTSUPPORTED; }
  HRESULT STDMETHODCALLTYPE EnumDAdvise(IEnumSTATDATA**) override {
    return OLE_E_ADVISENOTSUPPORTED;
  }

 private:
  std::vector<std::wstring> files_;
};

// Moves the pointer one point of the path per step, then drops or lets go.
class PathSource final : public Counted<IDropSource> {
 public:
  PathSource(std::vector<POINT> path, bool cancel)
      : Counted(IID_IDropSource), path_(std::move(path)), cancel_(cancel) {}

  // DoDragDrop's loop calls this repeatedly. With a 3-point path, the first three calls move the
  // cursor and return S_OK, and the fourth ends the drag.
  HRESULT STDMETHODCALLTYPE QueryContinueDrag(BOOL, DWORD) override {
    if (step_ < path_.size()) {
      SetCursorPos(path_[step_].x, path_[step_].y);
      ++step_;
      Sleep(100);  // the target's process sees each place
      return S_OK;
    }
    return cancel_ ? DRAGDROP_S_CANCEL : DRAGDROP_S_DROP;
  }
  HRESULT STDMETHODCALLTYPE GiveFeedback(DWORD) override { return DRAGDROP_S_USEDEFAULTCURSORS; }

 private:
  std::vector<POINT> path_;
  bool cancel_;
  // Index of the next path point to visit.
  std::size_t step_ = 0;
};

}  // namespace

HRESULT drag_files(const std::vector<std::wstring>& files, const std::vector<POINT>& path,
                   bool cancel) {
  // Puts the cursor at the start before the drag begins; the first poll then sets the same point
  // again.
  if (!path.empty()) SetCursorPos(path.front().x, path.front().y);
  auto* data = new FilesData(files);
  auto* source = new PathSource(path, cancel);
  DWORD effect = DROPEFFECT_NONE;
  // Blocks until the source returns drop or cancel. Only a copy is offered, and the final effect
  // is not reported to the caller.
  const HRESULT hr = DoDragDrop(data, source, DROPEFFECT_COPY, &effect);
  // Gives up the creation references. Each object is deleted once every other holder has also
  // released it.
  source->Release();
  data->Release();
  return hr;
}

}  // namespace qm::windows_test
