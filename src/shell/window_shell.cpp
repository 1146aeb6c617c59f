#include "shell/window_shell.hpp"

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <clocale>
#include <functional>
#include <optional>
#include <string>
#include <thread>


namespace brivex::shell {

namespace {

constexpr const char* kStartURL = "app://brivex/index.html";

// Answers app:// requests from the compiled-in interface files.
void serveScheme(WebKitURISchemeRequest* request, gpointer data) {
  // data is the &impl->hooks given at registration in run(), so it stays valid while the shell
  // lives.
  const auto* hooks = static_cast<const WindowHooks*>(data);
  const char* path = webkit_uri_scheme_request_get_path(request);
  std::string_view want = path ? path : "";
  if (want.empty() || want == "/") want = "/index.html";
  const std::optional<WindowAsset> file = hooks->asset(want);
  if (!file) {
    GError* err = g_error_new(G_IO_ERROR, G_IO_ERROR_NOT_FOUND, "404 page not found: %s", path ? path : "");
    webkit_uri_scheme_request_finish_error(request, err);
    g_error_free(err);
    return;
  }
  // The bytes are static; the stream must not free them.
  GInputStream* stream = g_memory_input_stream_new_from_data(file->bytes.data(),
                                                             static_cast<gssize>(file->bytes.size()), nullptr);
  WebKitURISchemeResponse* response = webkit_uri_scheme_response_new(stream, static_cast<gint64>(file->bytes.size()));
  webkit_uri_scheme_response_set_content_type(response, file->contentType.c_str());
  webkit_uri_scheme_response_set_status(response, 200, "OK");
  webkit_uri_scheme_request_finish_with_response(request, response);
  g_object_unref(response);
  g_object_unref(stream);
}

}  // namespace

// State for every GTK and WebKit callback below, each of which receives this Impl as user data.
// window and view are nulled on destroy so that later idle callbacks skip them.
struct WindowShell::Impl {
  WindowHooks hooks;
  WindowOptions options;
  LoadedHook loadedHook;
  GtkWidget* window = nullptr;
  WebKitWebView* view = nullptr;
  std::shared_ptr<ShellContext> ctx;
  // Limits the loaded hook to the first finished load; reloads and later navigations do not call
  // it.
  bool loadedOnce = false;

  // One bridge call travelling from the GTK thread to a worker and back.
  struct Call {
    Impl* shell;
    WebKitScriptMessageReply* reply;
    JSCContext* jsContext;
    std::string op;
    std::string args;
    bool ok = false;
    std::string result;  // JSON text of the result or of the failure body
  };

  // Runs on the GTK thread, called directly or from the idle queue. A success is parsed as JSON in
  // the message's own JS context and returned; a failure rejects with the failure body text. It
  // then drops the references taken in onMessage and deletes the call, so it must run exactly once
  // per Call.
  static gboolean finishCall(gpointer data) {
    auto* call = static_cast<Call*>(data);
    if (call->ok) {
      JSCValue* value = jsc_value_new_from_json(call->jsContext, call->result.c_str());
      webkit_script_message_reply_return_value(call->reply, value);
      g_object_unref(value);
    } else {
      webkit_script_message_reply_return_error_message(call->reply, call->result.c_str());
    }
    webkit_script_message_reply_unref(call->reply);
    g_object_unref(call->jsContext);
    delete call;
    return G_SOURCE_REMOVE;
  }

  static gboolean onMessage(WebKitUserContentManager*, JSCValue* message, WebKitScriptMessageReply* reply,
                            gpointer data) {
    auto* self = static_cast<Impl*>(data);
    // The reply and the JS context are referenced because the answer may come long after this
    // handler returns.
    auto* call = new Call{self, webkit_script_message_reply_ref(reply),
                          JSC_CONTEXT(g_object_ref(jsc_value_get_context(message))), {}, {}, false, {}};
    // A message that is not an object, or whose op is not a string, keeps op empty and is refused
    // below.
    if (jsc_value_is_object(message)) {
      JSCValue* op = jsc_value_object_get_property(message, "op");
      if (jsc_value_is_string(op)) {
        char* s = jsc_value_to_string(op);
        call->op = s;
        g_free(s);
      }
      g_object_unref(op);
      JSCValue* args = jsc_value_object_get_property(message, "args");
      // For example {op: "x"} with no args reaches the bridge as "[]".
      if (jsc_value_is_undefined(args) || jsc_value_is_null(args)) {
        call->args = "[]";
      } else {
        char* json = jsc_value_to_json(args, 0);
        call->args = json ? json : "null";
        g_free(json);
      }
      g_object_unref(args);
    }
    if (call->op.empty()) {
      // Same failure body as the program's own refusals (encodeBridgeFailure).
      call->result = R"({"error":"geçersiz çağrı: op eksik","kind":"invalid_input"})";
      finishCall(call);
      // TRUE tells WebKit this handler takes care of the reply, which finishCall has just sent.
      return TRUE;
    }
    // Operations may block on the database or a printer; never on this
    // thread. The task holds its own copy of the call hook: it may run after
    // the window has gone.
    std::function<void()> task = [call, run = self->hooks.call] {
      call->ok = run(call->op, call->args, call->result);
      // The answer goes back through the GTK main loop so that WebKit objects are touched only on
      // the GTK thread.
      g_idle_add(finishCall, call);
    };
    // With no runner, or one that refuses, the task never runs. The call is therefore answered
    // with an unavailable failure and freed here instead.
    if (!self->hooks.post || !self->hooks.post(std::move(task))) {
      call->result = R"({"error":"program meşgul ya da kapanıyor; tekrar deneyin","kind":"unavailable"})";
      finishCall(call);
    }
    return TRUE;
  }

