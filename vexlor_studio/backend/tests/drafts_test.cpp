// The windows' unsaved work through the back end's commands, as the page uses them: each window keeps
// its own record, a window that ends however it ends leaves its record to the next one, no two windows
// claim the same record, and nothing is cleared away that a window still holds.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <unistd.h>

#include <atomic>
#include <filesystem>
#include <fstream>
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
    void SetUp() override {
        folder_ = fs::temp_directory_path() / ("vexlor-drafts-" + std::to_string(::getpid()) + "-" +
                                               ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(folder_);
    }
    void TearDown() override { fs::remove_all(folder_); }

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
