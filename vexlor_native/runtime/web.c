/* The web builtins Fetch and Open: connections of the runtime's own (http), WinHTTP (https) and the
 * shell. A fetched page is taken apart by the runtime library (pages.c). */
#include "io.h"
#include "os/http_framing.h"

#define SHOW_NORMAL 1

/* ---- the deadline of a whole fetch
 *
 * Neither WinHTTP's time-outs nor a name lookup are bound to end by a deadline (a head that comes one
 * byte a second keeps WinHTTP waiting for ever), so a watchdog thread keeps it: when the deadline of a
 * fetch passes before the fetch is over, the watchdog writes the fetch's failure report (made before
 * the fetch starts, so that it touches nothing the fetch may be using) and ends the program, as a fetch
 * that fails does. The fetch's own thread and the watchdog settle who reports with one exchange of
 * the state: the loser never reports. */
enum { FETCH_IDLE = 0, FETCH_RUNNING = 1, FETCH_OVER = 2, FETCH_EXPIRED = 3 };
static volatile i32 fetch_state;
static HANDLE fetch_over_event;
static HANDLE watchdog_thread;
static Text* fetch_report;
static u64 fetch_deadline;

#define WAIT_FOR_EVER 0xFFFFFFFFu
#define STACK_SIZE_IS_A_RESERVATION 0x10000u
#define WATCHDOG_STACK 65536u

/* Milliseconds left before the deadline, at least 1 (a time-out of 0 would mean none to WinHTTP). */
static u32 ms_left(u64 deadline) {
    const u64 now = GetTickCount64();
    const u64 left = deadline > now ? deadline - now : 1;
    return left > 0x7fffffffu ? 0x7fffffffu : (u32)left;
}

static u32 watchdog(void* unused) {
    (void)unused;
    /* the event may still be set from a fetch whose watchdog had left already: the state decides */
    while (fetch_state == FETCH_RUNNING && GetTickCount64() < fetch_deadline)
        WaitForSingleObject(fetch_over_event, ms_left(fetch_deadline));
    if (!__sync_bool_compare_and_swap(&fetch_state, FETCH_RUNNING, FETCH_EXPIRED)) return 0;
    write_bytes((HANDLE)vx_cells[CELL_STDERR], fetch_report->bytes, fetch_report->length);
    exit_program(1);
}

/* Starts the watch over a fetch that must be over by the deadline. Where no thread can be had, the
 * fetch goes on without one (WinHTTP's own time-outs still bound each of its waits). */
static void watch_fetch(const Text* address, u64 deadline) {
    Slot first = text_slot(address);
    fetch_report = error_report(vx_io_texts[IO_NO_CONNECTION], vx_io_texts[IO_NO_CONNECTION_HINT], &first, 0);
    fetch_deadline = deadline;
    if (!fetch_over_event) fetch_over_event = CreateEventW(0, 0, 0, 0);
    fetch_state = FETCH_RUNNING;
    watchdog_thread =
        fetch_over_event ? CreateThread(0, WATCHDOG_STACK, watchdog, 0, STACK_SIZE_IS_A_RESERVATION, 0) : 0;
}

/* Ends the watch, if one is going on: from here on this thread reports whatever happens. Never returns
 * when the watchdog has begun to report the deadline. */
static void end_watch(void) {
    if (fetch_state == FETCH_IDLE) return; /* over already (the body failed to inflate after it) */
    if (!__sync_bool_compare_and_swap(&fetch_state, FETCH_RUNNING, FETCH_OVER))
        for (;;) Sleep(WAIT_FOR_EVER); /* the watchdog ends the program */
    if (watchdog_thread) {
        SetEvent(fetch_over_event);
        WaitForSingleObject(watchdog_thread, WAIT_FOR_EVER);
        CloseHandle(watchdog_thread);
        watchdog_thread = 0;
    }
    heap_free(fetch_report);
    fetch_report = 0;
    fetch_state = FETCH_IDLE;
}

/* E0306 naming the address as the program wrote it. */
static __attribute__((noreturn)) void no_connection(const Text* address) {
    end_watch();
    Slot first = text_slot(address);
    stop_with_error(vx_io_texts[IO_NO_CONNECTION], vx_io_texts[IO_NO_CONNECTION_HINT], &first, 0);
}

/* The body as a fetch keeps it: its content coding undone as it comes (inflate.c), cut at the cap
 * without an error. */
typedef struct Body {
    Builder text;
    void* coded; /* the undoing of the coding; 0 for a body sent as it is */
} Body;

