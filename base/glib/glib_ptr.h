#pragma once

// Owners for GLib resources, and for the few C types of the libraries built on
// it that the tree holds. GObjects go through GObjectPtr, which either adopts
// a "transfer full" reference or takes a new one; everything else through a
// unique pointer that releases it the library's way, so no code outside this
// file calls an unref or free function by hand.

#include <glib-object.h>
#include <glib.h>

#include <memory>
#include <string>
#include <utility>

// Release functions of libraries whose headers only some targets see; the
// holders below compile to calls only where they are used.
struct _WebKitUserScript;
struct _WebKitScriptMessageReply;
extern "C" {
void webkit_user_script_unref(_WebKitUserScript* script);
void webkit_script_message_reply_unref(_WebKitScriptMessageReply* reply);
void secret_password_free(gchar* password);
}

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

// Deleter calling the library's release function.
template <auto Release>
struct ReleaseWith {
  template <class T>
  void operator()(T* object) const {
    Release(object);
  }
};

using GCharPtr = std::unique_ptr<char, ReleaseWith<g_free>>;
using GErrorPtr = std::unique_ptr<GError, ReleaseWith<g_error_free>>;
using GBytesPtr = std::unique_ptr<GBytes, ReleaseWith<g_bytes_unref>>;
using GMainLoopPtr = std::unique_ptr<GMainLoop, ReleaseWith<g_main_loop_unref>>;
using GSourcePtr = std::unique_ptr<GSource, ReleaseWith<g_source_unref>>;
using GRegexPtr = std::unique_ptr<GRegex, ReleaseWith<g_regex_unref>>;
using GDateTimePtr = std::unique_ptr<GDateTime, ReleaseWith<g_date_time_unref>>;
using GUriPtr = std::unique_ptr<GUri, ReleaseWith<g_uri_unref>>;
using UserScriptPtr = std::unique_ptr<_WebKitUserScript, ReleaseWith<webkit_user_script_unref>>;
using ScriptMessageReplyPtr =
    std::unique_ptr<_WebKitScriptMessageReply, ReleaseWith<webkit_script_message_reply_unref>>;
// A password handed out by libsecret, wiped when released.
using SecretTextPtr = std::unique_ptr<gchar, ReleaseWith<secret_password_free>>;

// A list and, when freeItem is given, the items it owns.
template <class List, void (*FreeList)(List*), void (*FreeFull)(List*, GDestroyNotify)>
struct ListDeleter {
  GDestroyNotify freeItem = nullptr;
  void operator()(List* list) const {
    if (freeItem)
      FreeFull(list, freeItem);
    else
      FreeList(list);
  }
};
using GListPtr = std::unique_ptr<GList, ListDeleter<GList, g_list_free, g_list_free_full>>;
using GSListPtr = std::unique_ptr<GSList, ListDeleter<GSList, g_slist_free, g_slist_free_full>>;

// A source attached to the default main context (timeout, idle, fd or signal
// watch), removed when its owner goes.
class SourceId {
 public:
  SourceId() = default;
  explicit SourceId(guint id) : id_(id) {}
  SourceId(SourceId&& other) noexcept : id_(std::exchange(other.id_, 0)) {}
  SourceId& operator=(SourceId&& other) noexcept {
    if (this != &other) {
      remove();
      id_ = std::exchange(other.id_, 0);
    }
    return *this;
  }
  SourceId(const SourceId&) = delete;
  SourceId& operator=(const SourceId&) = delete;
  ~SourceId() { remove(); }

  void remove() {
    if (id_)
      g_source_remove(std::exchange(id_, 0));
  }
  // For a source whose callback returned G_SOURCE_REMOVE: GLib dropped it.
  void forget() { id_ = 0; }
  explicit operator bool() const { return id_ != 0; }

 private:
  guint id_ = 0;
};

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
