#include "parser/blocks.h"

#include <algorithm>
#include <memory>
#include <optional>
#include <string>
#include <utility>

#include "messages/catalogue.h"
#include "parser/parser.h"

namespace vexlor {

// The nester's own types, in a namespace of their own rather than an unnamed one: the nester's class,
// declared in the header, holds them, which GCC warns about when a batch of files is compiled as one.
namespace block_frames {

// Why collecting a block stopped.
enum class BlockEnd : uint8_t { EndSeen, ElifSeen, ElseSeen, NoMoreLines };

enum class FrameKind : uint8_t { TopLevel, Body, If };

// One open block. The nesting is kept on an explicit stack of these instead of the call stack.
struct Frame {
    FrameKind kind = FrameKind::TopLevel;
    std::optional<ParsedLine> opener;  // the opening line, except at the top level
    std::vector<Stmt> stmts;           // the part being collected now
    // If blocks only.
    std::optional<Expr> cond;  // the condition of the branch being collected
    std::vector<IfBranch> branches;
    std::optional<std::vector<Stmt>> else_body;
    bool else_seen = false;
    // Beyond the depth kept: the block makes no statement, its lines join the enclosing block.
    bool flattened = false;
    // Opened by an else or else-if line that had no if.
    bool orphan = false;
};

struct HeldLine {
    BlockEnd end;
    ParsedLine line;
};

}  // namespace block_frames

class BlockNester::Nester {
    using BlockEnd = block_frames::BlockEnd;
    using FrameKind = block_frames::FrameKind;
    using Frame = block_frames::Frame;
    using HeldLine = block_frames::HeldLine;

public:
    // The later stages walk blocks recursively: they get at most half of what this thread's stack
    // holds (the other half is the expressions').
    Nester(std::vector<CheckDiagnostic>& diagnostics, std::vector<BlockOpening>& openings,
           size_t expected_statements)
        : diagnostics_(diagnostics), openings_(openings), max_depth_(std::min(MAX_BLOCK_DEPTH, tree_level_budget() / 2)) {
        stack_.push_back(Frame{});
        // The top level's statements grow to at most one per line: room made once is never moved,
        // and pages never written to cost no memory.
        stack_.back().stmts.reserve(expected_statements);
    }

    void add(ParsedLine line) {
        take(std::move(line));
        take_held();
    }

    std::vector<Stmt> end() {
        for (;;) {
            take_held();
            Frame& frame = stack_.back();
            if (frame.kind == FrameKind::TopLevel) return std::move(frame.stmts);
            finish(BlockEnd::NoMoreLines, std::nullopt);
        }
    }

private:
    // A line that ended a block and belongs to the block around it (an else after a loop's lines).
    void take_held() {
        while (held_) {
            HeldLine held = std::move(*held_);
            held_.reset();
            if (stack_.back().kind == FrameKind::TopLevel) {
                open_orphan_branch(std::move(held.line));
                continue;
            }
            finish(held.end, std::move(held.line));
        }
    }

    void report(MessageId id, const ParsedLine& line, std::initializer_list<std::string_view> args) {
        push_diagnostic(diagnostics_, diagnostic_new(id, line.span, args));
    }

    void no_end(const Frame& frame) {
        // A branch without its if is reported already; whether its end is missing is not asked too.
        if (frame.orphan) return;
        const ParsedLine& opener = *frame.opener;
        report(msg::E0201, opener, {std::to_string(opener.span.line), opener.word});
    }

    Frame new_frame(FrameKind kind, Span span) {
        Frame frame;
        frame.kind = kind;
        // stack_ holds the top level too, so its size is the depth the new block would have.
        frame.flattened = stack_.size() > max_depth_;
        if (frame.flattened && !stack_.back().flattened) push_diagnostic(diagnostics_, nesting_too_deep(span));
        return frame;
    }

    void open(FrameKind kind, ParsedLine line) {
        Frame frame = new_frame(kind, line.span);
        if (kind == FrameKind::If) frame.cond = std::move(std::get<IfOpener>(line.content).cond);
        openings_.push_back(BlockOpening{line.span, line.word, kind == FrameKind::If});
        frame.opener = std::move(line);
        stack_.push_back(std::move(frame));
    }

    // An else or else-if line with no if open: reported, and then read as the branch of an if whose
    // condition never holds, so that the end written for it closes it and its lines stay its own.
    void open_orphan_branch(ParsedLine line) {
        report(msg::E0203, line, {line.word});
        Frame frame = new_frame(FrameKind::If, line.span);
        frame.orphan = true;
        frame.branches.push_back(IfBranch{Expr(BoolExpr{0}, line.span), {}});
        if (auto* elif = std::get_if<ElseIfLine>(&line.content)) {
            frame.cond = std::move(elif->cond);
        } else {
            frame.else_seen = true;
            frame.else_body = std::vector<Stmt>{};
        }
        frame.opener = std::move(line);
        stack_.push_back(std::move(frame));
    }

    // Where a statement taken now goes: the block being collected, or for a flattened block the
    // innermost block that is kept. Appending there directly keeps deep input linear.
    std::vector<Stmt>& sink() { return stack_[std::min(stack_.size() - 1, max_depth_)].stmts; }

