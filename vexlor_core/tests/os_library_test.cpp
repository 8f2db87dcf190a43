/*
 * Tests for LazyLibrary. The tests expect each LazyLibrary to run its binder once, however many
 * threads call get() at the same time, and to keep a single Result for every later get(). That
 * Result holds the bound StrlenApi, or an error text. The text starts with the library's
 * description and names the library file or the symbol that could not be found.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "os/library.h"

using namespace vexlor;
using namespace vexlor::os;

namespace {

struct StrlenApi {
    decltype(&std::strlen) strlen_fn = nullptr;
    decltype(&std::strlen) other_fn = nullptr;
};

// Counts bind_strlen calls for the whole process. The first test expects exactly 1, so no earlier
// LazyLibrary may have used bind_strlen.
std::atomic<int> g_binds{0};

StrlenApi bind_strlen(LibraryFunctions& functions) {
    g_binds.fetch_add(1);
    StrlenApi api;
    functions.bind(api.strlen_fn, "strlen");
    return api;
}

// Binds an impossible symbol before strlen, so the failure must name that symbol even though the
// library itself loads.
StrlenApi bind_with_missing_function(LibraryFunctions& functions) {
    StrlenApi api;
    functions.bind(api.other_fn, "vexlor_no_such_function");
    functions.bind(api.strlen_fn, "strlen");
    return api;
}

}  // namespace

TEST(HostLibrary, FunctionsAreBoundOnceForEveryThread) {
    LazyLibrary<StrlenApi> library("libc.so.6", "the C library", bind_strlen);
    std::vector<const Result<StrlenApi, std::string>*> seen(8, nullptr);
    std::vector<std::thread> threads;
    for (size_t i = 0; i < seen.size(); ++i) threads.emplace_back([&, i] { seen[i] = &library.get(); });
    for (std::thread& t : threads) t.join();
    EXPECT_EQ(g_binds.load(), 1);
    // Compares addresses, not contents: every thread must be handed the same stored Result.
    for (const auto* answer : seen) EXPECT_EQ(answer, seen.front());
    ASSERT_TRUE(library.get().ok()) << library.get().error();
    EXPECT_EQ(library.get()->strlen_fn("four"), 4u);
}

TEST(HostLibrary, WhatCannotBeLoadedIsSaidAndNamed) {
    struct Row {
        const char* soname;
        StrlenApi (*binder)(LibraryFunctions&);
        std::string starts;   // the failure text begins with this
        std::string names;    // and names the missing piece
    };
    const Row rows[] = {
        {"libvexlor-missing.so.9", bind_strlen, "the test library could not be loaded (", "libvexlor-missing.so.9"},
        {"libc.so.6", bind_with_missing_function, "the test library could not be loaded (", "vexlor_no_such_function"},
    };
    for (const Row& row : rows) {
        LazyLibrary<StrlenApi> library(row.soname, "the test library", row.binder);
        const Result<StrlenApi, std::string>& answer = library.get();
        ASSERT_FALSE(answer.ok()) << row.soname;
        // rfind from position 0 matches only at the start, making this a prefix check.
        EXPECT_EQ(answer.error().rfind(row.starts, 0), 0u) << answer.error();
        EXPECT_NE(answer.error().find(row.names), std::string::npos) << answer.error();
        EXPECT_EQ(answer.error().back(), ')') << answer.error();
        // Asked again, the same answer: nothing is retried half way.
        EXPECT_EQ(&library.get(), &answer);
    }
}
