// The unsaved work of every studio window, kept in files of their own in one folder, so that a window
// that ends without asking (a crash, a killed process, a power cut after the last write) loses
// nothing, two windows never write over each other's work, and a program of any length is kept
// (the page's local storage holds a few megabytes, shared by every window).
//
// Each window has an id and two files in the folder: ID.lock, which the window holds locked (flock)
// for as long as its process lives, and ID.json, its record: what the page writes (the document, its
// file, whether it was saved), kept as the page gave it, one JSON object. A window's lock is let go when its process
// ends, however it ends; the records of windows whose locks nobody holds are left over, and the next
// window to open the store claims them (takes their locks): no two windows claim the same record. A
// claimed record stays in its file until the window that claimed it removes it, so that a crash at
// any moment leaves it for the next start.
//
// A window also holds its document as the page last gave it, so that the page may give the changes
// since then instead of the whole document, which may be large: a draft is written half a second
// after the last change however long the program is (see DraftDocument).
//
// All methods may be called from any thread; they take turns.
#pragma once

#include <cstdint>
#include <filesystem>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "result.h"
#include "shell_ports.h"

namespace vexlor::studio {

// A record larger than this is refused (and the page says so): a program's text is far smaller, and
// the record crosses from the page as one string.
inline constexpr size_t kMaxDraftBytes = 64u << 20;
inline constexpr const char* kDraftTooLargeText = "the draft is larger than 64 MiB";
inline constexpr const char* kDraftsNotOpenText = "the drafts are not open yet (drafts_open)";
inline constexpr const char* kDraftBaseText = "the draft's document is not the one this window holds";

// One change of a document: the units from `from` to `to` (UTF-16 code units, as the page counts
// them, of the document before the changes) replaced by `insert`.
struct DraftChange {
    uint64_t from = 0;
    uint64_t to = 0;
    std::string insert;
};

// A document's id as JSON gives it: a positive integer; 0 for any other value.
inline uint64_t document_id(const Json& value) {
    if (value.is_number_unsigned()) return value.get<uint64_t>();
    return value.is_number_integer() && value.get<int64_t>() > 0 ? static_cast<uint64_t>(value.get<int64_t>()) : 0;
}

// The window's document as a save gives it: whole (`text`), or as `changes` to the one the window
// holds, whose id is `base` (changes in order, apart, all counted in that document). `id` names the
// document that results; 0: the save gives none, and the one held stays.
struct DraftDocument {
    uint64_t id = 0;
    std::optional<std::string> text;
    uint64_t base = 0;
    std::vector<DraftChange> changes;
};

class DraftStore {
public:
    explicit DraftStore(std::filesystem::path folder);
    // Lets go of this window's lock and of every claimed one; the files stay.
    ~DraftStore();
    DraftStore(const DraftStore&) = delete;
    DraftStore& operator=(const DraftStore&) = delete;

    // Opens this window's place (the first call makes its id and takes its lock) and claims the records
    // of windows that have ended. Answers {window: ID, drafts: [{id, record, own}]}: every record this
    // window holds, its own (own true: the page before a reload wrote it) and the claimed ones, oldest
    // file first. A claimed window without a record is cleared away at once; a record that is not
    // JSON is left where it is, unclaimed.
    Result<Json, std::string> open();

    // Replaces this window's record. `sequence` orders the calls as the page made them: a record older
    // than the last one written is dropped (calls answered on several threads may arrive out of
    // order). A write goes to a new file that then replaces the old one: a crash half-way leaves the
    // old record whole. `document`, when it gives one, becomes the document the window holds once the
    // record is written; a record whose text is {"document": ID} is written with that document's text
    // in its place. Refused, writing nothing, when the changes start from a document the window does
    // not hold or do not fit it (kDraftBaseText): the page then gives the document whole.
    Result<bool, std::string> save(uint64_t sequence, const Json& record, DraftDocument document = {});

    // Removes a record this window holds: its own (the lock stays), or a claimed one (its lock goes
    // too). False when this window holds no record of that id.
    Result<bool, std::string> remove(const std::string& id);

private:
    std::filesystem::path record_path(const std::string& id) const;
    std::filesystem::path lock_path(const std::string& id) const;
    Result<bool, std::string> open_own();
    void claim_ended_windows();

    const std::filesystem::path folder_;
    std::mutex mutex_;
    std::string own_;                     // empty until open
    int own_lock_ = -1;
    std::map<std::string, int> claimed_;  // id → its lock, held
    uint64_t last_sequence_ = 0;
    uint64_t held_id_ = 0;  // 0: none
    std::string held_;
    // Room kept from save to save: the next document made, and the record's bytes.
    std::string made_;
    std::string bytes_;
};

}  // namespace vexlor::studio
