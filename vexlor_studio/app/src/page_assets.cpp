/*
 * Serves the page embedded in the program. The generated table is turned once into views over the
 * blob, and a request path is looked up by binary search in that path-sorted table. The file is
 * brotli-decoded to its recorded size, and its Content-Type comes from its extension.
 */
#include "page_assets.h"

#include <brotli/decode.h>

#include <algorithm>
#include <array>
#include <utility>
#include <vector>

extern "C" const unsigned char vexlor_page_blob[];

namespace vexlor::studio {

// Generated next to the blob by embed_page.
extern const EmbeddedFile kEmbeddedPageFiles[];
extern const size_t kEmbeddedPageFileCount;

std::span<const PageFile> page_files() {
    // Built on the first call and kept; the views point into the blob and the table's strings,
    // which last as long as the program.
    static const std::vector<PageFile> files = [] {
        std::vector<PageFile> out;
        const char* blob = reinterpret_cast<const char*>(vexlor_page_blob);
        for (size_t i = 0; i < kEmbeddedPageFileCount; ++i) {
            const EmbeddedFile& row = kEmbeddedPageFiles[i];
            out.push_back({row.path, std::string_view(blob + row.offset, row.compressed_size), row.size});
        }
        return out;
    }();
    return files;
}

const PageFile* find_page_file(std::string_view request_path) {
    // Cut at the first '?' or '#': "/app.js?v=2" looks up "/app.js", and "?x" becomes empty and so
    // "/index.html".
    request_path = request_path.substr(0, request_path.find_first_of("?#"));
    if (request_path.empty() || request_path == "/") request_path = "/index.html";
    const auto files = page_files();
    // lower_bound needs the rows in byte order of path, as page_files gives them; only an exact
    // match is returned.
    const auto it = std::lower_bound(files.begin(), files.end(), request_path,
                                     [](const PageFile& f, std::string_view p) { return f.path < p; });
    return it != files.end() && it->path == request_path ? &*it : nullptr;
}

std::optional<std::string> decompress(const PageFile& file) {
    std::string out(file.size, '\0');
    size_t out_size = out.size();
    // The buffer holds exactly the recorded size: longer output makes the decoder fail, and
    // shorter output is caught by the size check below.
    const auto result = BrotliDecoderDecompress(file.compressed.size(),
                                                reinterpret_cast<const uint8_t*>(file.compressed.data()),
                                                &out_size, reinterpret_cast<uint8_t*>(out.data()));
    if (result != BROTLI_DECODER_RESULT_SUCCESS || out_size != file.size) return std::nullopt;
    return out;
}

std::string_view content_type_for(std::string_view path) {
    static constexpr std::array<std::pair<std::string_view, std::string_view>, 12> kTypes{{
        {".html", "text/html; charset=utf-8"},
        {".js", "text/javascript; charset=utf-8"},
        {".mjs", "text/javascript; charset=utf-8"},
        {".css", "text/css; charset=utf-8"},
        {".json", "application/json"},
        {".map", "application/json"},
        {".svg", "image/svg+xml"},
        {".png", "image/png"},
        {".ico", "image/x-icon"},
        {".woff2", "font/woff2"},
        {".txt", "text/plain; charset=utf-8"},
        {".wasm", "application/wasm"},
    }};
    const size_t slash = path.rfind('/');
    const size_t dot = path.rfind('.');
    // Only a dot after the last slash starts an extension: "/a.b/c" has none, and "/a.tar.gz" has
    // ".gz", which maps to application/octet-stream.
    if (dot != std::string_view::npos && (slash == std::string_view::npos || dot > slash)) {
        const std::string_view ext = path.substr(dot);
        for (const auto& [known, type] : kTypes) {
            // Upper-case ASCII letters of the path are lowered before being compared with the
            // lower-case table, so "/X.PNG" is served as image/png.
            if (std::equal(ext.begin(), ext.end(), known.begin(), known.end(),
                           [](char a, char b) { return (a >= 'A' && a <= 'Z' ? a + 32 : a) == b; }))
                return type;
        }
    }
    return "application/octet-stream";
}

}  // namespace vexlor::studio
