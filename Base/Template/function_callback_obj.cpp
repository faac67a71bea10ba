/*
 * Shares one callback among handles through a counted ref_object. A copy adds to the count;
 * Release takes one off and deletes the ref_object at zero, and its destructor deletes the
 * callback.
 */
#include "Base/Template/function_callback_obj.h"

namespace Marrowstone::Base::Template {

function_callback_obj<void>::ref_object::~ref_object() { delete m_Callback; }

void function_callback_obj<void>::ref_object::Assign(function_callback* callback) {
  // Assigning the callback already held must not destroy it.
  if (m_Callback != callback) delete m_Callback;
  m_Callback = callback;
}

function_callback_obj<void>::function_callback_obj() : m_Ref(new ref_object) {}

function_callback_obj<void>::function_callback_obj(function_callback* callback)
    : m_Ref(new ref_object) {
  if (m_Ref) {
    m_Ref->Assign(callback);
  } else {
    delete callback;  // no memory for the handle: it owns nothing, and the callback goes
  }
}

function_callback_obj<void>::function_callback_obj(const function_callback_obj& other)
    : m_Ref(other.m_Ref) {
  if (m_Ref) ++m_Ref->m_RefCount;
}

function_callback_obj<void>& function_callback_obj<void>::operator=(
    const function_callback_obj& other) {
  // For the same shared object, self-assignment included, the count stays as it is; releasing
  // first could delete the ref_object that is then taken again.
  if (m_Ref != other.m_Ref) {
    Release();
    m_Ref = other.m_Ref;
    if (m_Ref) ++m_Ref->m_RefCount;
  }
  return *this;
}

function_callback_obj<void>::~function_callback_obj() { Release(); }

void function_callback_obj<void>::Assign(function_callback* callback) {
  // A handle without a ref_object gets a new one of its own, shared with no other handle.
  if (!m_Ref) m_Ref = new ref_object;
  if (m_Ref) {
    m_Ref->Assign(callback);
  } else {
    delete callback;
  }
}

bool function_callback_obj<void>::operator()() const {
  function_callback* callback = get();
  if (!callback) return false;
  callback->Invoke();
  return true;
}

void function_callback_obj<void>::Release() {
  if (!m_Ref) return;
  if (--m_Ref->m_RefCount <= 0) delete m_Ref;
  // Cleared so that a handle released once holds nothing and a later Release does nothing.
  m_Ref = nullptr;
}

}  // namespace Marrowstone::Base::Template
