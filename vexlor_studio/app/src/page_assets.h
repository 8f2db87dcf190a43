// The studio's page, embedded in the program at build time: every file of the built page folder,
// brotli-compressed, found by its path and decompressed when it is served.
#pragma once

#include <cstddef>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace vexlor::studio {

// One row of the generated table (tools/embed_page.cpp): where the file's compressed bytes lie in the
// embedded blob and how long the file is once decompressed.
struct EmbeddedFile {
    const char* path;  // "/index.html", "/app.js": "/" and the path inside the page folder
    size_t offset;
    size_t compressed_size;
    size_t size;
};

// What the page's files are, as the scheme handler serves them.
struct PageFile {
    std::string_view path;
    std::string_view compressed;  // brotli
    size_t size = 0;
};

// The embedded page, sorted by path.
std::span<const PageFile> page_files();

// The file a request path names: exactly a path of the table, "/" meaning "/index.html". A query or a
// fragment is not part of the path. Nothing else matches (no folders, no "..", no case folding).
const PageFile* find_page_file(std::string_view request_path);

// The file's bytes; nothing when the stored bytes do not decompress to the recorded size (a broken
// build, never the page's doing).
std::optional<std::string> decompress(const PageFile& file);

// The Content-Type a file is served with, chosen by the extension of its path.
std::string_view content_type_for(std::string_view path);

}  // namespace vexlor::studio
