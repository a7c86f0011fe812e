// Injected at document start into the top document of the launcher's own page only, called with the
// launch's bridge key. Gives the page `invoke` and `listen`, and opens outside links in the system's browser.
// The key lives in this closure alone, and what touches it is taken before any of the page's scripts run, so
// that no later change to the page's globals can read it.
(bridgeKey) => {
  if (window.__QUILLMERE__) return;
  const channel = window.webkit.messageHandlers.quillmere;
  const post = channel.postMessage.bind(channel);
  const stringify = JSON.stringify;
  const pending = new Map();
  const listeners = new Map();
  // A route may arrive before the page listens for it (a link given while the launcher starts): the last one is
  // kept for the first listener. Other events are news only while someone listens.
  const keptUntilHeard = new Set(["launcher:route"]);
  const unheard = new Map();
  const deliver = (handler, payload) => {
    try {
      handler(payload);
    } catch (error) {
      console.error(error);
    }
  };
  let nextId = 1;

  const invoke = (command, args) =>
    new Promise((resolve, reject) => {
      const id = String(nextId++);
      pending.set(id, { resolve, reject });
      post(bridgeKey + stringify({ id, command, args: args ?? {} }));
    });

  const listen = (event, handler) => {
    let handlers = listeners.get(event);
    if (!handlers) listeners.set(event, (handlers = new Set()));
    const entry = { handler };
    handlers.add(entry);
    if (unheard.has(event)) {
      const payload = unheard.get(event);
      unheard.delete(event);
      queueMicrotask(() => deliver(handler, payload));
    }
    return () => handlers.delete(entry);
  };

  Object.defineProperty(window, "__QUILLMERE__", { value: Object.freeze({ invoke, listen }) });
  Object.defineProperty(window, "__QUILLMERE_NATIVE__", {
    value: Object.freeze({
      reply(id, ok, value) {
        const call = pending.get(id);
        if (!call) return;
        pending.delete(id);
        (ok ? call.resolve : call.reject)(value);
      },
      emit(event, payload) {
        const handlers = [...(listeners.get(event) ?? [])];
        if (handlers.length === 0 && keptUntilHeard.has(event)) unheard.set(event, payload);
        for (const { handler } of handlers) deliver(handler, payload);
      },
    }),
  });

  const openableSchemes = new Set(["http:", "https:", "mailto:", "tel:"]);
  // Bubble phase, so that the page's own handlers run first and may keep the click for themselves.
  document.addEventListener("click", (event) => {
    if (event.defaultPrevented || event.button !== 0 || event.metaKey || event.altKey) return;
    const link = event.composedPath().find((node) => node instanceof HTMLAnchorElement && node.href);
    if (!link) return;
    if (link.target !== "_blank" && !event.ctrlKey && !event.shiftKey) return;
    let url;
    try {
      url = new URL(link.href);
    } catch {
      return;
    }
    if (!openableSchemes.has(url.protocol)) return;
    event.preventDefault();
    invoke("opener:open_url", { url: url.href }).catch(() => {});
  });
}
