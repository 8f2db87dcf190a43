// The windows' unsaved work through the back end's commands, as the page uses them: each window keeps
// its own record, a window that ends however it ends leaves its record to the next one, no two windows
// claim the same record, and nothing is cleared away that a window still holds.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iostream>
#include <memory>
#include <set>
#include <string>
#include <thread>

#include "drafts.h"
#include "studio_test_support.h"

namespace vexlor::studio {
namespace {

namespace fs = std::filesystem;
using testing::answer_of;
using testing::invoke;
using testing::RecordingSink;

class Drafts : public ::testing::Test {
protected:
    void SetUp() override { folder_ = testing::test_folder("vexlor-drafts-"); }
    void TearDown() override {
        // A small disk a test mounted there and did not take away (it failed on the way).
        ::umount2(folder_.c_str(), MNT_DETACH);
        fs::remove_all(folder_);
    }

    // A window's back end; destroying it is the end of its process, however it ends (a crash too:
    // the store writes nothing when it goes).
    std::unique_ptr<Studio> window() {
        StudioOptions options;
        options.drafts_folder = folder_;
        return std::make_unique<Studio>(std::make_shared<RecordingSink>(), std::move(options));
    }
    static Json open(Studio& studio) { return answer_of(studio, "drafts_open"); }
    static void save(Studio& studio, const std::string& text) {
        EXPECT_EQ(answer_of(studio, "draft_save", Json{{"record", {{"text", text}}}}), Json(true));
    }
    // The texts of the drafts an answer of drafts_open names, with "(own)" after a window's own.
    static std::multiset<std::string> texts(const Json& opened) {
        std::multiset<std::string> out;
        for (const Json& d : opened["drafts"]) out.insert(d["record"]["text"].get<std::string>() + (d["own"] ? " (own)" : ""));
        return out;
    }
    size_t files() const {
        return fs::exists(folder_) ? static_cast<size_t>(std::distance(fs::directory_iterator(folder_), fs::directory_iterator())) : 0;
    }