  struct PendingEvent {
    Impl* shell;
    std::string script;
  };

  static gboolean deliverEvent(gpointer data) {
    auto* ev = static_cast<PendingEvent*>(data);
    // view is null once the window is destroyed, so events arriving after close are dropped but
    // still freed.
    if (ev->shell->view) {
      webkit_web_view_evaluate_javascript(ev->shell->view, ev->script.c_str(), static_cast<gssize>(ev->script.size()),
                                          nullptr, nullptr, nullptr, nullptr, nullptr);
    }
    delete ev;
    return G_SOURCE_REMOVE;
  }

  // Only builds the script and queues it for the GTK thread. For example, name "order" with an
  // empty payload gives window.__brivexEvent && window.__brivexEvent("order", null);
  void emit(const std::string& name, const std::string& payloadJSON) {
    // Both parts are JSON (with < > & escaped), so they are safe JavaScript.
    std::string script = "window.__brivexEvent && window.__brivexEvent(" + hooks.quote(name) + ", " +
                         (payloadJSON.empty() ? std::string("null") : payloadJSON) + ");";
    g_idle_add(deliverEvent, new PendingEvent{this, std::move(script)});
  }

  static void onLoadChanged(WebKitWebView* view, WebKitLoadEvent event, gpointer data) {
    auto* self = static_cast<Impl*>(data);
    if (event != WEBKIT_LOAD_FINISHED || self->loadedOnce) return;
    self->loadedOnce = true;
    if (self->loadedHook) self->loadedHook(view);
  }

  // Runs the modal save dialog inside the signal handler. Returning TRUE keeps WebKit from
  // choosing a destination of its own, and cancelling the dialog cancels the download.
  static gboolean onDecideDestination(WebKitDownload* download, gchar* suggested, gpointer data) {
    auto* self = static_cast<Impl*>(data);
    // Never write silently into the home folder: the user chooses the place.
    GtkWidget* dialog = gtk_file_chooser_dialog_new("Kaydet", GTK_WINDOW(self->window), GTK_FILE_CHOOSER_ACTION_SAVE,
                                                    "_İptal", GTK_RESPONSE_CANCEL, "_Kaydet", GTK_RESPONSE_ACCEPT,
                                                    nullptr);
    gtk_file_chooser_set_do_overwrite_confirmation(GTK_FILE_CHOOSER(dialog), TRUE);
    if (suggested && *suggested) gtk_file_chooser_set_current_name(GTK_FILE_CHOOSER(dialog), suggested);
    if (gtk_dialog_run(GTK_DIALOG(dialog)) == GTK_RESPONSE_ACCEPT) {
      char* uri = gtk_file_chooser_get_uri(GTK_FILE_CHOOSER(dialog));
      // Overwriting is allowed because the dialog has already asked the user to confirm replacing
      // an existing file.
      webkit_download_set_allow_overwrite(download, TRUE);
      webkit_download_set_destination(download, uri);
      g_free(uri);
    } else {
      webkit_download_cancel(download);
    }
    gtk_widget_destroy(dialog);
    return TRUE;
  }

  static void onDownloadStarted(WebKitWebContext*, WebKitDownload* download, gpointer data) {
    g_signal_connect(download, "decide-destination", G_CALLBACK(onDecideDestination), data);
  }

  // Idle callback queued by stop(), so the close happens on the GTK thread. The window's
  // destruction then reaches onDestroy, which quits the main loop.
  static gboolean closeWindow(gpointer data) {
    auto* self = static_cast<Impl*>(data);
    if (self->window) gtk_window_close(GTK_WINDOW(self->window));
    return G_SOURCE_REMOVE;
  }

