/* Files, folders and the web in natively built executables: the Windows functions only these routines
 * call, their texts, paths as the system takes them, and the calls into the runtime library written in
 * the language (its functions take value slots and give a value the caller owns). */
#ifndef VX_IO_H
#define VX_IO_H

#include "io_texts.h"
#include "vx.h"

/* ---- Windows functions (all in the image's fixed import list) */
#define INVALID_HANDLE ((HANDLE)(i64)-1)
#define NO_ATTRIBUTES 0xFFFFFFFFu
#define ATTRIBUTE_FOLDER 0x10u
WINAPI i32 MultiByteToWideChar(u32 page, u32 flags, const char* bytes, i32 count, u16* wide, i32 wide_count);
WINAPI i32 WideCharToMultiByte(u32 page, u32 flags, const u16* wide, i32 wide_count, char* bytes, i32 byte_count,
                               const char* default_char, i32* used_default);
WINAPI HANDLE CreateFileW(const u16* name, u32 access, u32 share, void* security, u32 disposition, u32 flags,
                          HANDLE template_file);
WINAPI i32 CloseHandle(HANDLE handle);
WINAPI i32 GetFileSizeEx(HANDLE file, i64* size);
WINAPI i32 SetFilePointerEx(HANDLE file, i64 distance, i64* position, u32 method);
WINAPI i32 SetEndOfFile(HANDLE file);
WINAPI u32 GetFileAttributesW(const u16* name);
/* WIN32_FIND_DATAW */
typedef struct FindData {
    u32 attributes;
    u32 times[6];
    u32 size_high, size_low;
    u32 reserved[2];
    u16 name[260];
    u16 short_name[14];
} FindData;
WINAPI HANDLE FindFirstFileW(const u16* pattern, FindData* data);
WINAPI i32 FindNextFileW(HANDLE find, FindData* data);
WINAPI i32 FindClose(HANDLE find);
WINAPI i32 CreateDirectoryW(const u16* name, void* security);
WINAPI i32 RemoveDirectoryW(const u16* name);
WINAPI i32 MoveFileExW(const u16* from, const u16* to, u32 flags);
WINAPI i32 CopyFileW(const u16* from, const u16* to, i32 fail_if_exists);
WINAPI i32 DeleteFileW(const u16* name);
WINAPI i32 SetFileAttributesW(const u16* name, u32 attributes);
/* OVERLAPPED: where in the file a lock starts. */
typedef struct Overlapped {
    u64 internal[2];
    u32 offset_low, offset_high;
    HANDLE event;
} Overlapped;
#define LOCK_EXCLUSIVE 2u /* LOCKFILE_EXCLUSIVE_LOCK */
#define LOCK_AT_ONCE 1u   /* LOCKFILE_FAIL_IMMEDIATELY: ERROR_LOCK_VIOLATION while another holds it */
WINAPI i32 LockFileEx(HANDLE file, u32 flags, u32 reserved, u32 length_low, u32 length_high, Overlapped* at);
/* What a handle reaches: a file on a disk (1), a character device (2), a pipe or a FIFO (3). */
WINAPI u32 GetFileType(HANDLE file);
/* WIN32_FIND_STREAM_DATA: the streams of a file, its unnamed one ("::$DATA") first. */
typedef struct StreamData {
    i64 size;
    u16 name[296];
} StreamData;
WINAPI HANDLE FindFirstStreamW(const u16* name, u32 level, StreamData* data, u32 flags);
WINAPI i32 FindNextStreamW(HANDLE find, StreamData* data);
WINAPI void* LocalFree(void* block);
/* BY_HANDLE_FILE_INFORMATION: the attributes, the number of names, and the volume and the file index,
 * which tell one file. */
typedef struct FileInformation {
    u32 attributes;
    u32 times[6];
    u32 volume;
    u32 size_high, size_low;
    u32 links;
    u32 index_high, index_low;
} FileInformation;
WINAPI i32 GetFileInformationByHandle(HANDLE file, FileInformation* information);
/* The complete name (absolute, "/" as "\\", "." and ".." applied), and what the system itself offers. */
WINAPI u32 GetFullPathNameW(const u16* name, u32 size, u16* full, u16** file_part);
WINAPI HANDLE GetModuleHandleW(const u16* name);
/* The name the file a handle reaches has, every link followed ("\\?\C:\..."); its length, or with too
 * small a room the units it needs with the closing zero, or 0. */
