// The two ports through which the studio's back end meets whatever carries it: the GTK window, the
// stdio bridge of the browser tests, or the in-process fakes of the unit tests. Nothing behind these
// ports knows GTK or WebKit.
#pragma once

#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

namespace vexlor::studio {

using Json = nlohmann::ordered_json;

// The answer to one command invocation. Exactly one of answer or reject is called, exactly once, from
// any thread (asynchronous commands answer from a worker). The carrier owns what happens next; a
// responder destroyed without an answer is a fault of the back end, which the carrier rejects as such.
class Responder {
public:
    virtual ~Responder() = default;
    virtual void answer(Json value) = 0;
    virtual void reject(std::string text) = 0;
};

// Where run events go ("vexlor://output" and the others). Callable from any thread; events emitted
// from one thread reach the page in the order they were emitted.
class EventSink {
public:
    virtual ~EventSink() = default;
    virtual void emit(std::string_view name, Json payload) = 0;
};

}  // namespace vexlor::studio
