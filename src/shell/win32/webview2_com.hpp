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

namespace qm::shell::win32 {

// Holds one reference.
template <class T>
class ComPtr {
 public:
  ComPtr() = default;
  ComPtr(std::nullptr_t) {}
  // Takes a reference of its own.
  explicit ComPtr(T* p) : p_(p) {
    if (p_) p_->AddRef();
  }
  ComPtr(const ComPtr& o) : ComPtr(o.p_) {}
  ComPtr(ComPtr&& o) noexcept : p_(std::exchange(o.p_, nullptr)) {}
  ComPtr& operator=(ComPtr o) noexcept {
    std::swap(p_, o.p_);
    return *this;
  }
  ~ComPtr() {
    if (p_) p_->Release();
  }

  T* get() const { return p_; }
  T* operator->() const { return p_; }
  explicit operator bool() const { return p_ != nullptr; }
  // For out-parameters: releases what it held.
  T** put() {
    *this = nullptr;
    return &p_;
  }

  // The same object through another of its interfaces, or empty.
  template <class U>
  ComPtr<U> as(const IID& iid) const {
    ComPtr<U> out;
    if (p_) p_->QueryInterface(iid, reinterpret_cast<void**>(out.put()));
    return out;
  }

 private:
  T* p_ = nullptr;
};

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

// An HRESULT as the system describes it.
std::string hresult_text(HRESULT hr);

}  // namespace qm::shell::win32
