#pragma once

// Owners for GLib resources. GObjects go through GObjectPtr, which either
// adopts a "transfer full" reference or takes a new one; strings and errors
// through unique pointers that free them the GLib way.

#include <glib-object.h>
#include <glib.h>

#include <memory>
#include <string>
#include <utility>

namespace kovra::glib {

template <class T>
class GObjectPtr {
 public:
  GObjectPtr() = default;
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

  // Takes over a reference the caller already owns ("transfer full").
  static GObjectPtr adopt(T* object) {
    GObjectPtr owned;
    owned.object_ = object;
    return owned;
  }
  // Takes a new reference ("transfer none").
  static GObjectPtr ref(T* object) {
    if (object)
      g_object_ref(object);
    return adopt(object);
  }

  T* get() const { return object_; }
  T* operator->() const { return object_; }
  explicit operator bool() const { return object_ != nullptr; }
  // Gives up ownership, for APIs that take a "transfer full" argument.
  T* release() { return std::exchange(object_, nullptr); }

 private:
  T* object_ = nullptr;
};

struct GFreeDeleter {
  void operator()(void* memory) const { g_free(memory); }
};
using GCharPtr = std::unique_ptr<char, GFreeDeleter>;

struct GErrorDeleter {
  void operator()(GError* error) const { g_error_free(error); }
};
using GErrorPtr = std::unique_ptr<GError, GErrorDeleter>;

struct GBytesDeleter {
  void operator()(GBytes* bytes) const { g_bytes_unref(bytes); }
};
using GBytesPtr = std::unique_ptr<GBytes, GBytesDeleter>;

// Collects a GError** out-parameter: `call(..., error.out())`, then test `error`.
class ErrorOut {
 public:
  ErrorOut() = default;
  ErrorOut(const ErrorOut&) = delete;
  ErrorOut& operator=(const ErrorOut&) = delete;
  GError** out() { return &raw_; }
  ~ErrorOut() {
    if (raw_)
      g_error_free(raw_);
  }
  explicit operator bool() const { return raw_ != nullptr; }
  std::string message() const { return raw_ && raw_->message ? raw_->message : ""; }
  bool matches(GQuark domain, int code) const {
    return raw_ && g_error_matches(raw_, domain, code);
  }

 private:
  GError* raw_ = nullptr;
};

}  // namespace kovra::glib
