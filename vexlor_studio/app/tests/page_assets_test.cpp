/*
 * Checks the page's embedded files: each stored copy decompresses to its recorded size, and every
 * local reference in the index resolves to an embedded file. It also checks that request paths are
 * looked up by exact match after a few normalisations, that damaged stored bytes give no value,
 * and that content types follow the extension. find_page_file gives a pointer into the table or
 * nullptr, and decompress gives an optional that is empty on any mismatch.
 */
#include "page_assets.h"

#include <gtest/gtest.h>

#include <regex>

namespace vexlor::studio {
namespace {

TEST(PageAssets, EveryEmbeddedFileDecompressesToItsRecordedSize) {
    ASSERT_FALSE(page_files().empty());
    for (const PageFile& file : page_files()) {
        const auto bytes = decompress(file);
        ASSERT_TRUE(bytes.has_value()) << file.path;
        EXPECT_EQ(bytes->size(), file.size) << file.path;
        // Stored bytes may exceed the original by at most 15, so a file that does not compress
        // costs little; for example, a 100-byte file may be stored in up to 115 bytes.
        EXPECT_LT(file.compressed.size(), file.size + 16) << file.path;
    }
}

// The index refers to its script, style sheet and icon by paths that the table holds.
TEST(PageAssets, EveryLocalReferenceOfTheIndexIsEmbedded) {
    const PageFile* index = find_page_file("/index.html");
    ASSERT_NE(index, nullptr);
    const std::string html = decompress(*index).value();
    EXPECT_NE(html.find("<div id=\"app\""), std::string::npos);
    // Captures the double-quoted value of each src= or href= attribute; single-quoted or unquoted
    // attributes are not matched.
    const std::regex reference(R"re((?:src|href)="([^"]+)")re");
    int references = 0;
    for (std::sregex_iterator it(html.begin(), html.end(), reference), end; it != end; ++it) {
        std::string target = (*it)[1];
        if (target.find("://") != std::string::npos || target.starts_with("data:")) {
            ADD_FAILURE() << "the page refers to something outside it: " << target;
            continue;
        }
        // A relative reference such as "app.js" is looked up as "/app.js", because every table
        // path in these cases begins with a slash.
        if (!target.starts_with("/")) target = "/" + target;
        EXPECT_NE(find_page_file(target), nullptr) << target;
        ++references;
    }
    EXPECT_GE(references, 2);  // at least the script and the style sheet
}

TEST(PageAssets, RequestPathsMatchExactly) {
    struct Case {
        const char* request;
        const char* found;  // nullptr: nothing
    };
    // Only "" or "/" maps to the index, and a query or fragment is dropped first. Any other path
    // must equal a table entry byte for byte, with no case folding, dot-segment resolution, slash
    // collapsing or percent decoding.
    const Case cases[] = {
        {"/index.html", "/index.html"},
        {"/", "/index.html"},
        {"", "/index.html"},
        {"/index.html?reload=1#top", "/index.html"},
        {"/?x", "/index.html"},
        {"/INDEX.HTML", nullptr},
        {"index.html", nullptr},
        {"/../index.html", nullptr},
        {"/./index.html", nullptr},
        {"/index.html/", nullptr},
        {"//index.html", nullptr},
        {"/index.html%00", nullptr},
        {"/no-such-file.js", nullptr},
    };
    for (const auto& c : cases) {
        const PageFile* file = find_page_file(c.request);
        if (!c.found) {
            EXPECT_EQ(file, nullptr) << c.request;
        } else {
            ASSERT_NE(file, nullptr) << c.request;
            EXPECT_EQ(file->path, c.found) << c.request;
        }
    }
}

TEST(PageAssets, BrokenStoredBytesGiveNothing) {
    const PageFile* index = find_page_file("/index.html");
    ASSERT_NE(index, nullptr);
    const struct {
        const char* name;
        PageFile file;
    } cases[] = {
        {"not brotli", {"/x", "this is not brotli", 10}},
        {"cut short", {"/x", index->compressed.substr(0, index->compressed.size() / 2), index->size}},
        {"size recorded too small", {"/x", index->compressed, index->size - 1}},
        {"size recorded too large", {"/x", index->compressed, index->size + 1}},
    };
    // The recorded size must match the decompressed length exactly, so one byte too few or too
    // many is refused, as are truncated and non-Brotli input.
    for (const auto& c : cases) EXPECT_FALSE(decompress(c.file).has_value()) << c.name;
}

TEST(PageAssets, ContentTypesFollowTheExtension) {
    const struct {
        const char* path;
        const char* type;
    } cases[] = {
        {"/index.html", "text/html; charset=utf-8"},
        {"/assets/app-1a2b.js", "text/javascript; charset=utf-8"},
        {"/APP.JS", "text/javascript; charset=utf-8"},
        {"/app.css", "text/css; charset=utf-8"},
        {"/favicon.svg", "image/svg+xml"},
        {"/icon.png", "image/png"},
        {"/font.woff2", "font/woff2"},
        {"/app.js.map", "application/json"},
        {"/README", "application/octet-stream"},
        {"/assets.js/README", "application/octet-stream"},
        {"/.js", "text/javascript; charset=utf-8"},
        {"/app.exe", "application/octet-stream"},
    };
    // Only the last extension of the final path component counts, compared without case:
    // "/app.js.map" is JSON, "/assets.js/README" has no extension, and "/.js" still counts as
    // JavaScript.
    for (const auto& c : cases) EXPECT_EQ(content_type_for(c.path), c.type) << c.path;
}

}  // namespace
}  // namespace vexlor::studio
