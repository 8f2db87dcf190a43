// What the window offers the page's script, and nothing more. This is the whole contract between the
// C++ window and the page; the page's shell module implements its side (and a browser test carrier
// implements the same surface with Playwright).
//
// 1. Requests, page → window. One WebKit script message handler named "vexlor", registered with reply:
//
//        window.webkit.messageHandlers.vexlor.postMessage({op, args})  →  Promise
//
//    The promise resolves with the JSON answer, or rejects with the failure's text.
//
//      op                 args                                          answer
//      "invoke"           {command, args}                               the command's JSON answer; an unknown
//                                                                       command rejects with "Command <name> not found"
//      "dialog.open"      {title, filters: [{name, extensions}],        the chosen file's path, or null when cancelled
//                          folder?}
//      "dialog.save"      {defaultPath, filters: [{name, extensions}],  the chosen path, or null when cancelled
//                          title?}
//      "file.read"        {path}                                        {text, invalidLine, stamp}: the file's text,
//                                                                       every sequence that is not UTF-8 as U+FFFD,
//                                                                       the line (from 1) of the first such byte
//                                                                       (null when the file is UTF-8 throughout),
//                                                                       and the stamp of the bytes read
//      "file.stat"        {path}                                        {stamp}: the file's stamp now, null when
//                                                                       there is no file at the path
//      "file.write"       {path, text, expect?}                         {written, stamp}: the text written as UTF-8,
//                                                                       as it is (byte-order mark and line ends are
//                                                                       the page's), and the new file's stamp; with
//                                                                       `expect` (a stamp, or null for no file) only
//                                                                       while the file has that stamp, else written
//                                                                       false and the stamp it has (null: none)
//      "window.setTitle"  {title}                                       null
//      "window.close"     {}                                            null; the window closes for good
//      "window.tooltips"  {allowed}                                     null; false hides the window's tooltip
//                                                                       and shows none until true again
//      "events.taken"     {batch, room?}                                null; see 2.
//
//    `extensions` are letters and digits without the dot ("vx"); they match in any letter case. The
//    open dialog picks one existing file, never a folder. A dialog starts in `folder` (open) or in the
//    folder of `defaultPath` (save, which separates folders with "/" or "\"); without one, or when it
//    is no folder here, in the folder where runs without a file work (Documents/Vexlor, made when
//    missing). A dialog shows `title` ("Save As", in the page's language); without one, the toolkit's
//    own title for such a dialog. Questions to the user are the page's own dialogs. Files are regular files only: a
//    folder, a device or a pipe is refused. A stamp (text_files.h) stands for a file's bytes: two stamps
//    are equal when the bytes are; the page compares them and never reads them.
//    A message of another shape, an unknown op or an argument of the wrong type rejects with a text.
//
// 2. Events, window → page, in the order the back end emitted them, in numbered batches:
//
//        window.dispatchEvent(new CustomEvent("vexlor-shell-event", {detail: {name, payload, batch}}))
//
//    `name` is the event's name ("vexlor://output", "vexlor://clear", "vexlor://input-request",
//    "vexlor://finished") and `payload` its JSON value as an object; `batch` counts from 1. Once the
//    page has drawn what a batch brought, it requests "events.taken" {batch}: after a batch with a
//    program's output the window sends more output only then (event_pacer.h), so that output reaches
//    the page no faster than the page draws it; with `room`, the bytes of output the page would take
//    in its next batch (as much as it draws in a frame). Other events never wait. Once the window is closing,
//    no event reaches the page any more.
//
// 3. Closing. When the user asks to close the window, the window stays open and sends the event
//    "window://close-requested" (payload {}); the page answers with "window.close" when it may close.
//    While the page cannot answer (it has not loaded, has never sent a request since it loaded, does not
//    respond, or its process ended) the window closes at once.
//
// 4. The document's title is copied to the window's title whenever it changes.
//
// Nothing else: no file access beyond the three file ops, no other window or shell commands.
#pragma once

#include <string_view>

namespace vexlor::studio {

// The page is served from this scheme; its index is kPageIndexUri.
inline constexpr std::string_view kPageScheme = "vexlor-studio";
inline constexpr std::string_view kPageOrigin = "vexlor-studio://app";
inline constexpr std::string_view kPageIndexUri = "vexlor-studio://app/index.html";

// The name of the script message handler: window.webkit.messageHandlers.vexlor.
inline constexpr std::string_view kMessageHandlerName = "vexlor";

// The DOM event through which events reach the page, and the window's own close event.
inline constexpr std::string_view kShellEventName = "vexlor-shell-event";
inline constexpr std::string_view kCloseRequestedEvent = "window://close-requested";

// Served with every page file: our scheme only, no inline script, no eval, nothing remote, no frames.
// Inline styles are allowed because the editor component injects its style elements at run time; its
// lint markers are data: images.
inline constexpr std::string_view kContentSecurityPolicy =
    "default-src vexlor-studio:; script-src vexlor-studio:; style-src vexlor-studio: 'unsafe-inline'; "
    "img-src vexlor-studio: data:; font-src vexlor-studio:; connect-src vexlor-studio:; object-src 'none'; "
    "frame-src 'none'; child-src 'none'; worker-src 'none'; base-uri 'none'; form-action 'none'";

}  // namespace vexlor::studio
