/* The web builtins Fetch and Open: WinHTTP and the shell. A fetched page is taken apart by the runtime
 * library (pages.c). */
#include "io.h"

#define REQUEST_SECURE 0x00800000u
#define QUERY_CONTENT_TYPE 1u
#define QUERY_CONTENT_ENCODING 29u
#define QUERY_LOCATION 33u
#define QUERY_STATUS_AS_NUMBER 0x20000013u
#define SHOW_NORMAL 1
#define OPTION_RESOLVE_TIMEOUT 2u
#define OPTION_CONNECT_TIMEOUT 3u
#define OPTION_SEND_TIMEOUT 5u
#define OPTION_RECEIVE_TIMEOUT 6u
#define OPTION_RECEIVE_RESPONSE_TIMEOUT 7u
#define OPTION_MAX_REDIRECTS 89u
/* Bytes taken from the connection per read. */
#define READ_PIECE 65536u

static const u16 USER_AGENT[] = u"Vexlor/0.1";
static const u16 GET[] = u"GET";
/* The body may come compressed; it is inflated here (WinHTTP hands it over as it came). */
static const u16 ACCEPT_GZIP[] = u"Accept-Encoding: gzip";

/* E0306 naming the address as the program wrote it (without a hint). */
static __attribute__((noreturn)) void no_connection(const Text* address) {
    Slot first = text_slot(address);
    stop_with_error(vx_io_texts[IO_NO_CONNECTION], 0, &first, 0);
}

static int same_ascii(const Text* t, const char* word) {
    u64 i = 0;
    for (; word[i]; ++i)
        if (i >= t->length || t->bytes[i] != (u8)word[i]) return 0;
    return i == t->length;
}

static int same_ascii_lower(const Text* t, const char* word) {
    u64 i = 0;
    for (; word[i]; ++i) {
        if (i >= t->length) return 0;
        u8 c = t->bytes[i] >= 'A' && t->bytes[i] <= 'Z' ? (u8)(t->bytes[i] + 32) : t->bytes[i];
        if (c != (u8)word[i]) return 0;
    }
    return i == t->length;
}

/* A header of the response as a new text, or 0 when the response has none. */
static Text* header_text(HANDLE request, u32 which) {
    u32 bytes = 0;
    WinHttpQueryHeaders(request, which, 0, 0, &bytes, 0);
    if (bytes == 0) return 0;
    u16* units = heap_alloc((u64)bytes + 2);
    if (!WinHttpQueryHeaders(request, which, 0, units, &bytes, 0)) {
        heap_free(units);
        return 0;
    }
    units[bytes / 2] = 0;
    i32 n = WideCharToMultiByte(65001, 0, units, -1, 0, 0, 0, 0);
    if (n < 1) n = 1;
    Text* t = heap_alloc(8 + (u64)n);
    t->length = (u64)WideCharToMultiByte(65001, 0, units, -1, (char*)t->bytes, n, 0, 0);
    t->length = t->length > 0 ? t->length - 1 : 0;
    heap_free(units);
    return t;
}

static int coding_of(HANDLE request) {
    Text* encoding = header_text(request, QUERY_CONTENT_ENCODING);
    if (!encoding) return CODING_IDENTITY;
    int coding = same_ascii_lower(encoding, "gzip") || same_ascii_lower(encoding, "x-gzip") ? CODING_GZIP
                 : same_ascii_lower(encoding, "deflate")                                  ? CODING_DEFLATE
                                                                                          : CODING_IDENTITY;
    heap_free(encoding);
    return coding;
}

static int is_redirect(u32 status) {
    return status == 301 || status == 302 || status == 303 || status == 307 || status == 308;
}

/* Milliseconds left before the deadline, at least 1 (a time-out of 0 would mean none to WinHTTP). */
static u32 ms_left(u64 deadline) {
    const u64 now = GetTickCount64();
    const u64 left = deadline > now ? deadline - now : 1;
    return left > 0x7fffffffu ? 0x7fffffffu : (u32)left;
}

