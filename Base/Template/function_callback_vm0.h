// A callback that calls a member function of T without arguments and without result.
#pragma once

#include "Base/Template/function_callback.h"

namespace Marrowstone::Base::Template {

// Created with new and handed to an owner (a function_callback_obj<void> or a callback list).
template <class T>
class function_callback_vm0 : public function_callback_v {
 public:
  typedef void (T::*member_function)();

  function_callback_vm0(T* object, member_function function)
      : m_Object(object), m_Function(function) {}

  // Calls the member function on the target object (nothing when either is missing).
  void Invoke() override {
    if (m_Object && m_Function) (m_Object->*m_Function)();
  }
  // The next Invoke calls the same member function on `object`.
  void inner_bind(void* object) override { m_Object = static_cast<T*>(object); }

 private:
  T* m_Object;
  member_function m_Function;
};

}  // namespace Marrowstone::Base::Template
