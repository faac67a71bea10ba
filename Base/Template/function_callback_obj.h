// The owning, shared handle of a callback object.
#pragma once

#include "Base/Template/function_callback.h"

namespace Marrowstone::Base::Template {

template <class R>
class function_callback_obj;

// Handles that are copies of each other share one ref_object, which owns the callback; the last
// handle released destroys both. The count is a plain integer: handles that share a ref_object
// are copied and released under their holder's lock.
template <>
class function_callback_obj<void> {
 public:
  class ref_object {
   public:
    ref_object() : m_Callback(nullptr), m_RefCount(1) {}
    ref_object(const ref_object&) = delete;
    ref_object& operator=(const ref_object&) = delete;
    virtual ~ref_object();

    // Destroys the callback held before (unless it is the same one) and takes `callback`.
    void Assign(function_callback* callback);

    function_callback* m_Callback;
    int m_RefCount;
  };

  // A handle without callback.
  function_callback_obj();
  // A handle that takes ownership of `callback` (null allowed). When there is no memory for the
  // shared part the handle holds nothing (get() answers null) and `callback` is destroyed.
  explicit function_callback_obj(function_callback* callback);
  function_callback_obj(const function_callback_obj& other);
  function_callback_obj& operator=(const function_callback_obj& other);
  ~function_callback_obj();

  // Replaces the callback for every handle that shares this one's ref_object. A handle without
  // one gets one; without memory for it, `callback` is destroyed and the handle holds nothing.
  void Assign(function_callback* callback);
  // The callback, or null when there is none.
  function_callback* get() const { return m_Ref ? m_Ref->m_Callback : nullptr; }
  // Invokes the callback when there is one; false when there is none.
  bool operator()() const;

 private:
  void Release();

  ref_object* m_Ref;
};

}  // namespace Marrowstone::Base::Template
