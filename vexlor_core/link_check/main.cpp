// A small program linked against the core in the Windows build, the way the console runner will use
// it: one program checked, compiled and run in the console. An operation of the core that has no
// Windows definition makes this link fail, so the gap shows at once.
#include <optional>

#include "os/console.h"
#include "run.h"

int main() {
    vexlor::ConsoleHost host;
    vexlor::SourceRunOutcome outcome =
        vexlor::run_source("「こんにちは」と表示\n", host, vexlor::make_stop_flag(), std::nullopt, vexlor::Lang::Ja);
    return outcome.kind == vexlor::SourceRunOutcome::Kind::Failed ? 1 : 0;
}
