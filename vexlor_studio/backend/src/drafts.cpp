#include "drafts.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fstream>
#include <random>
#include <sstream>
#include <vector>

#include "replace_file.h"

namespace vexlor::studio {
namespace {

namespace fs = std::filesystem;

Err<std::string> os_error(int code) { return err(std::string(std::strerror(code))); }

// A new window's id: 16 hexadecimal digits, unlike any other window's of this folder.
std::string new_id() {
    std::random_device random;
    const uint64_t value = (uint64_t{random()} << 32) ^ random();
    static constexpr char kDigits[] = "0123456789abcdef";
    std::string id(16, '0');
    for (int i = 0; i < 16; ++i) id[static_cast<size_t>(i)] = kDigits[(value >> (4 * i)) & 0xf];
    return id;
}

// Whether `name` is a window's id as new_id makes them (a file of another name is no one's).
bool is_id(const std::string& name) {
    return name.size() == 16 && std::all_of(name.begin(), name.end(), [](char c) {
               return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f');
           });
}

// The lock at `path`, taken without waiting; -1 when another holds it or it cannot be opened.
int try_lock(const fs::path& path, int flags) {
    const int fd = ::open(path.c_str(), O_RDWR | O_CLOEXEC | O_NOFOLLOW | flags, 0600);
    if (fd < 0) return -1;
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        ::close(fd);
        return -1;
    }
    return fd;
}

// The byte of `text` that starts the unit `units` after the one at byte `at` (UTF-16 code units: a
// character beyond U+FFFF counts two); nothing when the text ends before it or it falls inside a
// character. `text` is UTF-8.
std::optional<size_t> after_units(std::string_view text, size_t at, uint64_t units) {
    while (units > 0) {
        if (at >= text.size()) return std::nullopt;
        const auto lead = static_cast<unsigned char>(text[at]);
        const size_t bytes = lead < 0x80 ? 1 : lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : 4;
        const uint64_t counted = bytes == 4 ? 2 : 1;
        if (counted > units) return std::nullopt;
        at += bytes;
        units -= counted;
    }
    return at <= text.size() ? std::optional<size_t>(at) : std::nullopt;
}

// `text` with `changes` made (in order, apart, counted in `text`), into `out`; false when they do not
// fit it.
bool with_changes(std::string_view text, const std::vector<DraftChange>& changes, std::string& out) {
    out.clear();
    size_t byte = 0;
    uint64_t unit = 0;
    for (const DraftChange& change : changes) {
        if (change.from < unit || change.to < change.from) return false;
        const std::optional<size_t> from = after_units(text, byte, change.from - unit);
        if (!from) return false;
        const std::optional<size_t> to = after_units(text, *from, change.to - change.from);
        if (!to) return false;
        out.append(text.substr(byte, *from - byte));
        out.append(change.insert);
        byte = *to;
        unit = change.to;
    }
    out.append(text.substr(byte));
    return true;
}

// Appends `text` (UTF-8) as a JSON string, written as the JSON library writes it: a quote, a
// backslash and the control characters escaped (\b \f \n \r \t, the others \u00xx), the rest as it
// is. A document of millions of characters is mostly runs to copy.
void append_json_string(std::string& out, std::string_view text) {
    static constexpr char kHex[] = "0123456789abcdef";
    out.push_back('"');
    size_t run = 0;
    for (size_t i = 0; i < text.size(); ++i) {
        const auto c = static_cast<unsigned char>(text[i]);
        if (c >= 0x20 && c != '"' && c != '\\') continue;
        out.append(text.substr(run, i - run));
        run = i + 1;
        switch (c) {
        case '"': out += "\\\""; break;
        case '\\': out += "\\\\"; break;
        case '\b': out += "\\b"; break;
        case '\f': out += "\\f"; break;
        case '\n': out += "\\n"; break;
        case '\r': out += "\\r"; break;
        case '\t': out += "\\t"; break;
        default:
            out += "\\u00";
            out.push_back(kHex[c >> 4]);
            out.push_back(kHex[c & 0xf]);
        }
    }
    out.append(text.substr(run));
    out.push_back('"');
}

// The record in `path` as JSON; nothing when it is missing or not JSON.
std::optional<Json> read_record(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return std::nullopt;
    std::stringstream bytes;
    bytes << in.rdbuf();
    Json record = Json::parse(bytes.str(), nullptr, false);
    if (record.is_discarded()) return std::nullopt;
    return record;
}

}  // namespace

DraftStore::DraftStore(fs::path folder) : folder_(std::move(folder)) {}

DraftStore::~DraftStore() {
    for (const auto& [id, fd] : claimed_) ::close(fd);
    if (own_lock_ >= 0) ::close(own_lock_);
}

fs::path DraftStore::record_path(const std::string& id) const { return folder_ / (id + ".json"); }
fs::path DraftStore::lock_path(const std::string& id) const { return folder_ / (id + ".lock"); }