/* Every wait on the handle (looking up the host, connecting, sending, receiving the head and each piece
 * of the body) ends by the deadline at the latest. */
static void wait_until(HANDLE handle, u64 deadline) {
    static const u32 waits[] = {OPTION_RESOLVE_TIMEOUT, OPTION_CONNECT_TIMEOUT, OPTION_SEND_TIMEOUT,
                                OPTION_RECEIVE_TIMEOUT, OPTION_RECEIVE_RESPONSE_TIMEOUT};
    for (u64 i = 0; i < sizeof waits / sizeof waits[0]; ++i) {
        u32 ms = ms_left(deadline);
        WinHttpSetOption(handle, waits[i], &ms, sizeof ms);
    }
}

/* The body as it came over the wire, up to `limit` bytes (the rest is not read), or 0 when reading it
 * failed or the deadline passed first. */
static Text* read_body(HANDLE request, u64 deadline, u64 limit) {
    Builder b;
    builder_init(&b);
    u8* piece = heap_alloc(READ_PIECE);
    while (b.length < limit) {
        if (GetTickCount64() >= deadline) goto failed;
        u32 wait = ms_left(deadline);
        WinHttpSetOption(request, OPTION_RECEIVE_TIMEOUT, &wait, sizeof wait);
        u32 available = 0;
        if (!WinHttpQueryDataAvailable(request, &available)) goto failed;
        if (available == 0) break;
        while (available > 0 && b.length < limit) {
            u32 want = available < READ_PIECE ? available : READ_PIECE;
            if (want > limit - b.length) want = (u32)(limit - b.length);
            u32 got = 0;
            if (!WinHttpReadData(request, piece, want, &got)) goto failed;
            if (got == 0) goto done;
            builder_bytes(&b, piece, got);
            available -= got < available ? got : available;
        }
    }
done:
    heap_free(piece);
    return builder_finish(&b);
failed:
    heap_free(piece);
    builder_free(&b);
    return 0;
}