WINAPI u32 GetFinalPathNameByHandleW(HANDLE file, u16* name, u32 size, u32 flags);
WINAPI void* GetProcAddress(HANDLE module, const char* name);
/* ADDRINFOW: what a name lookup gives, one address each, in a chain. */
typedef struct AddressInfo {
    i32 flags, family, type, protocol;
    u64 address_length;
    u16* canonical_name;
    void* address;
    struct AddressInfo* next;
} AddressInfo;

/* SHFILEOPSTRUCTW */
typedef struct ShellFileOperation {
    HANDLE window;
    u32 operation;
    const u16* from; /* names, each ended by a zero unit, the list by another */
    const u16* to;
    u16 flags;
    i32 aborted;
    void* name_mappings;
    const u16* title;
} ShellFileOperation;
/* The functions of the shell and of the web, which only some programs call. They are not in the image's
 * import table, whose every DLL the system loads at each start: each one is looked up in its DLL (loaded
 * from the system's own folder) on its first call. The tests call stand-ins directly. */
#ifdef _WIN32
#define LATE_FUNCTIONS(X)                                                                                    \
    X(SHELL32, SHFileOperationW, i32, (ShellFileOperation * operation))                                      \
    X(SHELL32, ShellExecuteW, HANDLE,                                                                        \
      (HANDLE window, const u16* verb, const u16* file, const u16* parameters, const u16* folder, i32 show))  \
    X(WINHTTP, WinHttpOpen, HANDLE, (const u16* agent, u32 access, const u16* proxy, const u16* bypass, u32 flags)) \
    X(WINHTTP, WinHttpConnect, HANDLE, (HANDLE session, const u16* host, u16 port, u32 reserved))            \
    X(WINHTTP, WinHttpOpenRequest, HANDLE,                                                                   \
      (HANDLE connection, const u16* verb, const u16* object, const u16* version, const u16* referrer,       \
       const u16** accept_types, u32 flags))                                                                 \
    X(WINHTTP, WinHttpSendRequest, i32,                                                                      \
      (HANDLE request, const u16* headers, u32 headers_length, void* body, u32 body_length, u32 total_length, \
       u64 context))                                                                                         \
    X(WINHTTP, WinHttpReceiveResponse, i32, (HANDLE request, void* reserved))                               \
    X(WINHTTP, WinHttpQueryHeaders, i32,                                                                     \
      (HANDLE request, u32 info, const u16* name, void* buffer, u32* length, u32* index))                    \
    X(WINHTTP, WinHttpQueryDataAvailable, i32, (HANDLE request, u32* available))                            \
    X(WINHTTP, WinHttpReadData, i32, (HANDLE request, void* buffer, u32 to_read, u32* read))                \
    X(WINHTTP, WinHttpCloseHandle, i32, (HANDLE handle))                                                    \
    X(WINHTTP, WinHttpSetOption, i32, (HANDLE handle, u32 option, void* buffer, u32 length))                \
    X(WS2_32, WSAStartup, i32, (u16 version, void* data))                                                     \
    X(WS2_32, GetAddrInfoW, i32,                                                                             \
      (const u16* name, const u16* service, const AddressInfo* hints, AddressInfo** found))                  \
    X(WS2_32, FreeAddrInfoW, void, (AddressInfo * found))                                                    \
    X(WS2_32, socket, u64, (i32 family, i32 type, i32 protocol))                                             \
    X(WS2_32, connect, i32, (u64 s, const void* address, i32 length))                                        \
    X(WS2_32, send, i32, (u64 s, const char* bytes, i32 length, i32 flags))                                 \
    X(WS2_32, recv, i32, (u64 s, char* bytes, i32 length, i32 flags))                                       \
    X(WS2_32, closesocket, i32, (u64 s))                                                                     \
    X(ADVAPI32, GetNamedSecurityInfoW, u32,                                                                  \
      (const u16* name, u32 type, u32 parts, void** owner, void** group, void** dacl, void** sacl, void** described)) \
    X(ADVAPI32, SetNamedSecurityInfoW, u32,                                                                  \
      (const u16* name, u32 type, u32 parts, void* owner, void* group, void* dacl, void* sacl))

enum { LATE_SHELL32, LATE_WINHTTP, LATE_WS2_32, LATE_ADVAPI32, LATE_DLL_COUNT };
#define LATE_INDEX(dll, name, result, parameters) LATE_##name,
enum { LATE_FUNCTIONS(LATE_INDEX) LATE_FUNCTION_COUNT };
#undef LATE_INDEX
/* The address of a function of the list; a DLL or function the system does not have is an internal
 * failure. */