Result<bool, std::string> DraftStore::open_own() {
    if (!own_.empty()) return true;
    std::error_code error;
    fs::create_directories(folder_, error);
    if (error) return err(error.message());
    ::chmod(folder_.c_str(), 0700);
    // The lock is made and taken under a name no other window looks at, and only then given its own
    // name: a window claiming ended windows' records never finds it there untaken (it would take it as
    // an ended window's lock without a record and clear it away, leaving this window's lock on a file
    // no longer in the folder). Where the folder's file system has no links, it is made in place, and
    // a lock taken by another window between the two steps counts as a name in use.
    for (int attempt = 0; attempt < 16; ++attempt) {
        const std::string id = new_id();
        const fs::path making = folder_ / (id + ".new");
        const int fd = try_lock(making, O_CREAT | O_EXCL);
        if (fd < 0) {
            if (errno == EEXIST) continue;
            return os_error(errno);
        }
        const int linked = ::link(making.c_str(), lock_path(id).c_str()) == 0 ? 0 : errno;
        ::unlink(making.c_str());
        if (linked == 0) {
            own_ = id;
            own_lock_ = fd;
            return true;
        }
        ::close(fd);
        if (linked == EEXIST) continue;
        const int in_place = try_lock(lock_path(id), O_CREAT | O_EXCL);
        if (in_place >= 0) {
            own_ = id;
            own_lock_ = in_place;
            return true;
        }
        if (errno != EEXIST && errno != EWOULDBLOCK) return os_error(errno);
    }
    return os_error(EEXIST);
}

void DraftStore::claim_ended_windows() {
    std::error_code error;
    for (const auto& entry : fs::directory_iterator(folder_, error)) {
        const fs::path& path = entry.path();
        if (path.extension() != ".lock") continue;
        const std::string id = path.stem().string();
        if (!is_id(id) || id == own_ || claimed_.contains(id)) continue;
        const int fd = try_lock(path, 0);
        if (fd < 0) continue;  // its window lives (or another window claimed it first)
        // The window ended. Its lock may have been cleared away meanwhile by the window that held it:
        // then the lock taken is on a file no longer in the folder, and nothing is left to claim.
        struct stat held{}, named{};
        if (::fstat(fd, &held) != 0 || ::stat(path.c_str(), &named) != 0 || held.st_ino != named.st_ino) {
            ::close(fd);
            continue;
        }
        const fs::path record = record_path(id);
        if (!fs::exists(record, error)) {
            fs::remove(path, error);
            ::close(fd);
            continue;
        }
        if (!read_record(record)) {
            ::close(fd);
            continue;
        }
        claimed_.emplace(id, fd);
    }
}

Result<Json, std::string> DraftStore::open() {
    std::lock_guard lock(mutex_);
    if (auto opened = open_own(); !opened) return err(std::move(opened.error()));
    claim_ended_windows();

    struct Found {
        std::string id;
        Json record;
        bool own;
        fs::file_time_type time;
    };
    std::vector<Found> found;
    std::vector<std::string> ids;
    ids.push_back(own_);
    for (const auto& [id, fd] : claimed_) ids.push_back(id);
    for (const std::string& id : ids) {
        std::optional<Json> record = read_record(record_path(id));
        if (!record) continue;
        std::error_code error;
        found.push_back({id, std::move(*record), id == own_, fs::last_write_time(record_path(id), error)});
    }
    std::stable_sort(found.begin(), found.end(), [](const Found& a, const Found& b) { return a.time < b.time; });
    Json drafts = Json::array();
    for (Found& f : found) drafts.push_back(Json{{"id", f.id}, {"record", std::move(f.record)}, {"own", f.own}});
    return Json{{"window", own_}, {"drafts", std::move(drafts)}};
}

Result<bool, std::string> DraftStore::save(uint64_t sequence, const Json& record, DraftDocument document) {
    if (!record.is_object()) return err(std::string("a draft is a JSON object"));
    std::lock_guard lock(mutex_);
    if (own_.empty()) return err(std::string(kDraftsNotOpenText));
    if (sequence < last_sequence_) return false;

    // The document this save leaves the window holding, made in the room of the one before last: a
    // document of tens of megabytes is made at every pause in typing, and new room for it costs more
    // than the copy (its pages are handed out by the system one by one).
    const bool given = document.id != 0;
    if (given && document.text) {
        std::swap(made_, *document.text);
    } else if (given) {
        if (held_id_ == 0 || document.base != held_id_ || !with_changes(held_, document.changes, made_))
            return err(std::string(kDraftBaseText));
    }
    const uint64_t id = given ? document.id : held_id_;
    const std::string& text = given ? made_ : held_;

    // The record's members in the page's order; a text that is the document, in its place.
    std::string& bytes = bytes_;
    bytes.clear();
    bytes.push_back('{');
    for (const auto& [key, value] : record.items()) {
        if (bytes.size() > 1) bytes.push_back(',');
        append_json_string(bytes, key);
        bytes.push_back(':');
        if (key == "text" && value.is_object()) {
            const auto named = value.find("document");
            if (id == 0 || named == value.end() || document_id(*named) != id) return err(std::string(kDraftBaseText));
            append_json_string(bytes, text);
        } else {
            bytes += value.dump();
        }
        if (bytes.size() > kMaxDraftBytes) return err(std::string(kDraftTooLargeText));
    }
    bytes.push_back('}');
    last_sequence_ = sequence;

    // A crash or a full disk half-way leaves the record before it whole. A draft is written again
    // half a second after every pause in typing.
    Result<bool, std::string> written = replace_file(record_path(own_).string(), bytes, 0600);
    if (written.ok() && given) {
        std::swap(held_, made_);
        held_id_ = id;
    }
    return written;
}

Result<bool, std::string> DraftStore::remove(const std::string& id) {
    std::lock_guard lock(mutex_);
    std::error_code error;
    if (!own_.empty() && id == own_) {
        fs::remove(record_path(id), error);
        if (error) return err(error.message());
        return true;
    }
    const auto held = claimed_.find(id);
    if (held == claimed_.end()) return false;
    // The record first: a crash between the two leaves a lock without a record, which the next
    // window clears away, and never a record that nobody would claim.
    fs::remove(record_path(id), error);
    if (error) return err(error.message());
    fs::remove(lock_path(id), error);
    ::close(held->second);
    claimed_.erase(held);
    return true;
}

}  // namespace vexlor::studio
