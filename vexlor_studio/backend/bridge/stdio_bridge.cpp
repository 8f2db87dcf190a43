#include "stdio_bridge.h"

#include <utility>

#include "event_pacer.h"
#include "messages/diagnostic_json.h"

namespace vexlor::studio {

// Writes the events as the pacer lets them go, from whichever thread made that possible.
class LineEventSink final : public EventSink {
public:
    explicit LineEventSink(std::shared_ptr<LineWriter> writer) : writer_(std::move(writer)) {}

    void emit(std::string_view name, Json payload) override {
        if (pacer_.push(name, std::move(payload))) deliver();
    }

    void emit_output(std::string_view name, Json payload, OutputReceipt receipt) override {
        if (pacer_.push(name, std::move(payload), std::move(receipt))) deliver();
    }

    void taken(uint64_t batch) {
        pacer_.taken(batch);
        deliver();
    }

private:
    void deliver() {
        // One writer at a time, so that batches go out whole and in their order.
        std::lock_guard lock(deliver_mutex_);
        while (std::optional<PacedBatch> batch = pacer_.take()) {
            for (auto& [name, payload] : batch->events) {
                Json line = Json::object();
                line["event"] = std::move(name);
                line["payload"] = std::move(payload);
                line["batch"] = batch->number;
                writer_->write(line);
            }
        }
    }

    std::shared_ptr<LineWriter> writer_;
    EventPacer pacer_;
    std::mutex deliver_mutex_;
};

namespace {

class LineResponder final : public Responder {
public:
    LineResponder(std::shared_ptr<LineWriter> writer, Json id) : writer_(std::move(writer)), id_(std::move(id)) {}
    ~LineResponder() override {
        if (!done_) reject(std::string(kNoAnswerText));
    }

    void answer(Json value) override { finish("ok", std::move(value)); }
    void reject(std::string text) override { finish("error", std::move(text)); }

private:
    void finish(const char* key, Json value) {
        if (done_) return;
        done_ = true;
        Json line = Json::object();
        line["id"] = id_;
        line[key] = std::move(value);
        writer_->write(line);
    }

    std::shared_ptr<LineWriter> writer_;
    Json id_;
    bool done_ = false;
};

// Why the line is not an invocation; empty when it is one.
std::string invocation_problem(const Json& line) {
    if (!line.is_object())
        return "each line must be a JSON object {\"id\": N, \"cmd\": NAME, \"args\": {...}} or {\"taken\": B}";
    auto id = line.find("id");
    if (id == line.end() || !id->is_number()) return "the line needs a number \"id\"";
    auto cmd = line.find("cmd");
    if (cmd == line.end() || !cmd->is_string()) return "the line needs a text \"cmd\"";
    auto args = line.find("args");
    if (args != line.end() && !args->is_object()) return "\"args\" must be an object";
    return {};
}

}  // namespace

void LineWriter::write(const Json& value) {
    std::string text = json_text(value);
    text += '\n';
    std::lock_guard lock(mutex_);
    out_ << text;
    out_.flush();
}

StdioBridge::StdioBridge(std::shared_ptr<LineWriter> writer, std::vector<std::string> arguments,
                         BuildWorker build_worker)
    : writer_(std::move(writer)),
      events_(std::make_shared<LineEventSink>(writer_)),
      studio_(events_, StudioOptions{std::move(arguments), std::move(build_worker), {}, {}, {}}) {}

void StdioBridge::handle_line(std::string_view text) {
    Json line = Json::parse(text, nullptr, false);
    if (line.is_object() && line.size() == 1 && line.contains("taken") && line["taken"].is_number_unsigned()) {
        events_->taken(line["taken"].get<uint64_t>());
        return;
    }
    std::string problem = line.is_discarded() ? "the line is not JSON" : invocation_problem(line);
    if (!problem.empty()) {
        Json answer = Json::object();
        answer["id"] = nullptr;
        answer["error"] = std::move(problem);
        writer_->write(answer);
        return;
    }
    const std::string name = line["cmd"].get<std::string>();
    static const Json kNoArgs = Json::object();
    auto args = line.find("args");
    std::unique_ptr<Responder> responder = std::make_unique<LineResponder>(writer_, line["id"]);
    if (!studio_.dispatch_command(name, args != line.end() ? *args : kNoArgs, responder))
        responder->reject(unknown_command_text(name));
}

void StdioBridge::finish() {
    studio_.stop_all_runs();
    studio_.wait_idle();
}

}  // namespace vexlor::studio