  static void onDestroy(GtkWidget*, gpointer data) {
    auto* self = static_cast<Impl*>(data);
    self->window = nullptr;
    self->view = nullptr;
    gtk_main_quit();
  }
};

WindowShell::WindowShell(WindowHooks hooks, WindowOptions options) : impl_(std::make_unique<Impl>()) {
  impl_->hooks = std::move(hooks);
  impl_->options = std::move(options);
}

WindowShell::~WindowShell() = default;

void WindowShell::setLoadedHook(LoadedHook hook) { impl_->loadedHook = std::move(hook); }

// Only queues the close, so the Impl must still exist when the idle callback runs.
void WindowShell::stop() { g_idle_add(Impl::closeWindow, impl_.get()); }

std::string WindowShell::run() {
  Impl* impl = impl_.get();
  if (!gtk_init_check(nullptr, nullptr)) return "ekran açılamadı (DISPLAY/WAYLAND_DISPLAY)";
  // GTK switched to the user's locale; number parsing must not follow it.
  std::setlocale(LC_ALL, "C.UTF-8");

  WebKitWebContext* webContext = webkit_web_context_get_default();
  const char* languages[] = {"tr-TR", nullptr};
  webkit_web_context_set_preferred_languages(webContext, languages);
  webkit_web_context_register_uri_scheme(webContext, "app", serveScheme, &impl->hooks, nullptr);
  WebKitSecurityManager* security = webkit_web_context_get_security_manager(webContext);
  webkit_security_manager_register_uri_scheme_as_secure(security, "app");
  webkit_security_manager_register_uri_scheme_as_cors_enabled(security, "app");
  g_signal_connect(webContext, "download-started", G_CALLBACK(Impl::onDownloadStarted), impl);

  WebKitUserContentManager* content = webkit_user_content_manager_new();
  // The detailed signal name routes only messages to the brivex handler, the one the page reaches
  // as window.webkit.messageHandlers.brivex, to onMessage.
  g_signal_connect(content, "script-message-with-reply-received::brivex", G_CALLBACK(Impl::onMessage), impl);
  webkit_user_content_manager_register_script_message_handler_with_reply(content, "brivex", nullptr);

  impl->view = WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", webContext,
                                            "user-content-manager", content, nullptr));
  g_object_unref(content);
  const auto& o = impl->options;
  // Channels are scaled to 0–1 for GDK; the default 18 becomes about 0.0706.
  GdkRGBA background{o.red / 255.0, o.green / 255.0, o.blue / 255.0, o.alpha};
  webkit_web_view_set_background_color(impl->view, &background);
  g_signal_connect(impl->view, "load-changed", G_CALLBACK(Impl::onLoadChanged), impl);

  impl->window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  gtk_window_set_title(GTK_WINDOW(impl->window), o.title.c_str());
  gtk_window_set_default_size(GTK_WINDOW(impl->window), o.width, o.height);
  GdkGeometry hints{};
  hints.min_width = o.minWidth;
  hints.min_height = o.minHeight;
  gtk_window_set_geometry_hints(GTK_WINDOW(impl->window), nullptr, &hints, GDK_HINT_MIN_SIZE);
  gtk_container_add(GTK_CONTAINER(impl->window), GTK_WIDGET(impl->view));
  g_signal_connect(impl->window, "destroy", G_CALLBACK(Impl::onDestroy), impl);

  // The context's emitter goes through emit, so events sent from start-up or bridge code reach the
  // page through the idle queue.
  impl->ctx = std::make_shared<ShellContext>(
      [impl](const std::string& name, const std::string& payload) { impl->emit(name, payload); });
  // Start-up runs beside the window; early calls wait for it in the bridge.
  std::function<void()> startup = [impl] {
    if (impl->hooks.startup) impl->hooks.startup(impl->ctx);
  };
  std::thread startupThread;
  // A refused task is left with the caller, so the same variable still holds it for the fallback
  // thread, which is joined at the end.
  if (!impl->hooks.post || !impl->hooks.post(std::move(startup))) startupThread = std::thread(std::move(startup));

  webkit_web_view_load_uri(impl->view, kStartURL);
  gtk_widget_show_all(impl->window);
  gtk_main();

  // Order matters: the context ends first, then onShutdown runs, then the fallback start-up thread
  // is joined.
  impl->ctx->end();
  if (impl->hooks.onShutdown) impl->hooks.onShutdown();
  if (startupThread.joinable()) startupThread.join();
  return {};
}

}  // namespace brivex::shell

