// The program's resources off Windows: the images of compiled resource scripts linked into it.
#include <mutex>
#include <vector>

#include "Platform/Posix/Win32System.h"
#include "Platform/Posix/Win32Ui.h"
#include "Platform/ResourceImage.h"

namespace Resources = Marrowstone::Resources;

namespace {

struct Registry {
  std::mutex lock;
  std::vector<const Resources::Image*> images;
};
Registry& TheRegistry() {
  static Registry* registry = new Registry;  // outlives every static destructor
  return *registry;
}

// Compares a key with a resource name argument: an ordinal, "#123", or a text without regard to
// ASCII letter case (the stored texts are upper case).
bool KeyMatches(const Resources::Key& key, LPCSTR name) {
  if (IS_INTRESOURCE(name)) {
    return key.text == nullptr && key.id == static_cast<WORD>(reinterpret_cast<ULONG_PTR>(name));
  }
  if (name[0] == '#') {
    unsigned long value = 0;
    const char* p = name + 1;
    if (*p == '\0') return false;
    for (; *p; ++p) {
      if (*p < '0' || *p > '9' || value > 0xFFFF) return false;
      value = value * 10 + static_cast<unsigned long>(*p - '0');
    }
    return key.text == nullptr && value <= 0xFFFF && key.id == value;
  }
  if (key.text == nullptr) return false;
  // Resource names of the project are ASCII; a byte above 0x7F never equals a stored name here.
  const char16_t* k = key.text;
  for (const char* p = name;; ++p, ++k) {
    char c = *p;
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    if (static_cast<unsigned char>(c) > 0x7F) return false;
    if (*k != static_cast<char16_t>(c)) return false;
    if (c == '\0') return true;
  }
}

bool IsProgram(HMODULE module) { return module == nullptr || module == GetModuleHandleA(nullptr); }

}  // namespace

namespace Platform::Posix {
bool RegisterResourceImage(const Resources::Image* image) {
  Registry& r = TheRegistry();
  std::lock_guard<std::mutex> guard(r.lock);
  r.images.push_back(image);
  return true;
}
}  // namespace Platform::Posix

HRSRC WINAPI FindResourceA(HMODULE module, LPCSTR name, LPCSTR type) {
  if (!IsProgram(module)) {
    SetLastError(ERROR_RESOURCE_DATA_NOT_FOUND);
    return nullptr;
  }
  if (name == nullptr || type == nullptr) {
    SetLastError(ERROR_RESOURCE_NAME_NOT_FOUND);
    return nullptr;
  }
  Registry& r = TheRegistry();
  std::lock_guard<std::mutex> guard(r.lock);
  bool typeSeen = false;
  for (const Resources::Image* image : r.images) {
    for (size_t i = 0; i < image->count; ++i) {
      const Resources::Entry& e = image->entries[i];
      if (!KeyMatches(e.type, type)) continue;
      typeSeen = true;
      if (KeyMatches(e.name, name)) {
        return reinterpret_cast<HRSRC>(const_cast<Resources::Entry*>(&e));
      }
    }
  }
  SetLastError(typeSeen ? ERROR_RESOURCE_NAME_NOT_FOUND : ERROR_RESOURCE_TYPE_NOT_FOUND);
  return nullptr;
}

HGLOBAL WINAPI LoadResource(HMODULE /*module*/, HRSRC resource) {
  if (resource == nullptr) {
    SetLastError(ERROR_INVALID_HANDLE);
    return nullptr;
  }
  const auto* e = reinterpret_cast<const Resources::Entry*>(resource);
  return const_cast<unsigned char*>(e->data);
}

LPVOID WINAPI LockResource(HGLOBAL data) { return data; }

DWORD WINAPI SizeofResource(HMODULE /*module*/, HRSRC resource) {
  if (resource == nullptr) {
    SetLastError(ERROR_INVALID_HANDLE);
    return 0;
  }
  return reinterpret_cast<const Resources::Entry*>(resource)->size;
}