static int body_put(void* sink, const u8* bytes, u64 n) {
    Body* b = sink;
    const u64 room = VX_FETCH_MAX_BODY_BYTES - b->text.length;
    builder_bytes(&b->text, bytes, n < room ? n : room);
    return b->text.length < VX_FETCH_MAX_BODY_BYTES;
}

/* Takes the next bytes of the body as they came: VXH_MORE, VXH_DONE when the body is full, VXH_BROKEN
 * when its coding is. */
static int body_add(Body* b, const u8* bytes, u64 n) {
    if (b->coded) return body_coding_add(b->coded, bytes, n, body_put, b);
    return body_put(b, bytes, n) ? VXH_MORE : VXH_DONE;
}

static int is_redirect(u32 status) {
    return status == 301 || status == 302 || status == 303 || status == 307 || status == 308;
}

/* One request and its answer. Redirects are followed by the caller, one at a time, so that each new
 * address is checked and the page knows the address it was found at. The request is made of the
 * address as every way makes it (http_framing.h). An address of http goes over a connection of the
 * runtime's own, whose answer is read by the rules every way shares (http_framing.h); one of https
 * through WinHTTP, which keeps its encryption. */
typedef struct Exchange {
    int plain;
    u32 status;
    /* plain: the connection, and the answer read off it into `buffer` (VXH_BUFFER bytes) */
    u64 sock;
    u8* buffer;
    vxh_reader reader;
    /* https */
    HANDLE session, connection, request;
    u16* host;
    u16* target;
} Exchange;

/* ---- http, over a connection of our own */

#define AF_UNSPEC 0
#define SOCK_STREAM 1
#define IPPROTO_TCP 6
#define NO_SOCKET (~0ull)
#define WINSOCK_2_2 0x0202u
/* WSADATA, which is only filled in and never read: room enough for it. */
#define WINSOCK_DATA_BYTES 512u

static int winsock_started;

/* Reads what the connection gives next (vxh_receive). */
static vxh_i64 receive(void* connection, unsigned char* into, vxh_u64 room) {
    const Exchange* x = connection;
    const i32 got = recv(x->sock, (char*)into, (i32)(room < VXH_PIECE ? room : VXH_PIECE), 0);
    return got < 0 ? -1 : got;
}

/* Connects, sends the request and reads the head of the final answer (interim answers passed over);
 * 0 when any of it fails or the head is broken. */
static int plain_exchange(Exchange* x, const vxh_address* target) {
    if (!winsock_started) {
        u8 data[WINSOCK_DATA_BYTES];
        if (WSAStartup(WINSOCK_2_2, data) != 0) return 0;
        winsock_started = 1;
    }
    u16 service[8];
    u64 digits = 0;
    u8 text[8];
    for (u64 v = target->port; v > 0 || digits == 0; v /= 10) text[digits++] = (u8)('0' + v % 10);
    for (u64 i = 0; i < digits; ++i) service[i] = text[digits - 1 - i];
    service[digits] = 0;
    AddressInfo hints = {0, AF_UNSPEC, SOCK_STREAM, IPPROTO_TCP, 0, 0, 0, 0};
    AddressInfo* found = 0;
    if (GetAddrInfoW(x->host, service, &hints, &found) != 0 || !found) return 0;
    for (AddressInfo* a = found; a && x->sock == NO_SOCKET; a = a->next) {
        u64 s = socket(a->family, a->type, a->protocol);
        if (s == NO_SOCKET) continue;
        if (connect(s, a->address, (i32)a->address_length) == 0) x->sock = s;
        else closesocket(s);
    }
    FreeAddrInfoW(found);
    if (x->sock == NO_SOCKET) return 0;
    u8* request = heap_alloc(vxh_request_size(target));
    const u64 length = vxh_write_request(target, request);
    u64 sent = 0;
    while (sent < length) {
        i32 n = send(x->sock, (const char*)request + sent, (i32)(length - sent), 0);
        if (n <= 0) break;
        sent += (u64)n;
    }
    heap_free(request);
    if (sent != length) return 0;
    x->buffer = heap_alloc(VXH_BUFFER);
    vxh_reader_start(&x->reader, receive, x, x->buffer);
    if (vxh_read_answer_head(&x->reader) != VXH_DONE) return 0;
    x->status = (u32)x->reader.head.status;
    return 1;
}

