// How long a name each Windows system takes (os/path_limits.h), at the edges of each rule: the whole
// name, one component, the \\?\ form, shares, and characters of more than one byte under wine.
#include <gtest/gtest.h>

#include <string>

#include "os/path_limits.h"

namespace {

// A name of exactly `units` UTF-16 units: the start, then folders of 100 'd', then 'f' to the end.
std::u16string name_of(const std::u16string& start, size_t units) {
    std::u16string name = start;
    while (units - name.size() > 101) name += std::u16string(100, u'd') + u'\\';
    return name + std::u16string(units - name.size(), u'f');
}

bool fits(const std::u16string& name, int rule, unsigned long long unix_root_bytes = 0) {
    const vxp_system system{rule, unix_root_bytes};
    return vxp_fits(reinterpret_cast<const vxp_u16*>(name.data()), name.size(), &system) != 0;
}

TEST(PathLimits, EachRuleAtItsEdges) {
    // Under wine, C:'s root is "/home/u/.wine/dosdevices/c:/", 28 bytes: a name "X:\rest" becomes the
    // 27 bytes of ".../x:" and the rest, a share "\\server\share" ".../unc/server/share".
    constexpr unsigned long long root = 28;
    const std::u16string kana(85, u'あ');  // 255 bytes of UTF-8
    const std::u16string pair = u"\U0001F600";  // one character, two units, four bytes
    struct Case {
        const char* what;
        std::u16string name;
        int rule;
        bool fits;
    };
    const Case cases[] = {
        {"MAX_PATH with the closing zero", name_of(u"C:\\", 259), VXP_SHORT_NAMES, true},
        {"one more", name_of(u"C:\\", 260), VXP_SHORT_NAMES, false},
        {"the long form takes more", u"\\\\?\\" + name_of(u"C:\\", 1000), VXP_SHORT_NAMES, true},
        {"long names", name_of(u"C:\\", 32766), VXP_LONG_NAMES, true},
        {"one more than long names", name_of(u"C:\\", 32767), VXP_LONG_NAMES, false},
        {"a component of 255", u"C:\\" + std::u16string(255, u'c') + u"\\x", VXP_LONG_NAMES, true},
        {"a component of 256", u"C:\\" + std::u16string(256, u'c') + u"\\x", VXP_LONG_NAMES, false},
        {"a last component of 256", u"C:\\x\\" + std::u16string(256, u'c'), VXP_LONG_NAMES, false},
        // wine: 27 + (n - 2) bytes of the Linux name, at most 4,095
        {"wine's longest", name_of(u"C:\\", 4070), VXP_UNIX_NAMES, true},
        {"one more under wine", name_of(u"C:\\", 4071), VXP_UNIX_NAMES, false},
        {"another drive", name_of(u"Z:\\", 4071), VXP_UNIX_NAMES, false},
        {"wine's longest in the long form", u"\\\\?\\" + name_of(u"C:\\", 4070), VXP_UNIX_NAMES, true},
        {"one more in the long form", u"\\\\?\\" + name_of(u"C:\\", 4071), VXP_UNIX_NAMES, false},
        // a share: 28 + n - 1 bytes
        {"a share's longest", name_of(u"\\\\server\\share\\", 4068), VXP_UNIX_NAMES, true},
        {"one more on a share", name_of(u"\\\\server\\share\\", 4069), VXP_UNIX_NAMES, false},
        {"a share's longest in the long form", u"\\\\?\\UNC" + name_of(u"\\server\\share\\", 4067), VXP_UNIX_NAMES, true},
        {"one more in the long form of a share", u"\\\\?\\UNC" + name_of(u"\\server\\share\\", 4068), VXP_UNIX_NAMES, false},
        {"255 bytes of kana under wine", u"C:\\" + kana + u"\\x", VXP_UNIX_NAMES, true},
        {"258 bytes of kana under wine", u"C:\\" + kana + u"あ\\x", VXP_UNIX_NAMES, false},
        {"86 characters of kana on Windows", u"C:\\" + kana + u"あ\\x", VXP_LONG_NAMES, true},
        {"a character of four bytes under wine", u"C:\\" + std::u16string(251, u'c') + pair, VXP_UNIX_NAMES, true},
        {"and one byte more", u"C:\\" + std::u16string(252, u'c') + pair, VXP_UNIX_NAMES, false},
    };
    for (const Case& c : cases) EXPECT_EQ(fits(c.name, c.rule, root), c.fits) << c.what;
}

}  // namespace
