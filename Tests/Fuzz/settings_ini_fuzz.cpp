// settings.ini as read at start (working folder, then data folder): the text
// is applied to the record. What the program then writes back must read in
// as the same record: format, parse into a fresh record, format again. A
// text judged unreadable (kept aside at start) must have changed nothing,
// and what the program writes is never judged unreadable.
#include <string>

#include "Base/Log.h"
#include "Base/Settings.h"
#include "Fuzz/FuzzSupport.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const bool quiet = [] {
        LogSetStderr(false);
        return true;
    }();
    (void)quiet;
    Settings settings;
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    const SettingsTextCounts counts = ParseSettingsText(text, &settings);
    const std::string written = FormatSettingsText(settings);
    // A text judged unreadable (it is kept aside at start) changed nothing.
    if (IsUnreadableSettingsText(text, counts)) FUZZ_CHECK(written == FormatSettingsText(Settings()));
    Settings again;
    // What the program writes is always readable.
    FUZZ_CHECK(!IsUnreadableSettingsText(written, ParseSettingsText(written, &again)));
    FUZZ_CHECK(FormatSettingsText(again) == written);
    return 0;
}
