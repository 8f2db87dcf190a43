#include "native_way.h"

#include <exception>

#include "internal_failure.h"
#include "native_build.h"

namespace vexlor {

// The native compiler: the image, or the reason for the embedded way in the compiler's own words. A
// fault of the code generator is an internal fault of the build.
NativeWay native_way() {
    return [](const Program& program, std::string_view source, Lang lang, bool pause_at_exit) -> NativeAnswer {
        native::NativeOptions options{std::string(source), lang, pause_at_exit};
        try {
            Result<std::vector<uint8_t>, native::NativeError> image = native::build_native_image(program, options);
            if (!image.ok()) return NativeUnsupported{native::native_error_text(image.error(), lang)};
            const std::vector<uint8_t>& bytes = image.value();
            return NativeImage{std::string(bytes.begin(), bytes.end())};
        } catch (const InternalFailure& fault) {
            return NativeInternal{fault.what()};
        }
    };
}

}  // namespace vexlor
