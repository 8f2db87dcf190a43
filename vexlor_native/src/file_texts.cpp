/*
 * Gathers, for one language, the texts the file and web routines of a built executable read at run
 * time: mostly dictionary rows with build-time slots filled or renamed, plus reasons worded by the
 * engine. emit_file_texts lays them out in read-only data as a table of 8-byte pointers, one
 * fix-up per text, and returns the table's offset.
 */
#include "file_texts.h"

#include <string_view>

#include "../runtime/io_texts.h"
#include "errors.h"
#include "internal_failure.h"
#include "os/os.h"
#include "runtime/builtins_files.h"
#include "runtime/data.h"
#include "runtime/errors.h"

namespace vexlor::native {

namespace {

// A message whose "{0}" names a path or an address: the routines give the text as it is (through
// "{3}"), not as a value is described in messages (cut, and in quotes of its own).
std::string naming_as_written(std::string message) {
    // Only "{0}" moves, to "{3}", the slot the routines fill with the path or address unchanged;
    // any other placeholder stays for its own filling.
    replace_all(message, "{0}", "{3}");
    return message;
}

std::string could_not(Lang lang, Builtin builtin) {
    // One E0305 message per builtin: its verb goes into "{1}" at build time, and "{3}" is left for
    // the path.
    std::string message = naming_as_written(dictionary_texts(lang, "E0305").first);
    replace_all(message, "{1}", file_verb(builtin, lang));
    return message;
}

}  // namespace

std::vector<std::optional<std::string>> file_texts(Lang lang) {
    // Sized to the table, with no text in any slot at first; a slot left unset stays a null
    // pointer in the emitted table.
    std::vector<std::optional<std::string>> t(IO_TEXT_COUNT);
    auto [not_found, not_found_hint] = dictionary_texts(lang, "E0304");
    t[IO_NOT_FOUND] = naming_as_written(not_found);
    t[IO_NOT_FOUND_HINT] = not_found_hint;
    t[IO_CANNOT_SAVE] = could_not(lang, Builtin::Save);
    t[IO_CANNOT_APPEND] = could_not(lang, Builtin::Append);
    t[IO_CANNOT_READ] = could_not(lang, Builtin::Read);
    t[IO_CANNOT_TRASH] = could_not(lang, Builtin::Delete);
    t[IO_CANNOT_MAKE] = could_not(lang, Builtin::MakeFolder);
    t[IO_CANNOT_MOVE] = could_not(lang, Builtin::Move);
    t[IO_CANNOT_COPY] = could_not(lang, Builtin::Copy);
    t[IO_CANNOT_LIST] = could_not(lang, Builtin::ListFiles);
    // The one hint shared by every "could not" message above.
    t[IO_CANNOT_HINT] = dictionary_texts(lang, "E0305").second;
    // The system's own reasons the routines ask the system for; these two are the engine's.
    t[IO_REASON_INVALID_NAME] = invalid_name_text();
    t[IO_REASON_TRASH_CANCELLED] = std::string(os::kTrashCancelledText);
    t[IO_REASON_EMPTY] = base_reach_reason(BaseReach::Empty, lang);
    t[IO_REASON_BASE] = base_reach_reason(BaseReach::BaseFolder, lang);
    t[IO_REASON_ABOVE] = base_reach_reason(BaseReach::AboveBase, lang);
    t[IO_REASON_NOT_COMPLETE] = pick_lang_text(lang, "ごみ箱には、ドライブ（C:\\ など）から始まる名前でないと入れられません",
                                               "the trash takes only a full name that starts with a drive such as C:\\");
    t[IO_REASON_DEVICE] = device_name_reason(lang);
    t[IO_REASON_LINK] = trash_link_reason(lang);
    t[IO_REASON_MOVE_LINK] = move_link_reason(lang);
    t[IO_JSON_HOLDS_ITSELF] = json_write_problem_text(JsonWriteProblem::HoldsItself, lang);
    t[IO_JSON_TOO_DEEP] = json_write_problem_text(JsonWriteProblem::TooDeep, lang);
    t[IO_JSON_TOO_LARGE] = json_write_problem_text(JsonWriteProblem::TooLarge, lang);
    t[IO_JSON_HINT_ITSELF] = json_write_problem_hint(JsonWriteProblem::HoldsItself, lang);
    t[IO_JSON_HINT_LARGE] = json_write_problem_hint(JsonWriteProblem::TooLarge, lang);
    auto [not_json, not_json_hint] = dictionary_texts(lang, "E0316");
    not_json = naming_as_written(not_json);
    // "{1}" gets "JSON" while building, leaving only the path in "{3}" for the routines.
    replace_all(not_json, "{1}", "JSON");
    t[IO_NOT_JSON] = not_json;
    t[IO_NOT_JSON_HINT] = not_json_hint;
    auto [no_connection, no_connection_hint] = dictionary_texts(lang, "E0306");
    t[IO_NO_CONNECTION] = naming_as_written(no_connection);
    t[IO_NO_CONNECTION_HINT] = no_connection_hint;
    t[IO_CREDENTIALS_HINT] = fetch_credentials_hint(lang);
    auto [refused, refused_hint] = dictionary_texts(lang, "E0307");
    refused = naming_as_written(refused);
    replace_all(refused, "{1}", "{2}");  // the status, shown as it is
    t[IO_FETCH_REFUSED] = refused;
    t[IO_FETCH_REFUSED_HINT] = refused_hint;
    auto [no_part, no_part_hint] = dictionary_texts(lang, "E0318");
    t[IO_NO_PAGE_PART] = naming_as_written(no_part);
    t[IO_NO_PAGE_PART_HINT] = no_part_hint;
    t[IO_REMOVE_POSITION_HINT] = remove_position_hint(lang);
    return t;
}

uint64_t emit_file_texts(x64::Assembler& as, Lang lang) {
    const std::vector<std::optional<std::string>> texts = file_texts(lang);
    // 8 zero bytes per slot, aligned to 8: a table of n texts takes 8n bytes, slot i at table +
    // 8i.
    const std::vector<uint8_t> zeros(8 * texts.size(), 0);
    const uint64_t table = as.add_rodata(zeros.data(), zeros.size(), 8);
    for (size_t i = 0; i < texts.size(); ++i) {
        // A slot without text keeps its zero bytes.
        if (!texts[i]) continue;
        // An absolute 64-bit fix-up from slot i to the interned text's read-only offset, so at run
        // time the slot holds the text's address.
        x64::Fixup f;
        f.kind = x64::RefKind::Rodata;
        f.target = static_cast<uint32_t>(as.intern_text(*texts[i]));
        f.position = table + 8 * i;
        f.in = x64::FieldIn::Rodata;
        f.absolute64 = true;
        as.add_fixup(f);
    }
    return table;
}

}  // namespace vexlor::native
