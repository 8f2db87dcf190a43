// The built vexlor command opens GIO and libcurl only when a program first needs the trash, the
// default application or the web. The dynamic loader's own report (LD_DEBUG=files) shows which
// libraries a run brought in; linking either library back would show them in every run.
#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "../../vexlor_core/tests/web_test_server.h"

namespace fs = std::filesystem;

namespace {

struct Ran {
    int status = -1;
    std::string out;
    std::string loader_report;  // standard error: the loader's lines, then anything the run wrote
};

std::string slurp(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

class Libraries : public ::testing::Test {
protected:
    void SetUp() override {
        char pattern[] = "/tmp/vexlor-libraries-XXXXXX";
        ASSERT_NE(::mkdtemp(pattern), nullptr);
        root_ = pattern;
        fs::create_directories(root_ / "data");
        fs::create_directories(root_ / "programs");
    }
    void TearDown() override {
        std::error_code ec;
        fs::remove_all(root_, ec);
    }

    // Runs "vexlor run" on the program text, in English, with the trash inside the test's folder.
    Ran run(const std::string& name, const std::string& program) {
        fs::path file = root_ / "programs" / (name + ".vx");
        std::ofstream(file, std::ios::binary) << program;
        fs::path out = root_ / (name + ".out");
        fs::path err = root_ / (name + ".err");
        std::string command = "env LD_DEBUG=files XDG_DATA_HOME='" + (root_ / "data").string() + "' '" +
                              VEXLOR_BINARY + "' run '" + file.string() + "' --lang en <" + "/dev/null >'" +
                              out.string() + "' 2>'" + err.string() + "'";
        int raw = std::system(command.c_str());
        Ran ran;
        ran.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
        ran.out = slurp(out);
        ran.loader_report = slurp(err);
        return ran;
    }

    fs::path root_;
};

bool loaded(const Ran& ran, const std::string& library) {
    return ran.loader_report.find("file=" + library) != std::string::npos;
}

}  // namespace

TEST_F(Libraries, ARunThatNeedsNeitherLoadsNeither) {
    struct Row {
        const char* name;
        const char* program;
        const char* out;
    };
    const Row rows[] = {
        {"says", "say 1\n", "1\n"},
        {"files", "save \"kept\" to \"note.txt\"\nsay read \"note.txt\"\nsay exists \"note.txt\"\n", "kept\nyes\n"},
    };
    for (const Row& row : rows) {
        Ran ran = run(row.name, row.program);
        EXPECT_EQ(ran.status, 0) << row.name << "\n" << ran.loader_report;
        EXPECT_EQ(ran.out, row.out) << row.name;
        // The report is there at all: otherwise the checks below would pass for nothing.
        EXPECT_TRUE(loaded(ran, "libc.so.6")) << row.name;
        EXPECT_FALSE(loaded(ran, "libgio")) << row.name;
        EXPECT_FALSE(loaded(ran, "libcurl")) << row.name;
    }
}

TEST_F(Libraries, TheWebLoadsTheWebClientOnly) {
    vexlor::test::LocalHttpServer server([](const std::string&) {
        return vexlor::test::LocalHttpServer::answer(200, "OK", "Content-Type: text/html\r\n",
                                                     "<html><head><title>Loaded late</title></head></html>");
    });
    Ran ran = run("web", "say fetch title from \"" + server.url("/") + "\"\n");
    EXPECT_EQ(ran.status, 0) << ran.loader_report;
    EXPECT_EQ(ran.out, "Loaded late\n");
    EXPECT_TRUE(loaded(ran, "libcurl.so.4"));
    EXPECT_FALSE(loaded(ran, "libgio"));
}

TEST_F(Libraries, TheTrashLoadsGioOnly) {
    std::ofstream(root_ / "programs" / "old.txt") << "old";
    Ran ran = run("trash", "delete \"old.txt\"\nsay exists \"old.txt\"\n");
    EXPECT_EQ(ran.status, 0) << ran.loader_report;
    EXPECT_EQ(ran.out, "no\n");
    EXPECT_EQ(slurp(root_ / "data" / "Trash" / "files" / "old.txt"), "old");
    EXPECT_TRUE(loaded(ran, "libgio-2.0.so.0"));
    EXPECT_FALSE(loaded(ran, "libcurl"));
}