void builtin_fetch(Slot* dst, const Slot* args, u64 count) {
    const Slot* address_arg = arg_at(args, count, 0);
    Text* address = text_of(address_arg);
    Slot address_slot = text_slot(address);
    Slot parts;
    call_library(rt_url_parts, &parts, &address_slot, 1);
    const List* p = (const List*)parts.payload;
    const Text* host = (const Text*)p->items[0].payload;
    const Text* path = (const Text*)p->items[1].payload;
    const i64 port = (i64)p->items[2].payload;
    const Text* scheme = (const Text*)p->items[4].payload;
    /* Only the web: an address of any other scheme is refused. WinHTTP follows redirects itself and
     * only to http and https. */
    const int secure = same_ascii(scheme, "https");
    if (!secure && !same_ascii(scheme, "http")) no_connection(address);
    if (port <= 0 || port > 65535 || names_no_file(host) || names_no_file(path)) no_connection(address);

    u16* wide_host = wide_of(host->bytes, host->length);
    u16* wide_target = wide_of(path->bytes, path->length);
    const u64 deadline = GetTickCount64() + vx_config.fetch_deadline_ms;
    HANDLE session = WinHttpOpen(USER_AGENT, 0, 0, 0, 0);
    if (!session) no_connection(address);
    wait_until(session, deadline);
    HANDLE connection = WinHttpConnect(session, wide_host, (u16)port, 0);
    if (!connection) no_connection(address);
    HANDLE request = WinHttpOpenRequest(connection, GET, wide_target, 0, 0, 0, secure ? REQUEST_SECURE : 0);
    if (!request) no_connection(address);
    u32 redirects = VX_FETCH_MAX_REDIRECTS;
    WinHttpSetOption(request, OPTION_MAX_REDIRECTS, &redirects, sizeof redirects);
    wait_until(request, deadline);
    if (!WinHttpSendRequest(request, ACCEPT_GZIP, (u32)-1, 0, 0, 0, 0)) no_connection(address);
    wait_until(request, deadline);
    if (!WinHttpReceiveResponse(request, 0)) no_connection(address);
    u32 status = 0;
    u32 status_bytes = sizeof status;
    if (!WinHttpQueryHeaders(request, QUERY_STATUS_AS_NUMBER, 0, &status, &status_bytes, 0)) no_connection(address);
    /* A redirect that WinHTTP handed back is one it would not follow (to another scheme, or from https
     * to http): the page is not reached. */
    if (is_redirect(status)) {
        Text* location = header_text(request, QUERY_LOCATION);
        if (location) no_connection(address);
    }
    /* The server answered that it has no such page or could not give it: that is no page. */
    if (status >= 400) {
        Slot first = text_slot(address);
        Slot second = {TAG_INT, status};
        stop_with_error(vx_io_texts[IO_FETCH_REFUSED], vx_io_texts[IO_FETCH_REFUSED_HINT], &first, &second);
    }
    Text* content_type = header_text(request, QUERY_CONTENT_TYPE);
    if (!content_type) content_type = make_text("", 0);
    const int coding = coding_of(request);
    Text* body = read_body(request, deadline, VX_FETCH_MAX_BODY_BYTES);
    if (!body) no_connection(address);
    if (coding != CODING_IDENTITY) {
        Text* inflated = (Text*)inflate_body(body->bytes, body->length, coding, VX_FETCH_MAX_BODY_BYTES);
        if (!inflated) no_connection(address);
        heap_free(body);
        body = inflated;
    }
    if (body->length >= 3 && body->bytes[0] == 0xEF && body->bytes[1] == 0xBB && body->bytes[2] == 0xBF) {
        memmove(body->bytes, body->bytes + 3, body->length - 3);
        body->length -= 3;
    }
    WinHttpCloseHandle(request);
    WinHttpCloseHandle(connection);
    WinHttpCloseHandle(session);
    heap_free(wide_host);
    heap_free(wide_target);

    Page* page = heap_alloc(sizeof(Page));
    page->slots[PAGE_ADDRESS] = p->items[3];
    page->slots[PAGE_TYPE] = text_slot(content_type);
    page->slots[PAGE_BODY] = text_slot(body);
    page->slots[PAGE_JSON] = (Slot){TAG_NOTHING, 0};
    page->slots[PAGE_STATUS] = (Slot){TAG_INT, status};
    page->slots[PAGE_PIECES] = (Slot){TAG_NOTHING, 0};
    for (int s = 0; s < PAGE_SLOTS; ++s) retain(&page->slots[s]);
    release(&parts);

    Slot page_slot = {TAG_PAGE, (u64)page};
    retain(&page_slot); /* held while the library looks at it */
    Slot nothing;
    call_library(rt_page_init_json, &nothing, &page_slot, 1);
    release(&nothing);
    const Slot* part = arg_at(args, count, 1);
    Slot result = page_slot;
    if (count >= 2 && part->tag != TAG_NOTHING) {
        Text* name = text_of(part);
        Slot call_args[2] = {page_slot, text_slot(name)};
        call_library(rt_page_prop, &result, call_args, 2);
        drop_text_of(part, name);
        release(&page_slot);
    }
    unref(&result);
    drop_text_of(address_arg, address);
    *dst = result;
}

void builtin_open(Slot* dst, const Slot* args, u64 count) {
    const Slot* arg = arg_at(args, count, 0);
    Text* target = text_of(arg);
    int address = 0;
    for (u64 i = 0; i + 3 <= target->length && !address; ++i)
        address = target->bytes[i] == ':' && target->bytes[i + 1] == '/' && target->bytes[i + 2] == '/';
    if (!names_no_file(target)) {
        /* An address goes to the shell exactly as written; anything else names a file. */
        u16* wide = address ? wide_of(target->bytes, target->length) : wide_path(target);
        ShellExecuteW(0, 0, wide, 0, 0, SHOW_NORMAL);
        heap_free(wide);
    }
    drop_text_of(arg, target);
    set_slot(dst, TAG_NOTHING, 0);
}
