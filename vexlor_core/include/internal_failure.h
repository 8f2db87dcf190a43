// A fault inside the implementation, never a user's error: thrown where it is found, caught at the
// boundary of a run, a command or a build, and turned there into the internal-error report (E0000).
#pragma once

#include <stdexcept>

namespace vexlor {

class InternalFailure : public std::logic_error {
public:
    using std::logic_error::logic_error;
};

}  // namespace vexlor