/* Reads the body into `body` up to its cap (the rest is not read): 1 when it came whole, 0 when not. */
static int plain_body(Exchange* x, Body* body) {
    for (;;) {
        unsigned char* data = 0;
        vxh_u64 n = 0;
        const int state = vxh_read_body(&x->reader, &data, &n);
        if (state == VXH_BROKEN) return 0;
        const int kept = body_add(body, data, n);
        if (kept == VXH_BROKEN) return 0;
        if (state == VXH_DONE || kept == VXH_DONE) return 1;
    }
}

/* A header of the head as a new text, or 0 when the head has none. */
static Text* plain_header(const unsigned char* value, u64 length) { return value ? make_text(value, length) : 0; }

/* ---- https, through WinHTTP */

#define REQUEST_SECURE 0x00800000u
/* the target goes as it is written, every byte that needs it escaped already */
#define REQUEST_AS_WRITTEN 0x00000040u
#define QUERY_CONTENT_TYPE 1u
#define QUERY_CONTENT_LENGTH 5u
#define QUERY_CONTENT_ENCODING 29u
#define QUERY_LOCATION 33u
#define QUERY_TRANSFER_ENCODING 63u
#define QUERY_STATUS_AS_NUMBER 0x20000013u
#define OPTION_REDIRECT_POLICY 88u
#define OPTION_MAX_RESPONSE_HEADER_SIZE 91u
#define REDIRECT_POLICY_NEVER 0u
#define OPTION_RESOLVE_TIMEOUT 2u
#define OPTION_CONNECT_TIMEOUT 3u
#define OPTION_SEND_TIMEOUT 5u
#define OPTION_RECEIVE_TIMEOUT 6u
#define OPTION_RECEIVE_RESPONSE_TIMEOUT 7u
/* Bytes asked of WinHTTP per read. */
#define READ_PIECE 65536u

static const u16 USER_AGENT[] = u"Vexlor/0.1";
static const u16 GET[] = u"GET";
/* The body may come compressed; it is inflated here (WinHTTP hands it over as it came). */
static const u16 ACCEPT_GZIP[] = u"Accept-Encoding: gzip";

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

/* Every wait on the handle (looking up the host, connecting, sending, receiving the head and each piece
 * of the body) ends by the deadline at the latest, where WinHTTP keeps its time-outs. */
static void wait_until(HANDLE handle, u64 deadline) {
    static const u32 waits[] = {OPTION_RESOLVE_TIMEOUT, OPTION_CONNECT_TIMEOUT, OPTION_SEND_TIMEOUT,
                                OPTION_RECEIVE_TIMEOUT, OPTION_RECEIVE_RESPONSE_TIMEOUT};
    for (u64 i = 0; i < sizeof waits / sizeof waits[0]; ++i) {
        u32 ms = ms_left(deadline);
        WinHttpSetOption(handle, waits[i], &ms, sizeof ms);
    }
}

static int secure_exchange(Exchange* x, u64 port, u64 deadline) {
    x->session = WinHttpOpen(USER_AGENT, 0, 0, 0, 0);
    if (!x->session) return 0;
    wait_until(x->session, deadline);
    x->connection = WinHttpConnect(x->session, x->host, (u16)port, 0);
    if (!x->connection) return 0;
    x->request = WinHttpOpenRequest(x->connection, GET, x->target, 0, 0, 0, REQUEST_SECURE | REQUEST_AS_WRITTEN);
    if (!x->request) return 0;
    u32 policy = REDIRECT_POLICY_NEVER;
    WinHttpSetOption(x->request, OPTION_REDIRECT_POLICY, &policy, sizeof policy);
    u32 head_limit = (u32)VXH_MAX_HEAD;
    WinHttpSetOption(x->request, OPTION_MAX_RESPONSE_HEADER_SIZE, &head_limit, sizeof head_limit);
    wait_until(x->request, deadline);
    if (!WinHttpSendRequest(x->request, ACCEPT_GZIP, (u32)-1, 0, 0, 0, 0)) return 0;
    wait_until(x->request, deadline);
    if (!WinHttpReceiveResponse(x->request, 0)) return 0;
    u32 status_bytes = sizeof x->status;
    /* a status HTTP does not have is refused, as the answers of our own reader are */
    return WinHttpQueryHeaders(x->request, QUERY_STATUS_AS_NUMBER, 0, &x->status, &status_bytes, 0) &&
           vxh_status_known(x->status);
}

/* Reads the body into `body` up to its cap (the rest is not read): 1 when it came whole, 0 when reading
 * it failed, or it is shorter than its Content-Length says (one that is longer is cut there). */
