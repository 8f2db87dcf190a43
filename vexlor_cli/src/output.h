// Standard output and standard error of the vexlor command, and the last step of every subcommand:
// making sure that what it wrote reached its file. A full disk or a closed pipe must not pass for
// success (a "format … > tmp && mv tmp …" habit would otherwise replace a program by nothing).
#pragma once

#include <ostream>
#include <streambuf>
#include <string>
#include <vector>

#include "lang.h"

namespace vexlor {

// A stream buffer over a file descriptor that keeps the system's error code of its first failed
// write; after a failure every later write fails too, so nothing is written out of order.
class FdOutputBuffer : public std::streambuf {
public:
    // A buffer of `buffer_size` bytes; 0 writes every piece at once (standard error).
    FdOutputBuffer(int fd, size_t buffer_size);
    ~FdOutputBuffer() override;
    FdOutputBuffer(const FdOutputBuffer&) = delete;
    FdOutputBuffer& operator=(const FdOutputBuffer&) = delete;

    // The errno of the first failed write, or 0.
    int error() const { return error_; }

protected:
    int_type overflow(int_type c) override;
    std::streamsize xsputn(const char* data, std::streamsize size) override;
    int sync() override;

private:
    bool write_out(const char* data, size_t size);
    bool drain();

    int fd_;
    std::vector<char> buffer_;
    int error_ = 0;
};

// Flushes both streams after a subcommand. When standard output could not take everything, says so
// in one line on standard error; either failure turns a successful status into a failed one.
int finish_output(int status, std::ostream& out, std::ostream& err, Lang lang);

}  // namespace vexlor
