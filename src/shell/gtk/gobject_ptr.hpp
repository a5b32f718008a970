#pragma once
// An owned GObject reference where g_autoptr cannot go: in members and containers; and a weak
// one that says whether its object is still there.
#include <glib-object.h>

#include <memory>

namespace qm::shell::gtk {

struct ObjectUnref {
  void operator()(gpointer object) const { g_object_unref(object); }
};

template <typename T>
using ObjectRef = std::unique_ptr<T, ObjectUnref>;

// A new reference to object.
template <typename T>
ObjectRef<T> ref_object(T* object) {
  return ObjectRef<T>(static_cast<T*>(g_object_ref(object)));
}

// A weak reference to a GObject; not movable, since GLib keeps its address.
template <typename T>
class WeakRef {
 public:
  explicit WeakRef(T* object) { g_weak_ref_init(&ref_, object); }
  ~WeakRef() { g_weak_ref_clear(&ref_); }
  WeakRef(const WeakRef&) = delete;
  WeakRef& operator=(const WeakRef&) = delete;

  // A new reference to the object, or null once it is gone.
  ObjectRef<T> get() const { return ObjectRef<T>(static_cast<T*>(g_weak_ref_get(&ref_))); }

 private:
  mutable GWeakRef ref_;
};

}  // namespace qm::shell::gtk
