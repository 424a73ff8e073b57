#pragma once

// Owners for GLib resources: GObjects (adopted from "transfer full" returns or
// referenced from borrowed ones), g_free'd memory and GErrors.

#include <memory>
#include <utility>

struct _GError;
struct _GBytes;

namespace kovra::localbackend {

namespace detail {
void* refObject(void* object);
void unrefObject(void* object);
void freeMemory(void* memory);
void freeError(_GError* error);
void unrefBytes(_GBytes* bytes);
}  // namespace detail

template <class T>
class GObjectPtr {
 public:
  GObjectPtr() = default;
  // Takes over a reference the caller owns.
  static GObjectPtr adopt(T* object) { return GObjectPtr(object); }
  // Adds a reference to a borrowed object.
  static GObjectPtr ref(T* object) {
    return GObjectPtr(object ? static_cast<T*>(detail::refObject(object)) : nullptr);
  }
  GObjectPtr(const GObjectPtr& other) : object_(other.object_) {
    if (object_)
      detail::refObject(object_);
  }
  GObjectPtr(GObjectPtr&& other) noexcept : object_(std::exchange(other.object_, nullptr)) {}
  GObjectPtr& operator=(GObjectPtr other) noexcept {
    std::swap(object_, other.object_);
    return *this;
  }
  ~GObjectPtr() {
    if (object_)
      detail::unrefObject(object_);
  }

  T* get() const { return object_; }
  T* operator->() const { return object_; }
  explicit operator bool() const { return object_ != nullptr; }

 private:
  explicit GObjectPtr(T* object) : object_(object) {}
  T* object_ = nullptr;
};

struct GFreeDeleter {
  void operator()(void* memory) const { detail::freeMemory(memory); }
};
using GCharPtr = std::unique_ptr<char, GFreeDeleter>;

struct GErrorDeleter {
  void operator()(_GError* error) const { detail::freeError(error); }
};
using GErrorPtr = std::unique_ptr<_GError, GErrorDeleter>;

struct GBytesDeleter {
  void operator()(_GBytes* bytes) const { detail::unrefBytes(bytes); }
};
using GBytesPtr = std::unique_ptr<_GBytes, GBytesDeleter>;

// Hands a GError** to a GLib call and keeps what it stores.
class GErrorOut {
 public:
  explicit GErrorOut(GErrorPtr& target) : target_(target) {}
  ~GErrorOut() { target_.reset(error_); }
  GErrorOut(const GErrorOut&) = delete;
  GErrorOut& operator=(const GErrorOut&) = delete;
  operator _GError**() { return &error_; }

 private:
  GErrorPtr& target_;
  _GError* error_ = nullptr;
};

}  // namespace kovra::localbackend
