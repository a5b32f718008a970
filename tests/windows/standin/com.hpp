#pragma once
// Small COM helpers of the stand-in runtime and its test client: reference counting over the
// generated stubs, a counted pointer, event handler lists, callbacks from lambdas, and text.
#include <atomic>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "webview2_stubs.hpp"

namespace qm::standin {

// A COM object whose interfaces are Stub's chain (single inheritance: one address for all).
template <class Stub>
class ComObject : public Stub {
 public:
  virtual ~ComObject() = default;
  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** out) override {
    if (!out) return E_POINTER;
    for (const IID* iid : Stub::kIids) {
      if (IsEqualIID(riid, *iid)) {
        *out = static_cast<Stub*>(this);
        this->AddRef();
        return S_OK;
      }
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

 private:
  std::atomic<ULONG> refs_{1};
};

// A counted pointer: takes over one reference, or adds one with Ref::share.
template <class T>
class Ref {
 public:
  Ref() = default;
  explicit Ref(T* owned) : p_(owned) {}
  static Ref share(T* p) {
    if (p) p->AddRef();
    return Ref(p);
  }
  Ref(const Ref& o) : p_(o.p_) {
    if (p_) p_->AddRef();
  }
  Ref(Ref&& o) noexcept : p_(std::exchange(o.p_, nullptr)) {}
  Ref& operator=(Ref o) {
    std::swap(p_, o.p_);
    return *this;
  }
  ~Ref() {
    if (p_) p_->Release();
  }
  T* get() const { return p_; }
  T* operator->() const { return p_; }
  explicit operator bool() const { return p_ != nullptr; }
  T** put() {
    *this = Ref();
    return &p_;
  }
  // Hands one reference out through an [out] parameter.
  HRESULT copy_to(T** out) const {
    if (!out) return E_POINTER;
    *out = p_;
    if (p_) p_->AddRef();
    return S_OK;
  }

 private:
  T* p_ = nullptr;
};

// The handlers of one event, in the order they were added.
template <class Handler>
class Handlers {
 public:
  HRESULT add(Handler* handler, EventRegistrationToken* token) {
    if (!handler || !token) return E_INVALIDARG;
    token->value = next_++;
    list_.emplace_back(token->value, Ref<Handler>::share(handler));
    return S_OK;
  }
  HRESULT remove(EventRegistrationToken token) {
    std::erase_if(list_, [&](const auto& e) { return e.first == token.value; });
    return S_OK;
  }
  bool empty() const { return list_.empty(); }
  // Handlers added or removed by a handler take effect from the next event.
  template <class Sender, class Args>
  void invoke(Sender* sender, Args* args) const {
    const auto copy = list_;
    for (const auto& e : copy) e.second->Invoke(sender, args);
  }

 private:
  std::vector<std::pair<std::int64_t, Ref<Handler>>> list_;
  std::int64_t next_ = 1;
};

// A handler (any generated stub with one Invoke) calling a function.
template <class Stub, class... A>
class Callback final : public ComObject<Stub> {
 public:
  explicit Callback(std::function<HRESULT(A...)> fn) : fn_(std::move(fn)) {}
  HRESULT STDMETHODCALLTYPE Invoke(A... a) override { return fn_(a...); }

 private:
  std::function<HRESULT(A...)> fn_;
};

// callback<Stub, Invoke's parameter types...>(lambda)
template <class Stub, class... A, class F>
Ref<Stub> callback(F fn) {
  return Ref<Stub>(new Callback<Stub, A...>(std::function<HRESULT(A...)>(std::move(fn))));
}

inline std::string utf8(std::wstring_view wide) {
  if (wide.empty()) return {};
  const int n = WideCharToMultiByte(CP_UTF8, 0, wide.data(), static_cast<int>(wide.size()), nullptr,
                                    0, nullptr, nullptr);
  std::string out(static_cast<std::size_t>(n), '\0');
  WideCharToMultiByte(CP_UTF8, 0, wide.data(), static_cast<int>(wide.size()), out.data(), n,
                      nullptr, nullptr);
  return out;
}

inline std::wstring wide(std::string_view text) {
  if (text.empty()) return {};
  const int n =
      MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0);
  std::wstring out(static_cast<std::size_t>(n), L'\0');
  MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), out.data(), n);
  return out;
}

// A string the caller frees with CoTaskMemFree, as WebView2's [out] strings are.
inline HRESULT co_string(std::wstring_view text, LPWSTR* out) {
  if (!out) return E_POINTER;
  *out = static_cast<LPWSTR>(CoTaskMemAlloc((text.size() + 1) * sizeof(wchar_t)));
  if (!*out) return E_OUTOFMEMORY;
  text.copy(*out, text.size());
  (*out)[text.size()] = L'\0';
  return S_OK;
}

// Reads and frees an [out] string of another COM object.
inline std::string take_string(LPWSTR s) {
  std::string out = s ? utf8(s) : std::string();
  CoTaskMemFree(s);
  return out;
}

}  // namespace qm::standin
