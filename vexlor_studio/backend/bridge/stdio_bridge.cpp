#include "stdio_bridge.h"

#include <optional>
#include <string>
#include <utility>

#include "event_pacer.h"
#include "messages/diagnostic_json.h"
#include "utf8.h"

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

    void taken(uint64_t batch, size_t room) {
        pacer_.taken(batch, room);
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

// A line that names "taken" and no command is the reader's word on a batch.
bool is_flow_control(const Json& line) { return line.is_object() && line.contains("taken") && !line.contains("cmd"); }

// The text with every \u escape of a lone surrogate (half of a pair without its other half) made
// U+FFFD, as the text of a page may hold one: JSON.stringify writes it so, and the JSON reader
// refuses it. Escapes outside strings cannot occur in JSON and are left for the reader to refuse.
std::string without_lone_surrogates(std::string_view text) {
    auto hex_at = [&](size_t at) -> std::optional<uint32_t> {
        if (at + 6 > text.size() || text[at] != '\\' || text[at + 1] != 'u') return std::nullopt;
        uint32_t value = 0;
        for (size_t k = at + 2; k < at + 6; ++k) {
            const char c = text[k];
            uint32_t digit = 0;
            if (c >= '0' && c <= '9') digit = static_cast<uint32_t>(c - '0');
            else if (c >= 'a' && c <= 'f') digit = static_cast<uint32_t>(c - 'a' + 10);
            else if (c >= 'A' && c <= 'F') digit = static_cast<uint32_t>(c - 'A' + 10);
            else return std::nullopt;
            value = value * 16 + digit;
        }
        return value;
    };
    std::string out;
    out.reserve(text.size());
    bool in_string = false;
    for (size_t i = 0; i < text.size();) {
        const char c = text[i];
        if (!in_string) {
            if (c == '"') in_string = true;
            out.push_back(c);
            ++i;
            continue;
        }
        if (c == '"') {
            in_string = false;
            out.push_back(c);
            ++i;
            continue;
        }
        if (c != '\\' || i + 1 >= text.size()) {
            out.push_back(c);
            ++i;
            continue;
        }
        std::optional<uint32_t> unit = hex_at(i);
        if (!unit) {  // any other escape, copied whole so that an escaped backslash is not read again
            out.append(text.substr(i, 2));
            i += 2;
            continue;
        }
        if (*unit >= 0xD800 && *unit <= 0xDBFF) {
            std::optional<uint32_t> low = hex_at(i + 6);
            if (low && *low >= 0xDC00 && *low <= 0xDFFF) {
                out.append(text.substr(i, 12));
                i += 12;
                continue;
            }
        }
        if (*unit >= 0xD800 && *unit <= 0xDFFF) {
            out.append("\\uFFFD");
        } else {
            out.append(text.substr(i, 6));
        }
        i += 6;
    }
    return out;
}

// Reads the "id" of a top-level object up to where a line stops being JSON, so that even a broken
// request is answered under its own id.
class IdReader final : public nlohmann::json_sax<Json> {
public:
    std::optional<Json> id;

    bool null() override { return value(Json()); }
    bool boolean(bool) override { return value(Json()); }
    bool number_integer(number_integer_t v) override { return value(Json(v)); }
    bool number_unsigned(number_unsigned_t v) override { return value(Json(v)); }
    bool number_float(number_float_t v, const string_t&) override { return value(Json(v)); }
    bool string(string_t&) override { return value(Json()); }
    bool binary(binary_t&) override { return value(Json()); }
    bool start_object(std::size_t) override {
        ++depth_;
        id_key_ = false;
        return true;
    }
    bool key(string_t& name) override {
        id_key_ = depth_ == 1 && name == "id";
        return true;
    }
    bool end_object() override {
        --depth_;
        return true;
    }
    bool start_array(std::size_t) override {
        ++depth_;
        id_key_ = false;
        return true;
    }
    bool end_array() override {
        --depth_;
        return true;
    }
    bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception&) override { return false; }

private:
    bool value(Json v) {
        if (id_key_ && v.is_number()) id = std::move(v);
        id_key_ = false;
        return true;
    }
    int depth_ = 0;
    bool id_key_ = false;
};

std::optional<Json> readable_id(std::string_view text) {
    IdReader reader;
    (void)Json::sax_parse(text, &reader);
    return reader.id;
}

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
      studio_(events_, StudioOptions{std::move(arguments), std::move(build_worker), {}, {}, {}, {}, {}}) {}

void StdioBridge::handle_line(std::string_view text) {
    Json line = Json::parse(text, nullptr, false);
    // Text that is not good UTF-8, or a lone surrogate written as an escape: its characters become
    // U+FFFD, as they do wherever text enters, and the line is read again.
    std::string repaired;
    if (line.is_discarded()) {
        repaired = without_lone_surrogates(utf8_sanitize(text));
        line = Json::parse(repaired, nullptr, false);
    }
    if (is_flow_control(line)) {
        const Json& taken = line["taken"];
        // With "room", the bytes of output the reader would take in its next batch.
        const Json room = line.value("room", Json(size_t{0}));
        if (taken.is_number_unsigned() && room.is_number_unsigned()) {
            events_->taken(taken.get<uint64_t>(), room.get<size_t>());
        } else {
            Json answer = Json::object();
            answer["id"] = nullptr;
            answer["error"] = taken.is_number_unsigned() ? "\"room\" must be a number of bytes (a whole number, 0 or more)"
                                                         : "\"taken\" must be the number of a batch (a whole number, 0 or more)";
            writer_->write(answer);
        }
        return;
    }
    std::string problem = line.is_discarded() ? "the line is not JSON" : invocation_problem(line);
    if (!problem.empty()) {
        Json answer = Json::object();
        // Under the request's own id whenever it can be read, so that nobody waits for it in vain.
        std::optional<Json> id;
        if (line.is_object()) {
            auto found = line.find("id");
            if (found != line.end() && found->is_number()) id = *found;
        } else if (line.is_discarded()) {
            id = readable_id(repaired);
        }
        answer["id"] = id ? *id : Json(nullptr);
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
