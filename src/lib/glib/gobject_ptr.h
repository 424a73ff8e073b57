#pragma once

// Owning pointers for GLib objects. GObjectPtr holds one reference: adopt()
// takes a "transfer full" return as it is, retain() adds a reference to a
// borrowed pointer. GErrorOut fills a GError** and frees it afterwards.

#include <glib-object.h>

#include <memory>
#include <string>
#include <utility>

namespace kovra::glib {

template <class T>
class GObjectPtr {
 public:
  GObjectPtr() = default;
  static GObjectPtr adopt(T* object) { return GObjectPtr(object); }
  static GObjectPtr retain(T* object) {
    if (object)
      g_object_ref(object);
    return GObjectPtr(object);
  }
  GObjectPtr(const GObjectPtr& other) : object_(other.object_) {
    if (object_)
      g_object_ref(object_);
  }
  GObjectPtr(GObjectPtr&& other) noexcept : object_(std::exchange(other.object_, nullptr)) {}
  GObjectPtr& operator=(GObjectPtr other) noexcept {
    std::swap(object_, other.object_);
    return *this;
  }
  ~GObjectPtr() {
    if (object_)
      g_object_unref(object_);
  }

  T* get() const { return object_; }
  T* operator->() const { return object_; }
  explicit operator bool() const { return object_ != nullptr; }
  // Gives up ownership, for APIs that take a "transfer full" argument.
  T* release() { return std::exchange(object_, nullptr); }

 private:
  explicit GObjectPtr(T* object) : object_(object) {}
  T* object_ = nullptr;
};

struct GErrorDeleter {
  void operator()(GError* error) const { g_error_free(error); }
};
using GErrorPtr = std::unique_ptr<GError, GErrorDeleter>;

// Pass `out.receive()` where an API takes GError**; read it through `out` after.
class GErrorOut {
 public:
  GError** receive() { return &raw_; }
  ~GErrorOut() {
    if (raw_)
      g_error_free(raw_);
  }
  explicit operator bool() const { return raw_ != nullptr; }
  const GError* get() const { return raw_; }
  std::string message() const { return raw_ && raw_->message ? raw_->message : ""; }
  bool matches(GQuark domain, int code) const {
    return raw_ && g_error_matches(raw_, domain, code);
  }

 private:
  GError* raw_ = nullptr;
};

struct GBytesDeleter {
  void operator()(GBytes* bytes) const { g_bytes_unref(bytes); }
};
using GBytesPtr = std::unique_ptr<GBytes, GBytesDeleter>;

struct GFreeDeleter {
  void operator()(void* memory) const { g_free(memory); }
};
using GCharPtr = std::unique_ptr<char, GFreeDeleter>;

}  // namespace kovra::glib
