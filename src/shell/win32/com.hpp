#pragma once
// COM as the Win32 backend uses it: an owning interface pointer, and an HRESULT's text.
#include <objbase.h>
#include <windows.h>

#include <cstddef>
#include <string>
#include <utility>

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

// An HRESULT as the system describes it.
std::string hresult_text(HRESULT hr);

}  // namespace qm::shell::win32
