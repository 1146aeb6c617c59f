// Opens the real window under a virtual display: the page loads from the
// embedded files, a bridge call resolves, an error rejects with its failure body, an
// event reaches the page, and a screenshot is written for a person to see.
#include <cairo.h>
#include <gtest/gtest.h>
#include <webkit2/webkit2.h>

#include <nlohmann/json.hpp>

#include "app/bridge_dispatcher.hpp"
#include "core/task_runner.hpp"
#include "shell/window_loader.hpp"
#include "shell/window_shell.hpp"

namespace brivex {
namespace {

// Shared state for the chain of WebKit callbacks, passed to each one as its user data. Each stage
// stores the JSON it got back, or writes its own error text into failure, which a later failing
// stage overwrites. The test reads these fields only after window.run() returns.
struct Smoke {
  shell::WindowShell* shell = nullptr;
  std::shared_ptr<ShellContext> ctx;
  std::string pingResult;
  std::string rejectText;
  std::string eventSeen;
  std::string title;
  bool snapshotWritten = false;
  std::string failure;
};

// Serialises with indent 0, giving compact JSON. A null result becomes "", which
// nlohmann::json::parse(…, nullptr, false) turns into a discarded value, so the test's comparisons
// fail instead of throwing.
std::string valueJSON(JSCValue* v) {
  char* s = jsc_value_to_json(v, 0);
  std::string out = s ? s : "";
  g_free(s);
  return out;
}

// Stopping the shell makes window.run() in the test return; only the last stage, onSnapshot, calls
// this.
void finish(Smoke* s) { s->shell->stop(); }

// Last stage of the chain. It writes the visible region as a PNG to the path compiled in as
// BRIVEX_SCREENSHOT, and snapshotWritten is true only when cairo reports success.
void onSnapshot(GObject* view, GAsyncResult* res, gpointer data) {
  auto* s = static_cast<Smoke*>(data);
  GError* err = nullptr;
  cairo_surface_t* surface = webkit_web_view_get_snapshot_finish(WEBKIT_WEB_VIEW(view), res, &err);
  if (surface) {
    s->snapshotWritten = cairo_surface_write_to_png(surface, BRIVEX_SCREENSHOT) == CAIRO_STATUS_SUCCESS;
    cairo_surface_destroy(surface);
  } else {
    s->failure = std::string("snapshot: ") + (err ? err->message : "?");
    g_clear_error(&err);
  }
  finish(s);
}

// Fourth stage: it records what the page's recorder collected. It goes on to the snapshot even
// when the check failed, so the chain always reaches finish.
void onEventChecked(GObject* view, GAsyncResult* res, gpointer data) {
  auto* s = static_cast<Smoke*>(data);
  GError* err = nullptr;
  JSCValue* v = webkit_web_view_call_async_javascript_function_finish(WEBKIT_WEB_VIEW(view), res, &err);
  if (v) {
    s->eventSeen = valueJSON(v);
    g_object_unref(v);
  } else {
    s->failure = std::string("event: ") + (err ? err->message : "?");
    g_clear_error(&err);
  }
  webkit_web_view_get_snapshot(WEBKIT_WEB_VIEW(view), WEBKIT_SNAPSHOT_REGION_VISIBLE, WEBKIT_SNAPSHOT_OPTIONS_NONE,
                               nullptr, onSnapshot, s);
}

// Third stage: it keeps the rejection text, then tests the event path from the native side into
// the page.
void onRejected(GObject* view, GAsyncResult* res, gpointer data) {
  auto* s = static_cast<Smoke*>(data);
  GError* err = nullptr;
  JSCValue* v = webkit_web_view_call_async_javascript_function_finish(WEBKIT_WEB_VIEW(view), res, &err);
  if (v) {
    s->rejectText = valueJSON(v);
    g_object_unref(v);
  } else {
    s->failure = std::string("reject: ") + (err ? err->message : "?");
    g_clear_error(&err);
  }
  // The page's own listener is replaced by a recorder, then an event is sent.
  const char* install = "window.__seen = []; window.__brivexEvent = (n, p) => window.__seen.push([n, p]); return 1;";
  // Fire-and-forget: a null callback, because only the later check's result matters.
  webkit_web_view_call_async_javascript_function(WEBKIT_WEB_VIEW(view), install, -1, nullptr, nullptr, nullptr,
                                                 nullptr, nullptr, nullptr);
  s->ctx->emit("pos:order.created", R"({"id":"o1","note":"\u003cb\u003e"})");
  const char* check =
      "for (let i = 0; i < 100 && window.__seen.length === 0; i++) await new Promise(r => setTimeout(r, 20));"
      "return window.__seen;";
  // The check polls up to 100 times, 20 ms apart (about 2 s), until the recorder holds something,
  // so an event that lands after this call is still seen.
  webkit_web_view_call_async_javascript_function(WEBKIT_WEB_VIEW(view), check, -1, nullptr, nullptr, nullptr, nullptr,
                                                 onEventChecked, s);
}

// Second stage: it keeps the Ping result, then calls op 'Missing', for which no handler was added.
// The catch returns e.message when present, otherwise the thrown value as a string.
void onPinged(GObject* view, GAsyncResult* res, gpointer data) {
  auto* s = static_cast<Smoke*>(data);
  GError* err = nullptr;
  JSCValue* v = webkit_web_view_call_async_javascript_function_finish(WEBKIT_WEB_VIEW(view), res, &err);
  if (v) {
    s->pingResult = valueJSON(v);
    g_object_unref(v);
  } else {
    s->failure = std::string("ping: ") + (err ? err->message : "?");
    g_clear_error(&err);
  }
  const char* body =
      "try { await window.webkit.messageHandlers.brivex.postMessage({op: 'Missing', args: []}); return 'resolved'; }"
      " catch (e) { return String(e && e.message !== undefined ? e.message : e); }";
  webkit_web_view_call_async_javascript_function(WEBKIT_WEB_VIEW(view), body, -1, nullptr, nullptr, nullptr, nullptr,
                                                 onRejected, s);
}

TEST(WindowShell, ShowsThePageAndAnswersBridgeCalls) {
  // Without an X11 or Wayland display the window can't open, so the test is skipped rather than
  // failed.
  if (!g_getenv("DISPLAY") && !g_getenv("WAYLAND_DISPLAY")) GTEST_SKIP() << "no display (run under xvfb-run)";
  BridgeDispatcher bridge;
  // Echoes the text and adds one to n, so args ['şçğ', 41] must come back as
  // {"echo":"şçğ","n":42}.
  bridge.add("Ping", [](std::string text, int64_t n) -> Result<BridgeJSON> {
    return BridgeJSON{{"echo", text}, {"n", n + 1}};
  });
  Smoke smoke;
  // Calls run on a task runner, as in the program.
  TaskRunner runner(2, 64);
  shell::ShellHooks hooks;
  hooks.bridge = &bridge;
  // Bridge work is handed to the runner; the hook returns whatever Post returns.
  hooks.post = [&runner](std::function<void()>&& task) { return runner.Post(std::move(task)); };
  // The context is kept so onRejected can emit through it and the test can check ended() at the
  // end.
  hooks.startup = [&smoke](std::shared_ptr<ShellContext> ctx) { smoke.ctx = std::move(ctx); };
  shell::WindowShell window(shell::windowHooksFor(hooks));
  smoke.shell = &window;
  // Runs when the page has loaded and starts the chain: it records the title, then makes the Ping
  // call.
  window.setLoadedHook([&smoke](void* view) {
    const char* t = webkit_web_view_get_title(WEBKIT_WEB_VIEW(view));
    smoke.title = t ? t : "";
    const char* body = "return await window.webkit.messageHandlers.brivex.postMessage({op: 'Ping', args: ['şçğ', 41]});";
    webkit_web_view_call_async_javascript_function(WEBKIT_WEB_VIEW(view), body, -1, nullptr, nullptr, nullptr,
                                                   nullptr, onPinged, &smoke);
  });
  // A hung page must not hang the test run.
  g_timeout_add_seconds(60, [](gpointer data) -> gboolean {
    // G_SOURCE_REMOVE makes this a one-shot timer.
    static_cast<shell::WindowShell*>(data)->stop();
    return G_SOURCE_REMOVE;
  }, &window);

  // run() blocks until stop() is called and returns error text, "" when the window ran.
  ASSERT_EQ(window.run(), "");
  EXPECT_EQ(smoke.failure, "");
  EXPECT_FALSE(smoke.title.empty());
  // Key order may change on the way through the script engine; compare values.
  EXPECT_EQ(nlohmann::json::parse(smoke.pingResult, nullptr, false), nlohmann::json::parse(R"({"echo":"şçğ","n":42})"))
      << smoke.pingResult;
  // The rejection's text is the failure body the browser shell sends.
  auto rejected = nlohmann::json::parse(smoke.rejectText, nullptr, false);
  // The page returns e.message, a string whose contents are themselves JSON text. It is therefore
  // compared byte for byte, key order included.
  ASSERT_TRUE(rejected.is_string()) << smoke.rejectText;
  EXPECT_EQ(rejected.get<std::string>(),
            R"({"error":"bilinmeyen işlem: Missing","kind":"not_found","code":"unknown_operation"})");
  EXPECT_EQ(nlohmann::json::parse(smoke.eventSeen, nullptr, false),
            nlohmann::json::parse(R"([["pos:order.created",{"id":"o1","note":"<b>"}]])"))
      << smoke.eventSeen;
  EXPECT_TRUE(smoke.snapshotWritten) << BRIVEX_SCREENSHOT;
  ASSERT_NE(smoke.ctx, nullptr);
  EXPECT_TRUE(smoke.ctx->ended());  // closing the window ends the context
}

}  // namespace
}  // namespace brivex
