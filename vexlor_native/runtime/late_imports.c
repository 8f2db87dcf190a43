/* The functions of the DLLs that only some programs need, looked up on their first call (io.h). */
#include "io.h"

WINAPI HANDLE LoadLibraryExW(const u16* name, HANDLE file, u32 flags);
WINAPI void* GetProcAddress(HANDLE module, const char* name);

/* Only from the system's own folder, never from the executable's or the current one. */
#define LOAD_LIBRARY_SEARCH_SYSTEM32 0x800u

static const u16 SHELL32_NAME[] = {'s', 'h', 'e', 'l', 'l', '3', '2', '.', 'd', 'l', 'l', 0};
static const u16 WINHTTP_NAME[] = {'w', 'i', 'n', 'h', 't', 't', 'p', '.', 'd', 'l', 'l', 0};
static const u16 WS2_32_NAME[] = {'w', 's', '2', '_', '3', '2', '.', 'd', 'l', 'l', 0};
static const u16 ADVAPI32_NAME[] = {'a', 'd', 'v', 'a', 'p', 'i', '3', '2', '.', 'd', 'l', 'l', 0};
static const u16* const DLL_NAMES[LATE_DLL_COUNT] = {SHELL32_NAME, WINHTTP_NAME, WS2_32_NAME, ADVAPI32_NAME};

#define LATE_ROW(dll, name, result, parameters) {LATE_##dll, #name},
static const struct {
    u32 dll;
    const char* name;
} FUNCTIONS[LATE_FUNCTION_COUNT] = {LATE_FUNCTIONS(LATE_ROW)};
#undef LATE_ROW

static HANDLE dlls[LATE_DLL_COUNT];
static void* found[LATE_FUNCTION_COUNT];

void* late_function(u32 which) {
    if (found[which]) return found[which];
    u32 dll = FUNCTIONS[which].dll;
    if (!dlls[dll]) dlls[dll] = LoadLibraryExW(DLL_NAMES[dll], 0, LOAD_LIBRARY_SEARCH_SYSTEM32);
    if (!dlls[dll]) internal_failure();
    found[which] = GetProcAddress(dlls[dll], FUNCTIONS[which].name);
    if (!found[which]) internal_failure();
    return found[which];
}