void* late_function(u32 which);
#define LATE_TYPE(dll, name, result, parameters) typedef result(*name##_function) parameters;
LATE_FUNCTIONS(LATE_TYPE)
#undef LATE_TYPE
#define SHFileOperationW ((SHFileOperationW_function)late_function(LATE_SHFileOperationW))
#define ShellExecuteW ((ShellExecuteW_function)late_function(LATE_ShellExecuteW))
#define WinHttpOpen ((WinHttpOpen_function)late_function(LATE_WinHttpOpen))
#define WinHttpConnect ((WinHttpConnect_function)late_function(LATE_WinHttpConnect))
#define WinHttpOpenRequest ((WinHttpOpenRequest_function)late_function(LATE_WinHttpOpenRequest))
#define WinHttpSendRequest ((WinHttpSendRequest_function)late_function(LATE_WinHttpSendRequest))
#define WinHttpReceiveResponse ((WinHttpReceiveResponse_function)late_function(LATE_WinHttpReceiveResponse))
#define WinHttpQueryHeaders ((WinHttpQueryHeaders_function)late_function(LATE_WinHttpQueryHeaders))
#define WinHttpQueryDataAvailable ((WinHttpQueryDataAvailable_function)late_function(LATE_WinHttpQueryDataAvailable))
#define WinHttpReadData ((WinHttpReadData_function)late_function(LATE_WinHttpReadData))
#define WinHttpCloseHandle ((WinHttpCloseHandle_function)late_function(LATE_WinHttpCloseHandle))
#define WinHttpSetOption ((WinHttpSetOption_function)late_function(LATE_WinHttpSetOption))
#define WSAStartup ((WSAStartup_function)late_function(LATE_WSAStartup))
#define GetAddrInfoW ((GetAddrInfoW_function)late_function(LATE_GetAddrInfoW))
#define FreeAddrInfoW ((FreeAddrInfoW_function)late_function(LATE_FreeAddrInfoW))
#define socket ((socket_function)late_function(LATE_socket))
#define connect ((connect_function)late_function(LATE_connect))
#define send ((send_function)late_function(LATE_send))
#define recv ((recv_function)late_function(LATE_recv))
#define closesocket ((closesocket_function)late_function(LATE_closesocket))
#define GetNamedSecurityInfoW ((GetNamedSecurityInfoW_function)late_function(LATE_GetNamedSecurityInfoW))
#define SetNamedSecurityInfoW ((SetNamedSecurityInfoW_function)late_function(LATE_SetNamedSecurityInfoW))
#else
i32 SHFileOperationW(ShellFileOperation* operation);
HANDLE ShellExecuteW(HANDLE window, const u16* verb, const u16* file, const u16* parameters, const u16* folder, i32 show);
u32 GetNamedSecurityInfoW(const u16* name, u32 type, u32 parts, void** owner, void** group, void** dacl, void** sacl,
                          void** described);
u32 SetNamedSecurityInfoW(const u16* name, u32 type, u32 parts, void* owner, void* group, void* dacl, void* sacl);
#endif
WINAPI u64 GetTickCount64(void);
/* The watchdog of a fetch (web.c): a thread, and the event that tells it the fetch is over. */
WINAPI HANDLE CreateThread(void* security, u64 stack, u32 (*start)(void*), void* argument, u32 flags, u32* id);
WINAPI HANDLE CreateEventW(void* security, i32 manual_reset, i32 initially_set, const u16* name);
WINAPI i32 SetEvent(HANDLE event);
WINAPI u32 WaitForSingleObject(HANDLE handle, u32 ms);

/* ---- pages: the record a fetch makes, a value in each slot */
enum {
    PAGE_ADDRESS = 0, PAGE_TYPE = 1, PAGE_BODY = 2, PAGE_JSON = 3, PAGE_STATUS = 4, PAGE_PIECES = 5, PAGE_TEXT = 6,
    PAGE_HEADINGS = 7, PAGE_LINKS = 8, PAGE_IMAGES = 9, PAGE_SLOTS = 10
};
typedef struct Page {
    /* the address, the content type, the body, nothing or [the JSON value], the status, and nothing
     * until the runtime library has read them: the body's HTML pieces, its readable text, its headings,
     * links and images (kept, so that each is made once however often the program asks) */
    Slot slots[PAGE_SLOTS];
} Page;
/* The release of a value (framework.c) lets go of a page's slots without this header. */
#ifndef __cplusplus
_Static_assert(PAGE_SLOTS == 10, "framework.c releases slots 9 down to 0 of a page");
#endif