static int secure_body(Exchange* x, u64 deadline, Body* body) {
    vxh_i64 declared = -1;
    Text* chunked = header_text(x->request, QUERY_TRANSFER_ENCODING);
    Text* length = chunked ? 0 : header_text(x->request, QUERY_CONTENT_LENGTH);
    heap_free(chunked);
    if (length) {
        declared = vxh_content_length(length->bytes, length->length);
        heap_free(length);
        if (declared == -2) return 0;
    }
    u8* piece = heap_alloc(READ_PIECE);
    u64 read = 0;
    int kept = VXH_MORE;
    while (kept == VXH_MORE && (declared < 0 || read < (u64)declared)) {
        u32 wait = ms_left(deadline);
        WinHttpSetOption(x->request, OPTION_RECEIVE_TIMEOUT, &wait, sizeof wait);
        u32 available = 0;
        if (!WinHttpQueryDataAvailable(x->request, &available)) goto failed;
        if (available == 0) break;
        while (available > 0 && kept == VXH_MORE && (declared < 0 || read < (u64)declared)) {
            u32 want = available < READ_PIECE ? available : READ_PIECE;
            if (declared >= 0 && want > (u64)declared - read) want = (u32)((u64)declared - read);
            u32 got = 0;
            if (!WinHttpReadData(x->request, piece, want, &got)) goto failed;
            if (got == 0) goto done;
            read += got;
            kept = body_add(body, piece, got);
            available -= got < available ? got : available;
        }
    }
done:
    heap_free(piece);
    if (kept == VXH_BROKEN) return 0;
    /* the connection ended before the body did */
    return kept == VXH_DONE || declared < 0 || read >= (u64)declared;
failed:
    heap_free(piece);
    return 0;
}

/* ---- one exchange either way */

/* Sends the request for the address (the address after trimming and a scheme put in front, or where a
 * redirect led) and takes the head of the answer; a failure ends the program with E0306 naming `asked`. */
static void open_exchange(Exchange* x, const Text* address, const Text* asked, u64 deadline) {
    memset(x, 0, sizeof *x);
    x->sock = NO_SOCKET;
    vxh_address target;
    /* Only the web: an address of any other scheme is refused, also where a redirect leads. */
    if (vxh_read_address(address->bytes, address->length, &target) != VXH_ADDRESS_OK) no_connection(asked);
    x->plain = target.scheme == VXH_HTTP;
    /* the host as the system's calls take it: an IPv6 address without its brackets */
    const int bracketed = target.host[0] == '[';
    x->host = wide_of(target.host + bracketed, target.host_length - 2 * (u64)bracketed);
    if (!x->plain) {
        u8* written = heap_alloc(vxh_target_size(&target));
        x->target = wide_of(written, vxh_write_target(&target, written));
        heap_free(written);
    }
    if (!(x->plain ? plain_exchange(x, &target) : secure_exchange(x, target.port, deadline))) no_connection(asked);
}

/* The Content-Type or Location of the answer, as a new text; 0 when it has none. */
enum { HEADER_TYPE, HEADER_LOCATION };
static Text* exchange_header(Exchange* x, int which) {
    if (x->plain) {
        const vxh_head* h = &x->reader.head;
        return which == HEADER_TYPE ? plain_header(h->type, h->type_length) : plain_header(h->location, h->location_length);
    }
    return header_text(x->request, which == HEADER_TYPE ? QUERY_CONTENT_TYPE : QUERY_LOCATION);
}

/* The content coding of the answer's body (vxh_coding). */
static int exchange_coding(Exchange* x) {
    if (x->plain) return x->reader.head.coding;
    Text* encoding = header_text(x->request, QUERY_CONTENT_ENCODING);
    const int coding = encoding ? vxh_coding(encoding->bytes, encoding->length) : VXH_IDENTITY;
    heap_free(encoding);
    return coding;
}

static int exchange_body(Exchange* x, u64 deadline, Body* body) {
    return x->plain ? plain_body(x, body) : secure_body(x, deadline, body);
}

static void close_exchange(Exchange* x) {
    if (x->sock != NO_SOCKET) closesocket(x->sock);
    heap_free(x->buffer);
    if (x->request) WinHttpCloseHandle(x->request);
    if (x->connection) WinHttpCloseHandle(x->connection);
    if (x->session) WinHttpCloseHandle(x->session);
    heap_free(x->host);
    heap_free(x->target);
}

