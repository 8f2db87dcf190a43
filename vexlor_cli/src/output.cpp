/*
 * FdOutputBuffer is a streambuf that writes straight to a file descriptor through its own buffer,
 * or with no buffer when its size is zero. It keeps the first write error, refuses every later
 * write, and lets finish_output name the cause. finish_output is called last: it flushes out,
 * reports a failed write on err, and turns a success status into 1 when either stream failed.
 */
#include "output.h"

#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "cli.h"
#include "texts.h"

namespace vexlor {

FdOutputBuffer::FdOutputBuffer(int fd, size_t buffer_size) : fd_(fd), buffer_(buffer_size) {
    // A size of zero leaves no put area, so every character goes through overflow and straight to
    // the descriptor.
    if (!buffer_.empty()) setp(buffer_.data(), buffer_.data() + buffer_.size());
}

FdOutputBuffer::~FdOutputBuffer() { drain(); }

bool FdOutputBuffer::write_out(const char* data, size_t size) {
    // After the first error every write refuses, so error_ keeps the first errno.
    if (error_ != 0) return false;
    while (size > 0) {
        ssize_t n = ::write(fd_, data, size);
        if (n < 0) {
            // Interrupted writes are retried, and short writes go on with the rest.
            if (errno == EINTR) continue;
            error_ = errno;
            return false;
        }
        data += n;
        size -= static_cast<size_t>(n);
    }
    return true;
}

bool FdOutputBuffer::drain() {
    size_t pending = static_cast<size_t>(pptr() - pbase());
    if (pending == 0) return error_ == 0;
    bool ok = write_out(pbase(), pending);
    // The put area is reset even after a failure, so pending bytes are dropped rather than written
    // again.
    setp(buffer_.data(), buffer_.data() + buffer_.size());
    return ok;
}

FdOutputBuffer::int_type FdOutputBuffer::overflow(int_type c) {
    if (!drain()) return traits_type::eof();
    // overflow(eof) only asks for a flush: success is any value other than eof.
    if (traits_type::eq_int_type(c, traits_type::eof())) return traits_type::not_eof(c);
    char ch = traits_type::to_char_type(c);
    if (pptr() != epptr()) {
        *pptr() = ch;
        pbump(1);
        return c;
    }
    // Without a buffer, pptr and epptr are equal, so the character goes out alone.
    return write_out(&ch, 1) ? c : traits_type::eof();
}

std::streamsize FdOutputBuffer::xsputn(const char* data, std::streamsize size) {
    if (size <= 0) return 0;
    size_t n = static_cast<size_t>(size);
    if (n <= static_cast<size_t>(epptr() - pptr())) {
        std::memcpy(pptr(), data, n);
        pbump(static_cast<int>(n));
        return size;
    }
    // A block that does not fit goes around the buffer: with 65536 bytes, 60000 pending and 10000
    // incoming, the 60000 are written, then the 10000 directly; returning 0 makes the stream fail.
    if (!drain() || !write_out(data, n)) return 0;
    return size;
}

int FdOutputBuffer::sync() { return drain() ? 0 : -1; }

namespace {

// A usage status of 2 stays 2; only 0 becomes 1.
int failed(int status) { return status == kExitOk ? kExitProblem : status; }

}  // namespace

int finish_output(int status, std::ostream& out, std::ostream& err, Lang lang) {
    out.flush();
    if (out.fail()) {
        err << "vexlor: " << cli_text::kCannotWriteOutput.in(lang);
        // Only an FdOutputBuffer can name the reason, so the string streams the tests use get the
        // line without one.
        if (const auto* fd_buffer = dynamic_cast<const FdOutputBuffer*>(out.rdbuf()); fd_buffer && fd_buffer->error())
            err << (lang == Lang::En ? " (" : "（") << std::strerror(fd_buffer->error()) << (lang == Lang::En ? ")" : "）");
        err << "\n";
        status = failed(status);
    }
    err.flush();
    // A failed err cannot be reported anywhere, so only the status shows it.
    if (err.fail()) status = failed(status);
    return status;
}

}  // namespace vexlor
