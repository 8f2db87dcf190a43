// The recent files of every window in one list: each change is made on the list as kept at that
// moment, so that what other windows opened meanwhile stays in it.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "recent.h"
#include "studio_test_support.h"

namespace vexlor::studio {
namespace {

namespace fs = std::filesystem;
using testing::answer_of;

class Recent : public ::testing::Test {
protected:
    void SetUp() override { folder_ = testing::test_folder("vexlor-recent-"); }
    void TearDown() override { fs::remove_all(folder_); }

    // A window's back end: a process of its own, each with the list's one file.
    std::unique_ptr<Studio> window() {
        StudioOptions options;
        options.drafts_folder = folder_ / "drafts";
        options.recent_file = folder_ / "recent.json";
        return std::make_unique<Studio>(std::make_shared<testing::RecordingSink>(), std::move(options));
    }
    static Json opened(Studio& studio, const std::string& path) { return answer_of(studio, "recent_files", Json{{"add", {path}}}); }

    fs::path folder_;
};

TEST_F(Recent, ThreeWindowsKeepWhatEachOpenedNewestFirst) {
    auto one = window();
    auto two = window();
    auto three = window();
    // Each window starts (reads the list, with what its page kept before: none), then opens a file.
    for (auto* w : {one.get(), two.get(), three.get()}) EXPECT_EQ(answer_of(*w, "recent_files", Json{{"known", Json::array()}}), Json::array());
    EXPECT_EQ(opened(*one, "/f/a.vx"), Json({"/f/a.vx"}));
    EXPECT_EQ(opened(*two, "/f/b.vx"), Json({"/f/b.vx", "/f/a.vx"}));
    EXPECT_EQ(opened(*three, "/f/c.vx"), Json({"/f/c.vx", "/f/b.vx", "/f/a.vx"}));
    // The first window opens a.vx again: first now, nothing lost of the others'.
    EXPECT_EQ(opened(*one, "/f/a.vx"), Json({"/f/a.vx", "/f/c.vx", "/f/b.vx"}));
    // A file that cannot be read any more leaves the list.
    EXPECT_EQ(answer_of(*two, "recent_files", Json{{"forget", {"/f/c.vx"}}}), Json({"/f/a.vx", "/f/b.vx"}));
    // All end; the next start finds the union.
    one.reset();
    two.reset();
    three.reset();
    EXPECT_EQ(answer_of(*window(), "recent_files"), Json({"/f/a.vx", "/f/b.vx"}));
}

TEST_F(Recent, TheListKeepsEightPathsOnceEachAndWhatAnOlderStudioKeptUntilOneIsKept) {
    auto w = window();
    // Nothing kept yet: what the page kept before is taken, after what is added.
    EXPECT_EQ(answer_of(*w, "recent_files", Json{{"add", {"/n.vx"}}, {"known", {"/o1.vx", "/n.vx", "/o2.vx"}}}),
              Json({"/n.vx", "/o1.vx", "/o2.vx"}));
    // Kept now: another page's older list is not taken (it would bring back what was forgotten).
    EXPECT_EQ(answer_of(*w, "recent_files", Json{{"forget", {"/o2.vx"}}}), Json({"/n.vx", "/o1.vx"}));
    EXPECT_EQ(answer_of(*w, "recent_files", Json{{"known", {"/o2.vx"}}}), Json({"/n.vx", "/o1.vx"}));
    for (int i = 1; i <= 10; ++i) opened(*w, "/" + std::to_string(i) + ".vx");
    EXPECT_EQ(answer_of(*w, "recent_files"), Json({"/10.vx", "/9.vx", "/8.vx", "/7.vx", "/6.vx", "/5.vx", "/4.vx", "/3.vx"}));
    // A list that is not a list counts as none.
    std::ofstream(folder_ / "recent.json", std::ios::binary) << "[\"/cut";
    EXPECT_EQ(opened(*w, "/a.vx"), Json({"/a.vx"}));
    // Arguments the page could get wrong.
    EXPECT_EQ(testing::invoke(*w, "recent_files", Json{{"add", "/a.vx"}}).error,
              "invalid args `add` for command `recent_files`: invalid type: string \"/a.vx\", expected a sequence of strings");
    EXPECT_EQ(testing::invoke(*w, "recent_files", Json{{"forget", {1}}}).error,
              "invalid args `forget` for command `recent_files`: invalid type: integer `1`, expected a string");
}

TEST_F(Recent, WindowsThatOpenFilesAtTheSameTimeLoseNoneOfThem) {
    auto first = window();
    answer_of(*first, "recent_files");
    std::vector<std::unique_ptr<Studio>> windows;
    for (int i = 0; i < 4; ++i) windows.push_back(window());
    for (int round = 0; round < 50; ++round) {
        std::vector<std::thread> threads;
        for (size_t i = 0; i < windows.size(); ++i)
            threads.emplace_back([&, i] { opened(*windows[i], "/" + std::to_string(round) + "-" + std::to_string(i) + ".vx"); });
        for (auto& t : threads) t.join();
        const Json list = answer_of(*first, "recent_files");
        for (size_t i = 0; i < windows.size(); ++i) {
            const std::string path = "/" + std::to_string(round) + "-" + std::to_string(i) + ".vx";
            ASSERT_NE(std::find(list.begin(), list.end(), Json(path)), list.end()) << "round " << round << ": " << path << " lost; " << list.dump();
        }
    }
}

}  // namespace
}  // namespace vexlor::studio
