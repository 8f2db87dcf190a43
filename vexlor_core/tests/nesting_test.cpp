// Deep nesting through every stage: checking, compiling, running, formatting and translating. Real
// programs nest far less than the bounds; past them (or past what the thread's stack holds) a
// program gets E0324 with advice about nesting, and no stage runs off its stack.
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "big_stack.h"
#include "deep_programs.h"
#include "os/console.h"
#include "parser/blocks.h"
#include "parser/parser.h"
#include "pipeline/pipeline.h"
#include "run.h"
#include "translate/format.h"
#include "translate/translate.h"

namespace vexlor {
namespace {

using test::blocks;
using test::blocks_ja;
using test::brackets;
using test::lists;
using test::long_sum;
using test::on_big_stack;
using test::on_stack_of;
using test::repeated;
using test::sums;

std::string run_output(std::string_view source, Lang lang) {
    std::ostringstream out;
    std::istringstream in;
    ConsoleHost host(out, in);
    SourceRunOutcome outcome = run_source(source, host, make_stop_flag(), std::nullopt, lang);
    if (outcome.kind == SourceRunOutcome::Kind::Ended) return out.str();
    return outcome.stage == SourceRunOutcome::Stage::Check ? "check: " + outcome.error->rendered : "run failed";
}

std::vector<std::string> codes(std::string_view source, Lang lang) {
    std::vector<std::string> out;
    for (const Diagnostic& d : check_reports(source, lang)) out.push_back(d.code);
    return out;
}

struct Deep {
    const char* what;
    std::string source;
    Lang lang;
    std::string output_start;  // how the output begins (a deep list is shown cut short)
};

TEST(Nesting, WhatHandWrittenProgramsCouldReachChecksRunsAndTranslates) {
    const Deep cases[] = {
        {"256 brackets", brackets(256), Lang::En, "1\n"},
        {"256 brackets with an operator each", sums(256), Lang::En, "257\n"},
        {"256 lists", lists(256), Lang::En, "[[[["},
        {"1,000 blocks", blocks(1000), Lang::En, "1\n"},
        {"1,000 blocks, Japanese", blocks_ja(1000), Lang::Ja, "1\n"},
        {"a sum of 1,000 terms", long_sum(1000), Lang::En, "1000\n"},
    };
    on_big_stack([&] {
        for (const Deep& c : cases) {
            EXPECT_EQ(codes(c.source, c.lang), std::vector<std::string>{}) << c.what;
            std::string output = run_output(c.source, c.lang);
            EXPECT_TRUE(output.starts_with(c.output_start)) << c.what << ": " << output.substr(0, 200);
            // Translated, and formatted, the program checks and runs the same.
            Lang other = c.lang == Lang::En ? Lang::Ja : Lang::En;
            std::string there = translate_source(c.source, other);
            EXPECT_EQ(codes(there, other), std::vector<std::string>{}) << c.what;
            EXPECT_TRUE(run_output(there, other) == output) << c.what;
            EXPECT_TRUE(run_output(format_source(c.source), c.lang) == output) << c.what;
        }
    });
}

// E0324 once, on the first line or value past the bound, with the hint about nesting in each language.
void expect_nesting_report(const std::string& source, const char* what) {
    for (Lang lang : {Lang::Ja, Lang::En}) {
        std::vector<Diagnostic> reports = check_reports(source, lang);
        ASSERT_EQ(reports.size(), 1u) << what;
        EXPECT_EQ(reports[0].code, "E0324") << what;
        EXPECT_EQ(reports[0].hint, lang == Lang::Ja ? "かっこや ブロック（もし・くりかえす など）の入れ子が深すぎます。"
                                                      "いくつかの行やコマンドに分けてください。"
                                                    : "Brackets or blocks (if, repeat, ...) are nested too deeply. "
                                                      "Split them into several lines or commands.")
            << what;
    }
    // The other stages take the same program without a fault.
    (void)format_source(source);
    (void)translate_source(source, Lang::Ja);
    (void)translate_source(source, Lang::En);
}

TEST(Nesting, PastTheBoundsIsOneReportAboutNesting) {
    on_big_stack([] {
        expect_nesting_report(brackets(MAX_PARSE_NESTING + 1), "brackets");
        expect_nesting_report(lists(MAX_PARSE_NESTING + 1), "lists");
        expect_nesting_report(blocks(MAX_BLOCK_DEPTH + 1), "blocks");
        expect_nesting_report(long_sum(MAX_EXPR_HEIGHT + 1), "a long sum");
    });
}

TEST(Nesting, ASmallThreadGetsTheReportInsteadOfAnOverflow) {
    // A check on a small worker thread: where the stack holds less, the bounds come sooner, and the
    // report is the same.
    on_stack_of(512 * 1024, [] {
        expect_nesting_report(brackets(256), "brackets");
        expect_nesting_report(blocks(1000), "blocks");
        expect_nesting_report(long_sum(1000), "a long sum");
        // Modest nesting still fits.
        EXPECT_EQ(codes(blocks(20) + brackets(5), Lang::En), std::vector<std::string>{});
    });
}

// Every stage, on stacks from small to large, at nestings up to past every bound: each program is
// either taken and run, or refused with E0324; none overflows the stack.
TEST(Nesting, EveryStageStaysOnTheStackItHas) {
    for (size_t stack : {size_t{256} << 10, size_t{2} << 20}) {
        on_stack_of(stack, [] {
            for (size_t n = 128; n <= 4096; n *= 4) {
                std::string sum = "1" + repeated(" + 1", n - 1);
                std::string inner_sum = blocks(n);
                inner_sum.replace(inner_sum.find("say x"), 5, "say " + sum);
                const std::string shapes[] = {blocks(n), blocks_ja(n), "say " + sum + "\n", inner_sum,
                                              brackets(n / 8), sums(n / 8), lists(n / 8)};
                for (const std::string& source : shapes) {
                    std::vector<std::string> found = codes(source, Lang::En);
                    if (found.empty()) {
                        EXPECT_NE(run_output(source, Lang::En), "run failed") << n;
                    }
                    for (const std::string& code : found) EXPECT_EQ(code, "E0324") << n;
                    (void)translate_source(source, Lang::Ja);
                    (void)format_source(source);
                }
            }
        });
    }
}

}  // namespace
}  // namespace vexlor