void builtin_fetch(Slot* dst, const Slot* args, u64 count) {
    const Slot* address_arg = arg_at(args, count, 0);
    Text* address = text_of(address_arg);
    Slot address_slot = text_slot(address);
    Slot parts;
    call_library(rt_url_parts, &parts, &address_slot, 1);
    /* A name and password in the address are never sent: said so by a hint of its own. */
    const Text* asked = (const Text*)((const List*)parts.payload)->items[3].payload;
    vxh_address target;
    if (vxh_read_address(asked->bytes, asked->length, &target) == VXH_CREDENTIALS) {
        Slot first = text_slot(address);
        stop_with_error(vx_io_texts[IO_NO_CONNECTION], vx_io_texts[IO_CREDENTIALS_HINT], &first, 0);
    }
    const u64 deadline = GetTickCount64() + vx_config.fetch_deadline_ms;
    watch_fetch(address, deadline);
    Exchange x;
    for (u32 redirects = 0;; ++redirects) {
        open_exchange(&x, (const Text*)((const List*)parts.payload)->items[3].payload, address, deadline);
        Text* location = is_redirect(x.status) ? exchange_header(&x, HEADER_LOCATION) : 0;
        /* an empty Location names no other address: the answer is the page, as one without any */
        if (location && location->length == 0) {
            heap_free(location);
            location = 0;
        }
        if (!location) break;
        if (redirects == VX_FETCH_MAX_REDIRECTS) no_connection(address);
        /* the next address: the location read against the address the answer came from */
        Slot resolve[2] = {((const List*)parts.payload)->items[3], text_slot(location)};
        Slot next;
        call_library(rt_resolve_url, &next, resolve, 2);
        heap_free(location);
        close_exchange(&x);
        if (next.tag != TAG_TEXT) no_connection(address);
        release(&parts);
        call_library(rt_url_parts, &parts, &next, 1);
        release(&next);
    }
    const List* p = (const List*)parts.payload;
    const u32 status = x.status;
    /* The body in a coding that was not asked for cannot be read; nor one whose framing or coding is
     * broken. Either is no answer, whatever its status says. */
    const int coding = exchange_coding(&x);
    if (coding == VXH_UNKNOWN_CODING) no_connection(address);
    Text* content_type = exchange_header(&x, HEADER_TYPE);
    if (!content_type) content_type = make_text("", 0);
    Body read;
    builder_init(&read.text);
    read.coded = 0;
    if (coding != VXH_IDENTITY) {
        read.coded = heap_alloc(body_coding_size());
        body_coding_start(read.coded, coding);
    }
    int whole = exchange_body(&x, deadline, &read);
    if (read.coded) {
        whole = whole && body_coding_whole(read.coded);
        body_coding_end(read.coded);
        heap_free(read.coded);
    }
    if (!whole) no_connection(address);
    close_exchange(&x);
    end_watch();
    /* The server answered that it has no such page or could not give it: that is no page. */
    if (status >= 400) {
        Slot first = text_slot(address);
        Slot second = {TAG_INT, status};
        stop_with_error(vx_io_texts[IO_FETCH_REFUSED], vx_io_texts[IO_FETCH_REFUSED_HINT], &first, &second);
    }
    Text* body = builder_finish(&read.text);
    /* the body is text as the program reads it: malformed UTF-8 (a page in another encoding) becomes
     * U+FFFD, as a page fetched in the studio */
    body = utf8_sanitized(body);
    if (body->length >= 3 && body->bytes[0] == 0xEF && body->bytes[1] == 0xBB && body->bytes[2] == 0xBF) {
        memmove(body->bytes, body->bytes + 3, body->length - 3);
        body->length -= 3;
    }

    Page* page = heap_alloc(sizeof(Page));
    page->slots[PAGE_ADDRESS] = p->items[3];
    page->slots[PAGE_TYPE] = text_slot(content_type);
    page->slots[PAGE_BODY] = text_slot(body);
    page->slots[PAGE_JSON] = (Slot){TAG_NOTHING, 0};
    page->slots[PAGE_STATUS] = (Slot){TAG_INT, status};
    for (int s = PAGE_PIECES; s < PAGE_SLOTS; ++s) page->slots[s] = (Slot){TAG_NOTHING, 0};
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
        /* a property of the page, or a builtin applied to it, as when the name is written after it */
        Text* name = text_of(part);
        get_property(&result, &page_slot, name, 0);
        retain(&result);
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