/* A text value of the text (no count is changed). */
static inline Slot text_slot(const Text* t) { return (Slot){TAG_TEXT, (u64)t}; }
/* The argument, or nothing when the call has fewer. */
const Slot* arg_at(const Slot* args, u64 count, u64 index);

/* ---- the texts of io_texts.h, by index (0 for none); the builder places the table in read-only data */
extern const Text* vx_io_texts[IO_TEXT_COUNT];

/* ---- paths (paths.c) */
enum { FILE_TEXT = 0, FILE_CSV = 1, FILE_JSON = 2 };
/* The format the name asks for: the bytes after the last "." of its last component, in any letter case. */
int file_kind(const Text* path);
/* Whether the name holds a zero byte: the system would read it only up to there, another file. */
int names_no_file(const Text* path);
/* Whether a component of the name is one Windows keeps for a device (CON, PRN, AUX, NUL, COM1 to COM9,
 * LPT1 to LPT9, also with ¹ ² ³), in any letter case, whatever follows its first dot, blanks before
 * that dot passed over: such a name is refused, as the language core refuses it. */
int names_device(const Text* path);
/* A new zero-ended UTF-16 copy of UTF-8 bytes (free it with heap_free). */
u16* wide_of(const u8* bytes, u64 n);
/* The name as the system opens it: a relative name gets the executable's folder in front of it. */
u16* wide_path(const Text* path);
/* Whether the system takes a name this long (in its complete form): 0 when a save, a new folder, a copy
 * or a move to it could never be done, and is refused before anything is made. */
int name_fits(const u16* wide);
/* Whether the program runs under wine, where every file is one of a Linux file system. */
int under_wine(void);
/* Where a name that is moved, trashed or copied as a whole points, as seen from the executable's folder
 * (the folder relative names start from). */
enum { REACH_ELSEWHERE = 0, REACH_EMPTY, REACH_BASE, REACH_ABOVE };
int reach_of_base(const Text* path);
/* The complete name the trash is given (a drive or a share first, "." and ".." applied, "/" as "\",
 * dots and blanks that end a component dropped, two zero units at the end), or 0 for a name that does
 * not start at a drive's root or a share. */
u16* trash_path(const u16* wide);

/* ---- failures of the file and web routines (files.c): they end the program */
/* The message (a text of io_texts.h) naming the path, with the reason (another, or 0). */
__attribute__((noreturn)) void io_fail(u32 message, const Text* path, u32 reason);
/* The message naming the path, with the system's reason for a Windows error code. */
__attribute__((noreturn)) void io_fail_system(u32 message, const Text* path, u32 code);

/* ---- the runtime library in the language */
/* Calls a library function with the argument slots (each held for the call) and stores its result
 * in `out`, owned by the caller. `out` may be one of the arguments. */
void call_library(void (*function)(void), Slot* out, const Slot* args, u64 count);
/* The same, with the result given without an owner (count 0 for a value nothing else holds), as a
 * routine gives its result. */
void call_library_given(void (*function)(void), Slot* out, const Slot* args, u64 count);

/* The functions of the library this runtime calls; the builder binds each name to its code. */
void rt_csv_parse(void);
void rt_csv_text(void);
void rt_csv_header(void);
void rt_csv_header_end(void);
void rt_json_read(void);
void rt_json_text(void);
void rt_sort_names(void);
void rt_url_parts(void);
void rt_resolve_url(void);
void rt_page_init_json(void);
void rt_page_prop(void);
void rt_page_prop_code(void);
void rt_page_display(void);
void rt_page_text(void);

/* ---- bodies whose content coding the server applied (inflate.c), undone as they come */
/* The bytes the undoing of one body keeps; body_coding_start sets them up for a coding (VXH_GZIP or
 * VXH_DEFLATE, os/http_framing.h), and body_coding_end lets go of what zlib took for them. */
u64 body_coding_size(void);
void body_coding_start(void* coded, int coding);
void body_coding_end(void* coded);
/* Takes the next bytes of the body as they came and hands the body's bytes to put(sink, ...), which
 * answers 0 when it wants no more: VXH_MORE, VXH_DONE when no more is wanted, VXH_BROKEN when the
 * stream is. */
int body_coding_add(void* coded, const u8* bytes, u64 n, int (*put)(void* sink, const u8* bytes, u64 n), void* sink);
/* At the end of the body: whether it came whole (its stream ended, or no byte came, or no more was wanted). */
int body_coding_whole(const void* coded);

#endif
