// Serves a folder of web pages on http://localhost:PORT for one run of a command, so that golden
// programs can fetch pages without reaching beyond this machine.
//
//   with_site SITE_FOLDER INPUT_FILE COMMAND [ARGUMENTS...]
//
// The command's standard input is the site's address and a line feed, then INPUT_FILE. What it writes
// on standard output and standard error is passed on with every "http://localhost:PORT" in it written
// as "http://site", so that runs on different ports compare equal; the exit status is the command's.
//
// The site: "/go/REST" is a redirect (302) to "/REST"; any other path names a file of the folder (its
// type by its extension); "PATH" served from the file "PATH.gz" comes gzip-compressed; anything else
// is 404.
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <iterator>
#include <string>
#include <vector>

#include "web_test_server.h"

namespace fs = std::filesystem;
using vexlor::test::LocalHttpServer;

extern char** environ;

namespace {

std::string read_all(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

std::string content_type(const fs::path& file) {
    const std::string ext = file.extension().string();
    if (ext == ".html") return "Content-Type: text/html; charset=utf-8\r\n";
    if (ext == ".json") return "Content-Type: application/json\r\n";
    if (ext == ".txt") return "Content-Type: text/plain; charset=utf-8\r\n";
    return "";
}

std::string answer(const fs::path& site, std::string path) {
    path = path.substr(0, path.find_first_of("?#"));
    if (path.rfind("/go/", 0) == 0)
        return LocalHttpServer::answer(302, "Found", "Location: /" + path.substr(4) + "\r\n", "moved");
    if (path.empty() || path[0] != '/' || path.find("..") != std::string::npos)
        return LocalHttpServer::answer(400, "Bad Request", "", "");
    const fs::path file = site / path.substr(1);
    if (fs::is_regular_file(file)) return LocalHttpServer::answer(200, "OK", content_type(file), read_all(file));
    fs::path packed = file;
    packed += ".gz";
    if (fs::is_regular_file(packed))
        return LocalHttpServer::answer(200, "OK", content_type(file) + "Content-Encoding: gzip\r\n", read_all(packed));
    return LocalHttpServer::answer(404, "Not Found", "Content-Type: text/html\r\n", "<p>not here</p>");
}

void replace_all(std::string& s, const std::string& from, const std::string& to) {
    for (size_t at = s.find(from); at != std::string::npos; at = s.find(from, at + to.size())) s.replace(at, from.size(), to);
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 4) {
        std::cerr << "usage: with_site SITE_FOLDER INPUT_FILE COMMAND [ARGUMENTS...]\n";
        return 2;
    }
    const fs::path site = argv[1];
    LocalHttpServer server([&](const std::string& path) { return answer(site, path); });
    const std::string address = "http://localhost:" + std::to_string(server.port());

    const fs::path work = fs::temp_directory_path() / ("with_site." + std::to_string(::getpid()));
    fs::create_directories(work);
    const fs::path in = work / "in", out = work / "out", err = work / "err";
    {
        std::ofstream input(in, std::ios::binary);
        input << address << '\n' << read_all(argv[2]);
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, in.c_str(), O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawn_file_actions_addopen(&actions, 2, err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    pid_t child = 0;
    int status = 127;
    if (posix_spawnp(&child, argv[3], &actions, nullptr, argv + 3, environ) == 0) {
        int raw = 0;
        while (::waitpid(child, &raw, 0) < 0) {
        }
        status = WIFEXITED(raw) ? WEXITSTATUS(raw) : 128 + WTERMSIG(raw);
    } else {
        std::cerr << "with_site: cannot start " << argv[3] << "\n";
    }
    posix_spawn_file_actions_destroy(&actions);

    std::string written = read_all(out), errors = read_all(err);
    replace_all(written, address, "http://site");
    replace_all(errors, address, "http://site");
    std::cout << written << std::flush;
    std::cerr << errors << std::flush;
    fs::remove_all(work);
    return status;
}
