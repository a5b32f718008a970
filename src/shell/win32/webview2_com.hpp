#pragma once
// What the WebView2 backend needs around the SDK's COM interfaces: an owning pointer, completion
// and event handlers made from lambdas, and the SDK's strings. Only files of this backend include
// this header (they are compiled with the SDK's include folder and its pragmas allowed).
#include <objbase.h>
#include <windows.h>

#include <WebView2.h>

#include <atomic>
#include <functional>
#include <string>
#include <utility>

#include "platform/windows/win32/text.hpp"
#include "shell/win32/com.hpp"

namespace qm::shell::win32 {

template <class I, class Method>
class Handler;

// A handler object for one of the SDK's single-method interfaces (completions and events),
// calling fn with Invoke's arguments.
template <class I, class... Args>
class Handler<I, HRESULT (STDMETHODCALLTYPE I::*)(Args...)> final : public I {
 public:
  Handler(const IID& iid, std::function<HRESULT(Args...)> fn) : iid_(iid), fn_(std::move(fn)) {}

  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** out) override {
    if (!out) return E_POINTER;
    if (IsEqualIID(riid, IID_IUnknown) || IsEqualIID(riid, iid_)) {
      *out = static_cast<I*>(this);
      AddRef();
      return S_OK;
    }
    *out = nullptr;
    return E_NOINTERFACE;
  }
  ULONG STDMETHODCALLTYPE AddRef() override { return ++refs_; }
  ULONG STDMETHODCALLTYPE Release() override {
    const ULONG left = --refs_;
    if (left == 0) delete this;
    return left;
  }
  HRESULT STDMETHODCALLTYPE Invoke(Args... args) override { return fn_(args...); }

 private:
  const IID& iid_;
  std::function<HRESULT(Args...)> fn_;
  std::atomic<ULONG> refs_{1};
};

// A new handler for interface I (whose IID is iid), holding its own first reference.
template <class I, class Fn>
ComPtr<I> make_handler(const IID& iid, Fn fn) {
  using H = Handler<I, decltype(&I::Invoke)>;
  ComPtr<I> out;
  *out.put() = new H(iid, std::move(fn));
  return out;
}

// Takes a string the SDK allocated (CoTaskMemAlloc) and frees it.
inline std::string take_string(LPWSTR text) {
  if (!text) return {};
  std::string out = platform::windows::to_utf8(text);
  CoTaskMemFree(text);
  return out;
}

}  // namespace qm::shell::win32
