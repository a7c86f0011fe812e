#pragma once

#include <gio/gio.h>

#include <memory>

// Owning pointers for the GLib handles the launcher and its tests hold, each dropped with its own release call.
namespace quillmere::platform::gtk {

template <auto release>
struct GlibRelease {
  template <class Handle>
  void operator()(Handle* handle) const {
    release(handle);
  }
};

template <class T>
using GObjectPtr = std::unique_ptr<T, GlibRelease<g_object_unref>>;
using GErrorPtr = std::unique_ptr<GError, GlibRelease<g_error_free>>;
using GVariantPtr = std::unique_ptr<GVariant, GlibRelease<g_variant_unref>>;
using GBytesPtr = std::unique_ptr<GBytes, GlibRelease<g_bytes_unref>>;
using GCharsPtr = std::unique_ptr<gchar, GlibRelease<g_free>>;
using GNodeInfoPtr = std::unique_ptr<GDBusNodeInfo, GlibRelease<g_dbus_node_info_unref>>;
using GMainContextPtr = std::unique_ptr<GMainContext, GlibRelease<g_main_context_unref>>;

// A source attached to a main context stays there on its own reference, so dropping it also detaches it.
struct GSourceRelease {
  void operator()(GSource* source) const {
    g_source_destroy(source);
    g_source_unref(source);
  }
};
using GSourcePtr = std::unique_ptr<GSource, GSourceRelease>;

}  // namespace quillmere::platform::gtk
