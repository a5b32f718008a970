#pragma once
// An owned GObject reference where g_autoptr cannot go: in members and containers.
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

}  // namespace qm::shell::gtk