    void take(ParsedLine line) {
        Frame& frame = stack_.back();
        bool top = frame.kind == FrameKind::TopLevel;
        switch (line.content.index()) {
            case 0: {  // IfOpener
                auto& opener = std::get<IfOpener>(line.content);
                if (!opener.inline_stmt) return open(FrameKind::If, std::move(line));
                IfBranch branch{std::move(opener.cond), {}};
                branch.body.push_back(std::move(*opener.inline_stmt));
                IfStmt stmt;
                stmt.branches.push_back(std::move(branch));
                sink().push_back(Stmt{std::move(stmt), line.span});
                return;
            }
            case 1:  // ElseIfLine
                if (top) return open_orphan_branch(std::move(line));
                return finish(BlockEnd::ElifSeen, std::move(line));
            case 2:  // ElseLine
                if (top) return open_orphan_branch(std::move(line));
                return finish(BlockEnd::ElseSeen, std::move(line));
            case 3:  // EndLine
                if (top) return report(msg::E0202, line, {line.word});
                return finish(BlockEnd::EndSeen, std::nullopt);
            case 10:  // StatementLine
                sink().push_back(std::move(std::get<StatementLine>(line.content).stmt));
                return;
            default:  // loop and command openers
                return open(FrameKind::Body, std::move(line));
        }
    }

    // The innermost block stopped collecting for the reason given (with the line that stopped it).
    void finish(BlockEnd end, std::optional<ParsedLine> line) {
        Frame& frame = stack_.back();
        if (frame.kind == FrameKind::Body) {
            if (end != BlockEnd::EndSeen) no_end(frame);
            if (end == BlockEnd::ElifSeen || end == BlockEnd::ElseSeen) held_ = HeldLine{end, std::move(*line)};
            close_body();
            return;
        }
        // An if: the part just collected is a branch, or the else part once an else line was seen.
        if (frame.flattened) {
            // Its statements went to the enclosing block already.
        } else if (!frame.else_seen) {
            frame.branches.push_back(IfBranch{std::move(*frame.cond), std::move(frame.stmts)});
        } else {
            frame.else_body = std::move(frame.stmts);
        }
        frame.stmts.clear();
        switch (end) {
            case BlockEnd::EndSeen: close_if(); return;
            case BlockEnd::NoMoreLines:
                no_end(frame);
                close_if();
                return;
            case BlockEnd::ElifSeen:
                if (frame.else_seen) report(msg::E0211, *line, {line->word});
                frame.cond = std::move(std::get<ElseIfLine>(line->content).cond);
                return;
            case BlockEnd::ElseSeen:
                if (frame.else_seen) report(msg::E0211, *line, {line->word});
                frame.else_seen = true;
                frame.else_body = std::vector<Stmt>{};
                return;
        }
    }

    // Hands a finished block's statement to the block around it; a flattened block makes none.
    void hand_over(std::optional<Stmt> stmt) {
        stack_.pop_back();
        if (stmt) sink().push_back(std::move(*stmt));
    }

    void close_body() {
        Frame& frame = stack_.back();
        if (frame.flattened) return hand_over(std::nullopt);
        ParsedLine& opener = *frame.opener;
        std::vector<Stmt> body = std::move(frame.stmts);
        std::optional<StmtKind> kind;
        if (auto* r = std::get_if<RepeatOpener>(&opener.content)) {
            kind = RepeatStmt{std::move(r->count), std::move(body)};
        } else if (auto* fr = std::get_if<ForRangeOpener>(&opener.content)) {
            kind = ForRangeStmt{std::move(fr->variable), fr->variable_span, std::move(fr->from), std::move(fr->to),
                                std::move(body)};
        } else if (auto* fe = std::get_if<ForEachOpener>(&opener.content)) {
            kind = ForEachStmt{std::move(fe->variable), fe->variable_span, std::move(fe->iterable), std::move(body)};
        } else if (auto* w = std::get_if<WhileOpener>(&opener.content)) {
            kind = WhileStmt{std::move(w->cond), std::move(body)};
        } else if (std::holds_alternative<ForeverOpener>(opener.content)) {
            kind = ForeverStmt{std::move(body)};
        } else {
            auto& c = std::get<CommandOpener>(opener.content);
            kind = FunctionStmt{std::move(c.name), std::move(c.params), std::move(body)};
        }
        hand_over(Stmt{std::move(*kind), opener.span});
    }

    void close_if() {
        Frame& frame = stack_.back();
        if (frame.flattened) return hand_over(std::nullopt);
        IfStmt stmt{std::move(frame.branches), std::move(frame.else_body)};
        Span span = frame.opener->span;
        hand_over(Stmt{std::move(stmt), span});
    }

    std::vector<CheckDiagnostic>& diagnostics_;
    std::vector<BlockOpening>& openings_;
    size_t max_depth_;
    std::vector<Frame> stack_;
    std::optional<HeldLine> held_;
};

BlockNester::BlockNester(size_t expected_statements)
    : nester_(std::make_unique<Nester>(diagnostics, openings, expected_statements)) {}

BlockNester::~BlockNester() = default;

void BlockNester::add(ParsedLine line) { nester_->add(std::move(line)); }

std::vector<Stmt> BlockNester::finish() { return nester_->end(); }

std::vector<Stmt> parse_block(BlockParser& parser) {
    BlockNester nester(parser.lines.size() - std::min(parser.next, parser.lines.size()));
    for (; parser.next < parser.lines.size(); ++parser.next) nester.add(std::move(parser.lines[parser.next]));
    std::vector<Stmt> statements = nester.finish();
    for (CheckDiagnostic& d : nester.diagnostics) parser.diagnostics.push_back(std::move(d));
    return statements;
}

}  // namespace vexlor