    fs::path folder_;
};

TEST_F(Drafts, EachWindowKeepsItsOwnAndTheNextStartFindsThemAll) {
    auto one = window();
    auto two = window();
    EXPECT_EQ(texts(open(*one)), std::multiset<std::string>{});
    EXPECT_EQ(texts(open(*two)), std::multiset<std::string>{});
    EXPECT_NE(open(*one)["window"], open(*two)["window"]);
    save(*one, "one's first");
    save(*one, "one's work");
    save(*two, "two's work");
    // A third window while both live: nothing of theirs is its.
    auto three = window();
    EXPECT_EQ(texts(open(*three)), std::multiset<std::string>{});
    // Both end (a crash of both): the next window to open claims both records, and one opened beside it
    // claims none of them.
    one.reset();
    two.reset();
    auto after = window();
    auto beside = window();
    const Json claimed = open(*after);
    EXPECT_EQ(texts(claimed), (std::multiset<std::string>{"one's work", "two's work"}));
    EXPECT_EQ(texts(open(*beside)), std::multiset<std::string>{});
    // Reopened (the page reloaded), the window holds the same, its own record now among them.
    save(*after, "after's work");
    EXPECT_EQ(texts(open(*after)), (std::multiset<std::string>{"one's work", "two's work", "after's work (own)"}));
    EXPECT_EQ(open(*after)["window"], claimed["window"]);
    // A claimed record stays until it is removed: the claiming window ending leaves it for the next.
    after.reset();
    auto later = window();
    EXPECT_EQ(texts(open(*later)), (std::multiset<std::string>{"one's work", "two's work", "after's work"}));
}

// Windows that start while another claims ended windows' records: each gets its own lock, in the
// folder under its own name, and keeps it (a lock the claimer found untaken would be cleared away).
TEST_F(Drafts, AWindowStartingWhileAnotherClaimsKeepsItsOwnLock) {
    DraftStore claimer(folder_);
    ASSERT_TRUE(claimer.open());
    std::atomic<bool> done{false};
    std::thread claiming([&] {
        while (!done) (void)claimer.open();
    });
    int failed = 0, lost = 0;
    for (int i = 0; i < 20000 && failed + lost < 5; ++i) {
        DraftStore starting(folder_);
        const Result<Json, std::string> opened = starting.open();
        if (!opened) {
            ++failed;
            ADD_FAILURE() << "the store did not open: " << opened.error();
            continue;
        }
        const fs::path lock = folder_ / ((*opened)["window"].get<std::string>() + ".lock");
        // Still there and held: another window cannot take it.
        const int fd = ::open(lock.c_str(), O_RDWR | O_CLOEXEC);
        if (fd < 0 || ::flock(fd, LOCK_EX | LOCK_NB) == 0) {
            ++lost;
            ADD_FAILURE() << "the window's lock is not in the folder, or not held: " << lock;
        }
        if (fd >= 0) ::close(fd);
    }
    done = true;
    claiming.join();
    EXPECT_EQ(failed, 0);
    EXPECT_EQ(lost, 0);
}

TEST_F(Drafts, RemovingTakesOnlyWhatTheWindowHolds) {
    auto ended = window();
    open(*ended);
    save(*ended, "left over");
    const std::string ended_id = open(*ended)["window"];
    ended.reset();
    // A window that ended without a record leaves only its lock, which the next start clears away.
    auto empty = window();
    open(*empty);
    empty.reset();

    auto live = window();
    auto other = window();
    const Json opened = open(*live);
    open(*other);
    ASSERT_EQ(opened["drafts"].size(), 1u);
    EXPECT_EQ(opened["drafts"][0]["id"], ended_id);
    EXPECT_EQ(files(), 4u);  // the left-over record and its lock, the locks of live and other
    EXPECT_EQ(answer_of(*other, "draft_remove", Json{{"id", ended_id}}), Json(false)) << "not other's to remove";
    EXPECT_EQ(answer_of(*live, "draft_remove", Json{{"id", ended_id}}), Json(true));
    EXPECT_EQ(files(), 2u);
    EXPECT_EQ(answer_of(*live, "draft_remove", Json{{"id", "not-a-window"}}), Json(false));
    // Its own record goes, its lock stays.
    save(*live, "mine");
    EXPECT_EQ(answer_of(*live, "draft_remove", Json{{"id", open(*live)["window"]}}), Json(true));
    EXPECT_EQ(texts(open(*live)), std::multiset<std::string>{});
    EXPECT_EQ(files(), 2u);
}

TEST_F(Drafts, ARecordOfAnyLengthIsKeptAndOnlyTheLatestCounts) {
    DraftStore store(folder_);
    ASSERT_TRUE(store.open().ok());
    // About four million characters: more than a page's local storage holds.
    const std::string program = std::string(4'000'000, 'x');
    ASSERT_TRUE(store.save(2, Json{{"text", program}}).value());
    // An earlier call answered late is dropped.
    EXPECT_FALSE(store.save(1, Json{{"text", "older"}}).value());
    EXPECT_EQ(store.open().value()["drafts"][0]["record"]["text"], program);
    EXPECT_EQ(store.save(3, Json{{"text", std::string(kMaxDraftBytes, 'x')}}).error(), kDraftTooLargeText);
    EXPECT_EQ(DraftStore(folder_ / "other").save(1, Json::object()).error(), kDraftsNotOpenText);
    // Arguments the page could get wrong.
    auto studio = window();
    EXPECT_EQ(invoke(*studio, "draft_save", Json{{"record", "text"}}).error,
              "invalid args `record` for command `draft_save`: expected an object");
    EXPECT_EQ(invoke(*studio, "draft_save", Json{{"record", Json::object()}}).error, kDraftsNotOpenText);
}

// The record in the window's own file, as bytes.
std::string record_bytes(const fs::path& folder) {
    for (const auto& entry : fs::directory_iterator(folder)) {
        if (entry.path().extension() != ".json") continue;
        std::ifstream in(entry.path(), std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }
    return {};
}

// The UTF-16 code units of a UTF-8 text, as the page counts places in it.
uint64_t units(std::string_view text) {
    uint64_t count = 0;
    for (const char c : text) {
        const auto byte = static_cast<unsigned char>(c);
        count += (byte & 0xC0) == 0x80 ? 0 : byte >= 0xF0 ? 2 : 1;
    }
    return count;
}

// A record whose text is the window's document (id), as the page gives it.
Json record_of_document(uint64_t id) { return Json{{"path", "/home/u/long.vx"}, {"name", "long.vx"}, {"text", {{"document", id}}}, {"dirty", true}}; }

// The window's document, given whole once and then as the changes typed since: each record written is
// the one the page would have written whole, byte for byte (a start reads it as before), whatever the
// characters and wherever the changes fall; changes that do not start from the document held, or do
// not fit it, write nothing.
TEST_F(Drafts, ADocumentGivenAsChangesIsWrittenAsTheRecordOfTheWholeDocument) {
    // Every control character, quotes and backslashes, Japanese (three bytes, one unit), an emoji
    // (four bytes, two units), and a line of a program.
    std::string all_ascii;
    for (int c = 1; c < 0x80; ++c) all_ascii.push_back(static_cast<char>(c));
    const std::string start = "say \"one\"\n" + all_ascii + "\n「日本語」😀と表示\r\nsay \"two\"\n";
    struct Case {
        const char* name;
        std::vector<DraftChange> changes;
        std::string expected;
    };
    const size_t emoji_at = start.find("😀");
    const uint64_t emoji_unit = units(start.substr(0, emoji_at));
    const Case cases[] = {
        {"a key at the end", {{units(start), units(start), "x"}}, start + "x"},
        {"a key at the start", {{0, 0, "# "}}, "# " + start},
        {"a word replaced", {{5, 8, "three"}}, "say \"three\"\n" + all_ascii + "\n「日本語」😀と表示\r\nsay \"two\"\n"},
        {"the emoji deleted", {{emoji_unit, emoji_unit + 2, ""}}, start.substr(0, emoji_at) + start.substr(emoji_at + 4)},
        {"after the emoji, and before it, in one save",
         {{emoji_unit, emoji_unit, "「"}, {emoji_unit + 2, emoji_unit + 2, "」"}},
         start.substr(0, emoji_at) + "「😀」" + start.substr(emoji_at + 4)},
        {"a line with a quote and a tab added after the first", {{10, 10, "say \"a\tb\"\n"}}, start.substr(0, 10) + "say \"a\tb\"\n" + start.substr(10)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        fs::remove_all(folder_);
        DraftStore store(folder_);
        ASSERT_TRUE(store.open().ok());
        ASSERT_TRUE(store.save(1, record_of_document(1), DraftDocument{1, start, 0, {}}).value());
        Json whole = record_of_document(1);
        whole["text"] = start;
        EXPECT_EQ(record_bytes(folder_), whole.dump());
        ASSERT_TRUE(store.save(2, record_of_document(2), DraftDocument{2, std::nullopt, 1, c.changes}).value());
        whole["text"] = c.expected;
        EXPECT_EQ(record_bytes(folder_), whole.dump());
        EXPECT_EQ(store.open().value()["drafts"][0]["record"]["text"], c.expected);
    }
    // What writes nothing: the record stays the one before.
    fs::remove_all(folder_);
    DraftStore store(folder_);
    ASSERT_TRUE(store.open().ok());
    EXPECT_EQ(store.save(1, record_of_document(1)).error(), kDraftBaseText) << "no document held yet";
    ASSERT_TRUE(store.save(2, record_of_document(1), DraftDocument{1, start, 0, {}}).value());
    const std::string written = record_bytes(folder_);
    const struct {
        const char* name;
        Json record;
        DraftDocument document;
    } refused[] = {
        {"changes to a document not held", record_of_document(3), {3, std::nullopt, 2, {{0, 0, "x"}}}},
        {"a change past the end", record_of_document(3), {3, std::nullopt, 1, {{500, 500, "x"}}}},
        {"a change inside the emoji", record_of_document(3), {3, std::nullopt, 1, {{emoji_unit + 1, emoji_unit + 1, "x"}}}},
        {"changes out of order", record_of_document(3), {3, std::nullopt, 1, {{5, 5, "x"}, {1, 1, "y"}}}},
        {"a text that is another document", record_of_document(4), {3, std::nullopt, 1, {{0, 0, "x"}}}},
    };
    for (const auto& r : refused) {
        SCOPED_TRACE(r.name);
        EXPECT_EQ(store.save(3, r.record, r.document).error(), kDraftBaseText);
        EXPECT_EQ(record_bytes(folder_), written);
    }
    // The document held is still the one written: changes to it are taken.
    EXPECT_TRUE(store.save(4, record_of_document(5), DraftDocument{5, std::nullopt, 1, {{0, 0, "# "}}}).value());
    EXPECT_EQ(store.open().value()["drafts"][0]["record"]["text"], "# " + start);
    // A saved file's record (its text null) keeps the document held, for the changes that come next.
    Json saved = record_of_document(0);
    saved["text"] = nullptr;
    EXPECT_TRUE(store.save(5, saved, DraftDocument{6, std::nullopt, 5, {{0, 2, ""}}}).value());
    EXPECT_EQ(store.open().value()["drafts"][0]["record"]["text"], nullptr);
    EXPECT_TRUE(store.save(6, record_of_document(7), DraftDocument{7, std::nullopt, 6, {{0, 0, "!"}}}).value());
    EXPECT_EQ(store.open().value()["drafts"][0]["record"]["text"], "!" + start);
}

// draft_save's `document` as the page sends it, and the shapes it never sends.
TEST_F(Drafts, TheDocumentOfADraftSaveIsWholeOrChanges) {
    auto studio = window();
    open(*studio);
    const Json record = {{"text", {{"document", 1}}}};
    EXPECT_EQ(answer_of(*studio, "draft_save", Json{{"record", record}, {"document", {{"id", 1}, {"text", "say 1\n"}}}}), Json(true));
    EXPECT_EQ(answer_of(*studio, "draft_save", Json{{"record", {{"text", {{"document", 2}}}}}, {"document", {{"id", 2}, {"base", 1}, {"changes", {{4, 5, "2"}}}}}}),
              Json(true));
    EXPECT_EQ(texts(open(*studio)), std::multiset<std::string>{"say 2\n (own)"});
    const std::string bad = "invalid args `document` for command `draft_save`: expected ";
    const struct {
        Json document;
        std::string error;
    } cases[] = {
        {"whole", bad + "an object with a positive id"},
        {{{"id", 0}, {"text", "x"}}, bad + "an object with a positive id"},
        {{{"id", 3}, {"text", 3}}, bad + "a text that is a string"},
        {{{"id", 3}, {"changes", Json::array()}}, bad + "a text, or a base and changes"},
        {{{"id", 3}, {"base", 2}, {"changes", {{-1, 0, "x"}}}}, bad + "changes of [from, to, insert]"},
        {{{"id", 3}, {"base", 2}, {"changes", {{0, 0}}}}, bad + "changes of [from, to, insert]"},
        {{{"id", 3}, {"base", 1}, {"changes", {{0, 0, "x"}}}}, kDraftBaseText},
    };
    for (const auto& c : cases) EXPECT_EQ(invoke(*studio, "draft_save", Json{{"record", {{"text", {{"document", 3}}}}}, {"document", c.document}}).error, c.error) << c.document.dump();
    EXPECT_EQ(texts(open(*studio)), std::multiset<std::string>{"say 2\n (own)"});
}

// A disk that is full or a file-size limit that is reached while a window writes its draft: the
// record written before stays whole, and the next start offers it.
TEST_F(Drafts, ASaveThatFailsPartwayLeavesTheRecordBeforeWholeAndOffered) {
    // The new record is larger than what is left, and the one before it larger than a page of the
    // disk: a record written in place would be cut inside its text.
    const std::string before(100'000, 'b');
    const std::string after(300'000, 'a');
    struct Case {
        const char* name;
        // Makes the next writes fail partway; what it gives back undoes that when it goes.
        std::function<std::shared_ptr<void>(const fs::path& folder)> fault;
    };
    const Case cases[] = {
        {"the file-size limit",
         [](const fs::path&) -> std::shared_ptr<void> {
             struct rlimit saved{};
             ::getrlimit(RLIMIT_FSIZE, &saved);
             struct rlimit limit = saved;
             limit.rlim_cur = 200'000;
             ::setrlimit(RLIMIT_FSIZE, &limit);
             return std::shared_ptr<void>(nullptr, [saved](void*) { ::setrlimit(RLIMIT_FSIZE, &saved); });
         }},
        {"a full disk",
         [](const fs::path& folder) -> std::shared_ptr<void> {
             // The rest of the disk taken up, as by other files.
             std::ofstream filler(folder / "filler", std::ios::binary);
             const std::string block(64 * 1024, 'f');
             while (filler.write(block.data(), block.size())) filler.flush();
             return nullptr;
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        fs::remove_all(folder_);
        fs::create_directories(folder_);
        // A disk of its own for the folder of drafts (only root may mount one; the test command runs as root).
        const bool small_disk = std::string(c.name) == "a full disk";
        if (small_disk && ::geteuid() != 0) {
            std::cout << "a full disk: left out, only root may mount one\n";
            continue;
        }
        if (small_disk && ::mount("tmpfs", folder_.c_str(), "tmpfs", 0, "size=512k") != 0) {
            ADD_FAILURE() << "cannot mount a small disk: " << std::strerror(errno);
            continue;
        }
        {
            DraftStore store(folder_);
            ASSERT_TRUE(store.open().ok());
            ASSERT_TRUE(store.save(1, Json{{"text", before}}).value());
            const std::shared_ptr<void> fault = c.fault(folder_);
            const Result<bool, std::string> failed = store.save(2, Json{{"text", after}});
            ASSERT_FALSE(failed.ok());
            EXPECT_EQ(failed.error(), c.name == std::string("a full disk") ? std::strerror(ENOSPC) : std::strerror(EFBIG));
        }
        // The same with the window's document held and given as changes: the write of the changed
        // document fails partway, and the document held stays the one last written.
        if (!small_disk) {
            DraftStore store(folder_ / "changes");
            ASSERT_TRUE(store.open().ok());
            ASSERT_TRUE(store.save(1, record_of_document(1), DraftDocument{1, before, 0, {}}).value());
            {
                const std::shared_ptr<void> fault = c.fault(folder_);
                const Result<bool, std::string> failed =
                    store.save(2, record_of_document(2), DraftDocument{2, std::nullopt, 1, {{0, before.size(), after}}});
                ASSERT_FALSE(failed.ok());
                EXPECT_EQ(failed.error(), std::strerror(EFBIG));
            }
            EXPECT_TRUE(store.open().value()["drafts"][0]["record"]["text"] == before);
            EXPECT_EQ(store.save(3, record_of_document(3), DraftDocument{3, std::nullopt, 2, {{0, 0, "x"}}}).error(), kDraftBaseText);
            EXPECT_TRUE(store.save(4, record_of_document(3), DraftDocument{3, std::nullopt, 1, {{0, 0, "x"}}}).value());
            EXPECT_TRUE(store.open().value()["drafts"][0]["record"]["text"] == "x" + before);
            fs::remove_all(folder_ / "changes");
        }
        fs::remove(folder_ / "filler");
        const Json opened = DraftStore(folder_).open().value();
        EXPECT_EQ(opened["drafts"].size(), 1u) << "the record written before is not offered";
        if (opened["drafts"].size() == 1) {
            EXPECT_TRUE(opened["drafts"][0]["record"]["text"] == before);
        }
        // Nothing is left of the failed write.
        size_t records = 0;
        for (const auto& entry : fs::directory_iterator(folder_)) records += entry.path().extension() == ".json" ? 1 : 0;
        EXPECT_EQ(records, 1u);
        EXPECT_EQ(files(), 3u);  // the record and its lock, and the lock of the window that opened it
        if (small_disk) ::umount(folder_.c_str());
    }
}

TEST_F(Drafts, ARecordThatIsNotJsonIsLeftAlone) {
    {
        DraftStore store(folder_);
        ASSERT_TRUE(store.open().ok());
        ASSERT_TRUE(store.save(1, Json{{"text", "whole"}}).value());
    }
    fs::path record;
    for (const auto& entry : fs::directory_iterator(folder_))
        if (entry.path().extension() == ".json") record = entry.path();
    std::ofstream(record, std::ios::binary) << "{\"text\": \"cut";
    DraftStore store(folder_);
    EXPECT_EQ(store.open().value()["drafts"].size(), 0u);
    EXPECT_TRUE(fs::exists(record));
}

}  // namespace
}  // namespace vexlor::studio
