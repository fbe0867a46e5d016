// The ini reader on any bytes: every section and key is read back, a value is
// written, and the saved file read again must give the same values.
#include <cstdlib>

#include "base/ini.h"
#include "fuzz/fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    fuzz::scratch().reset();
    const auto path = fuzz::scratch().write("daybook.ini", fuzz::asText(data, size));
    base::IniFile ini(path);
    for (const auto& section : ini.sections())
        for (const auto& key : ini.keys(section)) {
            (void)ini.readString(section, key);
            (void)ini.readInteger(section, key, 0);
            (void)ini.readBool(section, key, false);
            (void)ini.readFloat(section, key, 0.0);
        }
    ini.writeString("Fuzz", "Key", "값");
    if (!ini.save()) return 0;
    base::IniFile again(path);
    if (again.readString("Fuzz", "Key") != "값") std::abort();
    return 0;
}
