// The window's test page until the real page is built: it runs one program through the shell and
// shows every event the window delivers. Same surface as the real page (see the window's
// shell_surface.h): postMessage({op, args}) for requests, "vexlor-shell-event" for events.
"use strict";

const handler = window.webkit && window.webkit.messageHandlers && window.webkit.messageHandlers.vexlor;
const statusLine = document.getElementById("status");
const output = document.getElementById("output");

function request(op, args) {
  return Promise.resolve(handler.postMessage({ op, args }));
}

function show(line, className) {
  const row = document.createElement("div");
  row.textContent = line;
  if (className) row.className = className;
  output.append(row);
}

if (!handler) {
  statusLine.textContent = "シェルの外です / not inside the studio window";
} else {
  window.addEventListener("vexlor-shell-event", (event) => {
    const { name, payload } = event.detail;
    if (name === "window://close-requested") {
      request("window.close", {});
      return;
    }
    if (name === "vexlor://output") show(payload.text, "out");
    else show(name + " " + JSON.stringify(payload), "event");
  });
  statusLine.textContent = "run_code …";
  request("invoke", { command: "run_code", args: { source: "「こんにちは」と表示", lang: "ja" } }).then(
    (runId) => { statusLine.textContent = "run_code → " + runId; },
    (failure) => { statusLine.textContent = "run_code ✗ " + (failure && failure.message ? failure.message : failure); },
  );
}
